// The process-wide map of resources loaded from resource container files, by four-character type
// (first character in the top byte) and then by id. It never owns the data it points to.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace QV::UIA
{

class ResourceMap
{
public:
    struct ResEntry
    {
        const void* data;
        uint32_t size;
    };

    ResourceMap() = default;
    virtual ~ResourceMap() = default;
    ResourceMap(const ResourceMap&) = delete;
    ResourceMap& operator=(const ResourceMap&) = delete;

    bool addResourcesFromContainer(const char* name);
    // False when the pair is already present; the first entry added stays.
    bool addResource(uint32_t type, uint32_t id, const void* data, uint32_t size);
    void removeResource(uint32_t type, uint32_t id);
    void clear();

    const ResEntry* find(uint32_t type, uint32_t id) const;
    bool isEmpty() const { return m_types.empty(); }

private:
    using IdTable = std::map<uint32_t, ResEntry>;
    std::map<uint32_t, std::unique_ptr<IdTable>> m_types;
};

// Filled on the main thread during start-up, only read while the application runs.
extern ResourceMap s_theResourceMap;

} // namespace QV::UIA
