// The per-id bookkeeping shared by the picture, font and font-data managers: a table of entries read
// from a table resource, each creating its resource on the first request and deleting it with the
// last release. User-interface thread only; nothing is locked.
#pragma once

#include "gp/src/Endian.h"
#include "gp/src/Stream.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/AppModule.h"

#include <cstdint>
#include <map>
#include <memory>

namespace QV::KGL::DETAIL
{

class ResourceManagerStatic
{
public:
    // Sets the offset added to ids read from tables and from references alike.
    static void setResourceImportOffset(uint32_t offset);
    static uint32_t s_uResourceImportOffset;
};

// A fetched resource stream of the current application module; null without module or resource.
std::unique_ptr<QV::GP::Stream> fetchResource(uint32_t id, const char* type);

template <class R> class ResourceEntry
{
public:
    using ResourceType = R;

    ResourceEntry() = default;
    virtual ~ResourceEntry() { delete m_pResource; }
    ResourceEntry(const ResourceEntry&) = delete;
    ResourceEntry& operator=(const ResourceEntry&) = delete;

    virtual void setResource(R* resource) { m_pResource = resource; }
    // The base record is one U32, not interpreted.
    virtual bool read(QV::GP::Stream& stream)
    {
        stream.readU32();
        return isStreamGood(stream);
    }
    virtual bool write(QV::GP::Stream& stream)
    {
        stream.writeU32(0);
        return isStreamGood(stream);
    }

    R* getResource() const { return m_pResource; }
    uint32_t getRefCount() const { return m_uRefCount; }

    R* m_pResource = nullptr;
    uint32_t m_uRefCount = 0;
};

template <class Entry> class ResourceManagerBase : public ResourceManagerStatic
{
public:
    using R = typename Entry::ResourceType;

    ResourceManagerBase() = default;
    virtual ~ResourceManagerBase()
    {
        if (m_bInitialized)
            ResourceManagerBase::deInit();
    }
    ResourceManagerBase(const ResourceManagerBase&) = delete;
    ResourceManagerBase& operator=(const ResourceManagerBase&) = delete;

    // Table id 0 starts an empty table. Entries already present stay.
    virtual bool init(uint32_t tableID)
    {
        if (tableID == 0)
        {
            m_bInitialized = true;
            return true;
        }
        m_bInitialized = readTable(tableID);
        return m_bInitialized;
    }
    virtual bool addResources(uint32_t tableID)
    {
        if (!m_bInitialized || tableID == 0)
            return false;
        return readTable(tableID);
    }
    // Deletes every entry and its resource, whatever counts are outstanding.
    virtual void deInit()
    {
        if (!m_bInitialized)
            return;
        m_entries.clear();
        m_bInitialized = false;
    }

    // Any id can be requested: an id absent from the table gets a default entry. The count rises
    // also when the resource cannot be created, so every request is matched by one release.
    virtual R* allocResource(uint32_t id, bool flag)
    {
        Entry* entry = nullptr;
        addResource(id, &entry);
        if (entry->m_pResource == nullptr)
        {
            R* resource = createAndInitResource(*entry, id, flag);
            if (resource != nullptr)
                entry->setResource(resource);
        }
        ++entry->m_uRefCount;
        return entry->m_pResource;
    }
    // True when no requester remains (or the id is unknown); the entry stays with its record.
    virtual bool releaseResource(uint32_t id)
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return true;
        Entry& entry = *it->second;
        if (entry.m_uRefCount > 0)
            --entry.m_uRefCount;
        if (entry.m_uRefCount == 0)
        {
            delete entry.m_pResource;
            entry.m_pResource = nullptr;
        }
        return entry.m_uRefCount == 0;
    }

    // Table record: U32 version (2 or less: no entries), S32 count, count × (U32 id, entry record).
    virtual bool read(QV::GP::Stream& stream)
    {
        const uint32_t version = stream.readU32();
        if (version <= 2)
            return true;
        const uint32_t count = static_cast<uint32_t>(stream.readS32());
        if (count == 0)
            return true;
        // Every entry holds at least its id and a U32 of record.
        if (!isStreamGood(stream) || !countFits(stream, count, 8))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t id = stream.readU32();
            if (id != 0)
                id += s_uResourceImportOffset;
            Entry* entry = nullptr;
            addResource(id, &entry);
            if (entry == nullptr || !entry->read(stream) || !isStreamGood(stream))
                return false;
        }
        return true;
    }
    virtual bool write(QV::GP::Stream& stream)
    {
        stream.writeU32(3);
        stream.writeS32(static_cast<int32_t>(m_entries.size()));
        for (auto& [id, entry] : m_entries)
        {
            stream.writeU32(id);
            if (!entry->write(stream))
                return false;
        }
        return isStreamGood(stream);
    }

    // True when a new entry was made; the entry, new or old, goes to the place when given.
    bool addResource(uint32_t id, Entry** place)
    {
        auto it = m_entries.find(id);
        if (it != m_entries.end())
        {
            if (place != nullptr)
                *place = it->second.get();
            return false;
        }
        std::unique_ptr<Entry> entry = createNewResourceEntry();
        Entry* raw = entry.get();
        m_entries.emplace(id, std::move(entry));
        if (place != nullptr)
            *place = raw;
        return true;
    }

    bool isInitialized() const { return m_bInitialized; }
    const Entry* findEntry(uint32_t id) const
    {
        auto it = m_entries.find(id);
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    Entry* findEntry(uint32_t id)
    {
        auto it = m_entries.find(id);
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    size_t getEntryCount() const { return m_entries.size(); }
    // Calls fn with each resource that is loaded at this moment.
    template <class Fn> void forEachLoaded(Fn&& fn) const
    {
        for (const auto& [id, entry] : m_entries)
            if (entry->getResource() != nullptr)
                fn(*entry->getResource());
    }

protected:
    virtual std::unique_ptr<Entry> createNewResourceEntry() const { return std::make_unique<Entry>(); }
    virtual R* createAndInitResource(Entry& entry, uint32_t id, bool flag) const = 0;
    virtual const char* getResourceType() const = 0;

private:
    bool readTable(uint32_t tableID)
    {
        std::unique_ptr<QV::GP::Stream> stream = fetchResource(tableID, getResourceType());
        return stream != nullptr && read(*stream);
    }

    bool m_bInitialized = false;
    std::map<uint32_t, std::unique_ptr<Entry>> m_entries;
};

} // namespace QV::KGL::DETAIL
