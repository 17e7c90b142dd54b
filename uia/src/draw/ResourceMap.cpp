/*
 * Stores resource entries in two levels, by type and then by id, and keeps the file mappings that
 * entries point into. Loading goes through a temporary ResourceContainer, which calls back into
 * adoptMapping and addResource. Entries hold bare pointers, so mappings are released only together
 * with all entries.
 */
#include "uia/src/draw/ResourceMap.h"

#include "uia/src/draw/ResourceContainer.h"

#include <sys/mman.h>

namespace QV::UIA
{

ResourceMap& s_theResourceMap = *new ResourceMap;

ResourceMap::~ResourceMap()
{
    releaseMappings();
}

void ResourceMap::adoptMapping(const void* base, size_t size)
{
    m_mappings.push_back(Mapping{base, size});
}

void ResourceMap::releaseMappings()
{
    for (const Mapping& mapping : m_mappings)
        ::munmap(const_cast<void*>(mapping.base), mapping.size);
    m_mappings.clear();
}

bool ResourceMap::addResourcesFromContainer(const char* name)
{
    ResourceContainer container;
    // If the walk fails midway, the entries found so far remain, along with their mapping.
    if (!container.openRead(name) || !container.mapResources(*this))
        return false;
    container.close();
    return true;
}

bool ResourceMap::addResource(uint32_t type, uint32_t id, const void* data, uint32_t size)
{
    std::unique_ptr<IdTable>& table = m_types[type];
    if (table == nullptr)
        table = std::make_unique<IdTable>();
    return table->emplace(id, ResEntry{data, size}).second;
}

// Dropping a type with its last id keeps isEmpty() truthful. The mapping stays, as other entries
// may use it.
void ResourceMap::removeResource(uint32_t type, uint32_t id)
{
    auto it = m_types.find(type);
    if (it == m_types.end() || it->second == nullptr)
        return;
    it->second->erase(id);
    if (it->second->empty())
        m_types.erase(it);
}

void ResourceMap::clear()
{
    m_types.clear();
    releaseMappings();
}

const ResourceMap::ResEntry* ResourceMap::find(uint32_t type, uint32_t id) const
{
    auto it = m_types.find(type);
    if (it == m_types.end() || it->second == nullptr)
        return nullptr;
    auto entry = it->second->find(id);
    return entry == it->second->end() ? nullptr : &entry->second;
}

} // namespace QV::UIA
