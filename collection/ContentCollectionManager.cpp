#include "collection/ContentCollectionManager.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntryTrack.h"
#include "collection/LogAddress.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"

#include <boost/format.hpp>

#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

namespace
{

// What the user made of a track that a merge must not drop: the survivor takes each item it
// has none of itself.
struct UserData
{
    ContentEntryTrack::CuePoint cuePoints[ContentEntryTrack::sc_nPoints];
    ContentEntryTrack::LoopPoint loopPoints[ContentEntryTrack::sc_nPoints];
    float bpm = 0.0f;
    float bpmQuality = 0.0f;
    int playCount = 0;
    int ranking = -1;
    int color = -1;
    String comment;

    explicit UserData(ContentEntryTrack& track)
    {
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
            track.getCuePoint(i, cuePoints[i]);
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
            track.getLoopPoint(i, loopPoints[i]);
        bpm = track.getBPM();
        bpmQuality = track.getBPMQuality();
        playCount = track.getPlayCount();
        ranking = track.getRanking();
        color = track.getColor();
        comment = track.getComment();
    }

    void fillInto(ContentEntryTrack& survivor) const
    {
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
        {
            if (cuePoints[i].m_position >= 0.0 && !survivor.hasCuePoint(i))
                survivor.setCuePoint(i, cuePoints[i]);
        }
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
        {
            if (loopPoints[i].m_start >= 0.0 && loopPoints[i].m_end >= 0.0 && !survivor.hasLoopPoint(i))
                survivor.setLoopPoint(i, loopPoints[i]);
        }
        if (bpm > 0.0f && !survivor.hasBPM())
        {
            survivor.setBPM(bpm);
            survivor.setBPMQuality(bpmQuality);
        }
        if (playCount > 0 && !survivor.hasPlayCount())
            survivor.setPlayCount(playCount);
        if (ranking >= 0 && !survivor.hasRanking())
            survivor.setRanking(ranking);
        if (color >= 0 && !survivor.hasColor())
            survivor.setColor(color);
        if (!comment.isEmpty() && !survivor.hasComment())
            survivor.setComment(comment);
    }
};

} // namespace

bool ContentCollectionManager::LessChange::operator()(const EntryChangedCallbackInfo& a,
                                                      const EntryChangedCallbackInfo& b) const
{
    const auto entryA = reinterpret_cast<std::uintptr_t>(a.entry.get());
    const auto entryB = reinterpret_cast<std::uintptr_t>(b.entry.get());
    return std::tie(entryA, a.level, a.property) < std::tie(entryB, b.level, b.property);
}

ContentCollectionManager::ContentCollectionManager(IAppBase* app)
    : m_app(app), m_scheduler(app ? app->getScheduler() : nullptr)
{
    Log::logf(Log::eDebug, "ContentCollectionManager (%08xh) created", logAddress(this));
    ContentEntry::addCallbackSink(this);
}

ContentCollectionManager::~ContentCollectionManager()
{
    // Unregistered before the registry lock is taken: the removal waits for a call of this sink
    // running on another thread, and that call may need the lock.
    ContentEntry::removeCallbackSink(this);

    Registry registry;
    std::set<SmartPtr<ContentCollection>> collections;
    std::set<EntryChangedCallbackInfo, LessChange> pending;
    {
        ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
        // Collections that outlive the manager must not reach back into it.
        for (const SmartPtr<ContentCollection>& collection : m_collections)
            collection->setContentCollectionManager(nullptr);
        registry.swap(m_registry);
        collections.swap(m_collections);
        ReadWriteLockScope pendingWrite(m_pendingChangesLock, ReadWriteLock::eWrite);
        pending.swap(m_pendingChanges);
    }
    // The entries and collections are released here, outside the locks.
    pending.clear();
    collections.clear();
    registry.clear();
    Log::logf(Log::eDebug, "ContentCollectionManager (%08xh) destroyed", logAddress(this));
}

SmartPtr<ContentCollection> ContentCollectionManager::createContentCollection(bool registerIt)
{
    SmartPtr<ContentCollection> collection(new ContentCollection(m_app, this));
    if (registerIt)
    {
        ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
        m_collections.insert(collection);
    }
    return collection;
}

bool ContentCollectionManager::removeContentCollection(SmartPtr<ContentCollection> collection)
{
    if (!collection)
        return false;
    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    return m_collections.erase(collection) > 0;
}

std::vector<SmartPtr<ContentCollection>> ContentCollectionManager::snapshotCollections()
{
    // Walks happen on the copy, so that collections may come and go meanwhile (lists are built
    // and destroyed on the background thread too) and no lock is held while a collection runs.
    ReadWriteLockScope read(m_registryLock, ReadWriteLock::eRead);
    return {m_collections.begin(), m_collections.end()};
}

