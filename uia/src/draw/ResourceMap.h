// The process-wide map of resources loaded from resource container files, by four-character type
// (first character in the top byte) and then by id. It owns the container files' mappings its
// entries point into (unmapped by clear() and when the map goes); data added by addResource stays
// the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <cstddef>
#include <memory>
#include <vector>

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
    virtual ~ResourceMap();
    ResourceMap(const ResourceMap&) = delete;
    ResourceMap& operator=(const ResourceMap&) = delete;

    bool addResourcesFromContainer(const char* name);
    // False when the pair is already present; the first entry added stays.
    bool addResource(uint32_t type, uint32_t id, const void* data, uint32_t size);
    void removeResource(uint32_t type, uint32_t id);
    // Empties the map and unmaps the container files: pointers into them are invalid afterwards.
    void clear();
    // Takes over a read-only file mapping, which stays valid until clear() or the map's end.
    void adoptMapping(const void* base, size_t size);

    const ResEntry* find(uint32_t type, uint32_t id) const;
    bool isEmpty() const { return m_types.empty(); }

private:
    using IdTable = std::map<uint32_t, ResEntry>;
    struct Mapping
    {
        const void* base;
        size_t size;
    };
    void releaseMappings();

    std::map<uint32_t, std::unique_ptr<IdTable>> m_types;
    std::vector<Mapping> m_mappings;
};

// Filled on the main thread during start-up, only read while the application runs. Never
// destroyed: pictures and fonts read from its mappings until the process ends.
extern ResourceMap& s_theResourceMap;

} // namespace QV::UIA
