// Resource trackers under the pools. This system records nothing in them; they keep the layering.
#pragma once

namespace QV::GP::DETAIL
{

inline constexpr const char* unknownItemName = "?";

class ResourceTrackerBase
{
public:
    constexpr ResourceTrackerBase() {}
    virtual ~ResourceTrackerBase() = default;
    bool init(const char*) { return true; }
    void deInit() {}

protected:
    const char* m_pName = unknownItemName;
};

class TUResourceTracker : public ResourceTrackerBase
{
public:
    constexpr TUResourceTracker() {}
    // The count and the name are not kept.
    bool init(int, const char*) { return true; }
    void deInit() {}
};

class TrackedResourceHandle
{
public:
    static int getNullHandle() { return 0; }
};

} // namespace QV::GP::DETAIL