SmartPtr<ContentEntry> ContentCollectionManager::resolveContentEntry(const ContentEntryPrimaryKey& key)
{
    if (!key.isValid())
        return nullptr;
    ReadWriteLockScope read(m_registryLock, ReadWriteLock::eRead);
    auto found = m_registry.find(key);
    return found == m_registry.end() ? nullptr : found->second;
}

SmartPtr<ContentEntry> ContentCollectionManager::addContentEntry(SmartPtr<ContentEntry> entry,
                                                                 bool copyIntoExisting, bool imported)
{
    if (!entry)
        return nullptr;
    if (!entry->hasPrimaryKey())
        return entry;

    // One walk of the registry finds the key's entry or places the given one: a collection
    // file adds its tracks by the hundred thousand.
    SmartPtr<ContentEntry> registered;
    {
        ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
        auto [position, inserted] = m_registry.try_emplace(entry->getPrimaryKey(), entry);
        if (!inserted)
            registered = position->second;
        else
            m_bWalkDue = true;
    }
    if (registered)
    {
        if (copyIntoExisting && registered.get() != entry->getThis())
            *registered = *entry;
        return registered;
    }
    Log::logf(Log::eDebug, "Adding ContentEntry 0x%08x globally.", logAddress(entry.get()));

    if (imported && entry->getEntryType() == eContentEntryTypeTrack)
    {
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        int day = 0;
        int month = 0;
        int year = 0;
        if (m_app)
            m_app->getLocalDate(day, month, year);
        track->setImportDate(day, month, year);
        if (m_scheduler)
            m_scheduler->addJob(entry, eJobTypeReadingTag, 230, true);
        track->setPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead, true);
    }
    return entry;
}

bool ContentCollectionManager::removeContentEntry(SmartPtr<ContentEntry> entry)
{
    if (!entry)
        return false;
    Log::logf(Log::eDebug, "Removing ContentEntry 0x%08x globally.", logAddress(entry.get()));

    const ContentEntryPrimaryKey key = entry->getPrimaryKey();
    if (!resolveContentEntry(key))
        return false;

    // The read lock is not held while a collection removes: its lists take the lock for writing.
    for (const SmartPtr<ContentCollection>& collection : snapshotCollections())
    {
        if (collection->contains(key))
            collection->remove(entry, true);
    }

    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    m_registry.erase(key);
    return true;
}

void ContentCollectionManager::removeContentEntryIfUnused(SmartPtr<ContentEntry> entry)
{
    if (!entry)
        return;
    const ContentEntryPrimaryKey key = entry->getPrimaryKey();
    if (!resolveContentEntry(key))
        return;
    std::vector<SmartPtr<ContentEntry>> released;
    // Another thread may change the registry between the read and the write section.
    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    auto position = m_registry.find(key);
    if (position != m_registry.end())
        eraseIfUnused(position, released);
    write.release();
}

ContentCollectionManager::Registry::iterator
ContentCollectionManager::removeContentEntryIfUnused(Registry::iterator& position)
{
    std::vector<SmartPtr<ContentEntry>> released;
    return eraseIfUnused(position, released);
}

ContentCollectionManager::Registry::iterator
ContentCollectionManager::eraseIfUnused(Registry::iterator& position,
                                        std::vector<SmartPtr<ContentEntry>>& released)
{
    if (position->second->getCollectionCount() < 1)
    {
        Log::logf(Log::eDebug, "Removing unused ContentEntry 0x%08x globally.",
                  logAddress(position->second.get()));
        released.push_back(std::move(position->second));
        position = m_registry.erase(position);
    }
    else
    {
        ++position;
    }
    return position;
}

void ContentCollectionManager::removeContentEntriesIfUnused(const std::vector<SmartPtr<ContentEntry>>& entries)
{
    std::vector<SmartPtr<ContentEntry>> released;
    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    for (const SmartPtr<ContentEntry>& entry : entries)
    {
        if (!entry || !entry->hasPrimaryKey())
            continue;
        auto position = m_registry.find(entry->getPrimaryKey());
        if (position != m_registry.end())
            eraseIfUnused(position, released);
    }
    // As in the sweep: entries nobody else holds die outside the lock.
    write.release();
}

void ContentCollectionManager::removeUnusedContentEntries()
{
    std::vector<SmartPtr<ContentEntry>> released;
    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    m_bWalkDue = false;
    for (auto position = m_registry.begin(); position != m_registry.end();)
        eraseIfUnused(position, released);
    // Entries nobody else holds die here, outside the lock: a list that dies unregisters from
    // its collection and waits for a call into it that may itself wait for the lock.
    write.release();
}

void ContentCollectionManager::removeUnusedContentEntries(const std::vector<SmartPtr<ContentEntry>>& released)
{
    {
        std::vector<SmartPtr<ContentEntry>> dropped;
        ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
        if (!m_bWalkDue)
        {
            for (const SmartPtr<ContentEntry>& entry : released)
            {
                if (!entry || !entry->hasPrimaryKey())
                    continue;
                auto position = m_registry.find(entry->getPrimaryKey());
                if (position != m_registry.end())
                    eraseIfUnused(position, dropped);
            }
            // As in the sweep: entries nobody else holds die outside the lock.
            write.release();
            return;
        }
    }
    removeUnusedContentEntries();
}

void ContentCollectionManager::replaceContentEntry(SmartPtr<ContentEntry>& oldEntry,
                                                   SmartPtr<ContentEntry>& newEntry)
{
    if (!oldEntry || !newEntry)
        return;

    // The registry lock before the pending-changes lock, as everywhere (re-entered by a merge).
    ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
    for (const SmartPtr<ContentCollection>& collection : snapshotCollections())
    {
        if (collection->findEntry(oldEntry))
            collection->replaceContentEntry(oldEntry, newEntry);
    }

    if (oldEntry == newEntry)
        return;
    ReadWriteLockScope pendingWrite(m_pendingChangesLock, ReadWriteLock::eWrite);
    for (auto position = m_pendingChanges.begin(); position != m_pendingChanges.end();)
    {
        if (position->entry != oldEntry)
        {
            ++position;
            continue;
        }
        EntryChangedCallbackInfo moved = *position;
        position = m_pendingChanges.erase(position);
        moved.entry = newEntry;
        // A change already pending for the new entry keeps its own old value.
        m_pendingChanges.insert(std::move(moved));
    }
}

void ContentCollectionManager::propagateCallbacks()
{
    std::optional<std::vector<SmartPtr<ContentCollection>>> collections;
    for (;;)
    {
        EntryChangedCallbackInfo record;
        {
            ReadWriteLockScope write(m_pendingChangesLock, ReadWriteLock::eWrite);
            if (m_pendingChanges.empty())
                return;
            record = *m_pendingChanges.begin();
            m_pendingChanges.erase(m_pendingChanges.begin());
        }

        SmartPtr<ContentEntry> registered = resolveContentEntry(record.entry->getPrimaryKey());
        if (!registered)
            continue;
        // Collections added while the records are delivered need not hear of them.
        if (!collections)
            collections = snapshotCollections();
        for (const SmartPtr<ContentCollection>& collection : *collections)
        {
            if (collection->findEntry(registered))
                collection->onEntryChanged(record.entry, record.level, record.property, record.oldValue);
        }
    }
}

void ContentCollectionManager::onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                                              EContentEntryProperties property, const Value& value)
{
    if (!entry || entry->getCollectionCount() <= 0 || !entry->hasPrimaryKey())
        return;
    ReadWriteLockScope write(m_pendingChangesLock, ReadWriteLock::eWrite);
    m_pendingChanges.insert(EntryChangedCallbackInfo{entry, level, property, value});
}

void ContentCollectionManager::onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey,
                                                        SmartPtr<ContentEntry> entry)
{
    if (!entry)
        return;
    {
        ReadWriteLockScope read(m_registryLock, ReadWriteLock::eRead);
        if (entry->getCollectionCount() == 0)
            return;
        auto found = m_registry.find(oldKey);
        // Only the entry registered under the old key moves: another manager's entry, or an
        // entry that was never registered here, leaves this registry alone.
        if (found == m_registry.end() || found->second->getThis() != entry.get())
            return;
    }

    std::optional<UserData> movedData;
    SmartPtr<ContentEntry> survivor;
    {
        ReadWriteLockScope write(m_registryLock, ReadWriteLock::eWrite);
        auto old = m_registry.find(oldKey);
        if (old == m_registry.end() || old->second->getThis() != entry.get())
            return;
        const ContentEntryPrimaryKey newKey = entry->getPrimaryKey();
        auto taken = newKey.isValid() ? m_registry.find(newKey) : m_registry.end();
        // A record under the new key whose chain ends at this entry is this entry already.
        if (taken != m_registry.end() && taken->second->getThis() == entry.get())
        {
            taken->second = entry;
            m_registry.erase(old);
            return;
        }
        if (taken == m_registry.end())
        {
            m_registry.erase(old);
            if (newKey.isValid())
                m_registry.emplace(newKey, entry);
            return;
        }

        boost::wformat text(StringTable::get("IDSF_MERGING_ENTRIES").getBuffer());
        text.exceptions(boost::io::no_error_bits);
        Log::logf(Log::eInfo, text % newKey.m_path.getBuffer());

        survivor = taken->second->getThis();
        if (entry->getEntryType() == eContentEntryTypeTrack &&
            survivor->getEntryType() == eContentEntryTypeTrack)
            movedData.emplace(*static_cast<ContentEntryTrack*>(entry.get()));
        // The old key's record stays until a removal pass finds its entry unused.
        m_bWalkDue = true;
        replaceContentEntry(entry, survivor);
    }
    // After the lock: the survivor's setters notify the entry sinks.
    if (movedData)
        movedData->fillInto(*static_cast<ContentEntryTrack*>(survivor.get()));
}
