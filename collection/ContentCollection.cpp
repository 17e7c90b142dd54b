#include "collection/ContentCollection.h"

#include <algorithm>

#include "app/api/IAppBase.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/LogAddress.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"

#include <cstdint>
#include <cwctype>
#include <functional>
#include <utility>

namespace
{

// How many entries ahead a fill asks for an entry's memory.
constexpr size_t kPrefetchEntry = 32;

} // namespace

bool ContentCollection::lessStringLowercase(const String& a, const String& b)
{
    const int length = std::min(a.getLength(), b.getLength());
    for (int i = 0; i < length; ++i)
    {
        const auto ca = static_cast<std::int32_t>(std::towupper(static_cast<wint_t>(a[i])));
        const auto cb = static_cast<std::int32_t>(std::towupper(static_cast<wint_t>(b[i])));
        if (ca != cb)
            return ca < cb;
    }
    return a.getLength() < b.getLength();
}

ContentCollection::ContentCollection(IAppBase* app, ContentCollectionManager* manager)
    : m_app(app), m_contentCollectionManager(manager), m_scheduler(app ? app->getScheduler() : nullptr)
{
    Log::logf(Log::eDebug, "ContentCollection (%08xh) created !", logAddress(this));
}

ContentCollection::~ContentCollection()
{
    clear();
    Log::logf(Log::eDebug, "ContentCollection (%08xh) destroyed !", logAddress(this));
}

void ContentCollection::setContentCollectionManager(ContentCollectionManager* manager)
{
    m_contentCollectionManager = manager;
}

SmartPtr<ContentCollectionManager> ContentCollection::getContentCollectionManager() const
{
    return SmartPtr<ContentCollectionManager>(m_contentCollectionManager.load());
}

ReadWriteLock& ContentCollection::registryLock() const
{
    ContentCollectionManager* manager = m_contentCollectionManager;
    return manager ? manager->getRegistryLock() : m_ownLock;
}

void ContentCollection::queueJob(const SmartPtr<ContentEntry>& entry, EJobType kind)
{
    if (m_scheduler)
        m_scheduler->addJob(entry, kind, -1, true);
}

void ContentCollection::queueNewEntry(const SmartPtr<ContentEntry>& entry)
{
    if (!m_bQueueNewEntries)
        return;
    if (!entry->isVerified())
        queueJob(entry, eJobTypeVerifying);
    if (entry->getEntryType() == eContentEntryTypeTrack && m_bQueueEntriesForDetermineTime &&
        !static_cast<ContentEntryTrack*>(entry.get())->hasPlayTime())
        queueJob(entry, eJobTypeDeterminingTime);
    if (m_bQueueEntriesForAnalyze && !entry->isAnalyzed())
        queueJob(entry, eJobTypeAnalyzing);
}

bool ContentCollection::add(SmartPtr<ContentEntry> entry, bool overwrite, bool importNew)
{
    return addEntry(std::move(entry), overwrite, importNew) != nullptr;
}

SmartPtr<ContentEntry> ContentCollection::addEntry(SmartPtr<ContentEntry> entry, bool overwrite, bool importNew)
{
    if (!entry)
        return nullptr;

    // The manager answers the registered entry of the key, taking over the given one's data only
    // with overwrite, or registers the given one.
    SmartPtr<ContentEntry> toAdd = entry;
    if (ContentCollectionManager* manager = m_contentCollectionManager)
        toAdd = manager->addContentEntry(entry, overwrite, importNew);

    ReadWriteLock& lock = registryLock();
    {
        ReadWriteLockScope write(lock, ReadWriteLock::eWrite);
        if (m_entries.count(toAdd) > 0)
            return toAdd;

        if (Log::isWritten(Log::eDebug))
            Log::logf(Log::eDebug, "Adding ContentEntry 0x%08x to Collection 0x%08x.", logAddress(toAdd.get()),
                      logAddress(this));
        m_bHashSetsDirty = true;
        ++m_changeCount;
        toAdd->incCollectionCount();
        m_entries.insert(toAdd);
        m_searchOrderStale = true;

        queueNewEntry(toAdd);
    }

    m_sinks.forEach([&](ContentCollectionSink* sink) { sink->onContentCollectionEntryAdded(toAdd); });
    return toAdd;
}

void ContentCollection::addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew,
                                   std::vector<SmartPtr<ContentEntry>>& held, std::vector<bool>& isNew)
{
    held.assign(entries.size(), SmartPtr<ContentEntry>());
    isNew.assign(entries.size(), false);
    ContentCollectionManager* manager = m_contentCollectionManager;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i])
            held[i] = manager ? manager->addContentEntry(entries[i], false, importNew) : entries[i];
    // Taken into the set by address, its order: each goes in beside the one before, where the
    // set needs no walk down from its root, and a refill of an emptied collection only appends.
    // The first of several entries with one address is the one that counts as new.
    std::vector<std::pair<ContentEntry*, size_t>> order;
    order.reserve(held.size());
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i])
            order.emplace_back(held[i].get(), i);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b)
              { return std::less<ContentEntry*>()(a.first, b.first) || (a.first == b.first && a.second < b.second); });
    {
        ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
        // Everything before next is less than the entry at hand: next is its place unless it is
        // less than the entry too.
        auto next = m_entries.begin();
        const ContentEntry* previous = nullptr;
        for (const auto& [raw, i] : order)
        {
            if (raw == previous)
                continue;
            previous = raw;
            if (next != m_entries.end() && std::less<ContentEntry*>()(next->get(), raw))
                next = m_entries.lower_bound(held[i]);
            if (next != m_entries.end() && next->get() == raw)
                continue;
            m_entries.insert(next, held[i]);
            isNew[i] = true;
        }
        const bool log = Log::isWritten(Log::eDebug);
        for (size_t i = 0; i < held.size(); ++i)
        {
            if (!isNew[i])
                continue;
            if (log)
                Log::logf(Log::eDebug, "Adding ContentEntry 0x%08x to Collection 0x%08x.", logAddress(held[i].get()),
                          logAddress(this));
            held[i]->incCollectionCount();
            queueNewEntry(held[i]);
        }
        if (std::find(isNew.begin(), isNew.end(), true) != isNew.end())
        {
            m_bHashSetsDirty = true;
            m_searchOrderStale = true;
            ++m_changeCount;
        }
    }
    // One pass over the sinks, each told of the new entries in order.
    if (std::find(isNew.begin(), isNew.end(), true) != isNew.end())
        m_sinks.forEach(
            [&](ContentCollectionSink* sink)
            {
                for (size_t i = 0; i < held.size(); ++i)
                    if (isNew[i])
                        sink->onContentCollectionEntryAdded(held[i]);
            });
}

bool ContentCollection::remove(SmartPtr<ContentEntry> entry, bool byKey)
{
    if (!entry)
        return false;

    SmartPtr<ContentEntry> toRemove = entry;
    ContentCollectionManager* manager = m_contentCollectionManager;
    if (byKey)
    {
        toRemove = manager ? manager->resolveContentEntry(entry->getPrimaryKey()) : nullptr;
        if (!toRemove)
            return false;
    }

    ReadWriteLock& lock = registryLock();
    {
        ReadWriteLockScope write(lock, ReadWriteLock::eWrite);
        auto found = m_entries.find(toRemove);
        if (found == m_entries.end())
            return false;

        m_sinks.forEach([&](ContentCollectionSink* sink) { sink->onContentCollectionEntryRemoved(entry); });

        Log::logf(Log::eDebug, "Removing ContentEntry 0x%08x from Collection 0x%08x.",
                  logAddress(toRemove.get()), logAddress(this));
        m_bHashSetsDirty = true;
        ++m_changeCount;
        // A sink may have changed the set meanwhile (the lock is re-entrant): look again.
        found = m_entries.find(toRemove);
        if (found != m_entries.end())
        {
            m_entries.erase(found);
            m_searchOrderStale = true;
            toRemove->decCollectionCount();
        }
    }

    if (manager)
        manager->removeContentEntryIfUnused(entry);
    return true;
}

void ContentCollection::replaceContentEntry(SmartPtr<ContentEntry>& oldEntry,
                                            SmartPtr<ContentEntry>& newEntry)
{
    if (!oldEntry || !newEntry || oldEntry == newEntry)
        return;

    m_sinks.forEach([&](ContentCollectionSink* sink)
                    { sink->onContentCollectionEntryReplace(oldEntry, newEntry); });
    remove(oldEntry, false);
    add(newEntry, false, false);
    // Refused (and logged) by the entry when newEntry's chain leads back to oldEntry.
    oldEntry->setThis(newEntry.get());
}

bool ContentCollection::clear()
{
    // Released after the lock: an entry that dies (a nested list) must not do so under it.
    std::set<SmartPtr<ContentEntry>> released;
    std::vector<SmartPtr<ContentEntry>> unused;
    {
        ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
        for (const SmartPtr<ContentEntry>& entry : m_entries)
        {
            entry->decCollectionCount();
            if (entry->getCollectionCount() < 1)
                unused.push_back(entry);
        }
        released.swap(m_entries);
        forgetEntries();
    }
    // Every registered entry no collection holds, not only what this collection let go: the
    // record a merge left under a track's old key and an entry registered without ever joining a
    // collection go too. The manager walks the whole registry only when it can hold such.
    if (ContentCollectionManager* manager = m_contentCollectionManager)
        manager->removeUnusedContentEntries(unused);
    return true;
}

void ContentCollection::takeEntries(EntrySet& taken)
{
    ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
    taken.clear();
    taken.swap(m_entries);
    forgetEntries();
}

void ContentCollection::forgetEntries()
{
    ++m_changeCount;
    {
        std::lock_guard order(m_searchOrderLock);
        m_searchOrder = std::vector<SearchEntry>();
        m_searchIndex.reset();
        m_searchOrderStale = true;
    }
    ReadWriteLockScope hashes(m_lockHashSets, ReadWriteLock::eWrite);
    for (HashMap& map : m_maps)
        map.clear();
    m_bHashSetsDirty = false;
}

void ContentCollection::putEntries(EntrySet& taken, const std::vector<ContentEntry*>& wanted,
                                   std::vector<EntrySet::node_type>& released)
{
    std::vector<SmartPtr<ContentEntry>> unused;
    std::vector<EntrySet::const_iterator> added;
    {
        ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
        const bool log = Log::isWritten(Log::eDebug);
        // One walk of both in address order: what comes before the wanted entry at hand in the
        // handed-over set is not wanted any more.
        auto next = taken.begin();
        auto drop = [&]
        {
            auto node = next++;
            (*node)->decCollectionCount();
            if ((*node)->getCollectionCount() < 1)
                unused.push_back(*node);
            released.push_back(taken.extract(node));
        };
        // A fill that mostly adds (a search's first key after a narrow one) takes in nearly every
        // wanted entry, which lie apart in memory: each is asked for some entries ahead. One that
        // mostly keeps what it had touches few of them.
        const bool adding = taken.size() < wanted.size() / 2;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            if (adding && i + kPrefetchEntry < wanted.size())
                wanted[i + kPrefetchEntry]->prefetchForFill();
            ContentEntry* entry = wanted[i];
            while (next != taken.end() && std::less<ContentEntry*>()(next->get(), entry))
                drop();
            if (next != taken.end() && next->get() == entry)
            {
                ++next;
                continue;
            }
            // Goes in just before next, where the set needs no walk down from its root.
            const auto held = taken.emplace_hint(next, entry);
            if (log)
                Log::logf(Log::eDebug, "Adding ContentEntry 0x%08x to Collection 0x%08x.", logAddress(entry),
                          logAddress(this));
            entry->incCollectionCount();
            queueNewEntry(*held);
            added.push_back(held);
        }
        while (next != taken.end())
            drop();
        if (m_entries.empty())
            m_entries.swap(taken);
        else
        {
            // Entries taken in meanwhile stay; one that is also put back is counted once.
            m_entries.merge(taken);
            for (const SmartPtr<ContentEntry>& twice : taken)
            {
                twice->decCollectionCount();
                std::erase_if(added, [&](EntrySet::const_iterator held) { return held->get() == twice.get(); });
            }
            while (!taken.empty())
                released.push_back(taken.extract(taken.begin()));
        }
        m_bHashSetsDirty = true;
        m_searchOrderStale = true;
        ++m_changeCount;
        // Told under the lock, so that the entries stand where the walk left them: each is handed
        // over as the set holds it, without a reference of its own (the sinks take one when
        // they keep the entry, and never change it).
        if (!added.empty())
            m_sinks.forEach(
                [&](ContentCollectionSink* sink)
                {
                    for (const EntrySet::const_iterator& held : added)
                        sink->onContentCollectionEntryAdded(const_cast<SmartPtr<ContentEntry>&>(*held));
                });
    }
    if (ContentCollectionManager* manager = m_contentCollectionManager; manager && !unused.empty())
        manager->removeContentEntriesIfUnused(unused);
}

void ContentCollection::findEntries(const std::vector<ContentEntry*>& sorted, std::vector<char>& held)
{
    held.assign(sorted.size(), 0);
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    // The set's order as an array, which the searches keep: many are found in one walk beside
    // it, a few by halving.
    const std::vector<SearchEntry>& order = getSearchOrder();
    const auto less = [](const SearchEntry& a, const ContentEntry* b)
    { return std::less<const ContentEntry*>()(a.m_entry, b); };
    constexpr size_t kWalkShare = 16;
    const bool walk = sorted.size() * kWalkShare >= order.size();
    auto next = order.begin();
    for (size_t i = 0; i < sorted.size() && next != order.end(); ++i)
    {
        if (walk)
            while (next != order.end() && less(*next, sorted[i]))
                ++next;
        else
            next = std::lower_bound(next, order.end(), sorted[i], less);
        held[i] = next != order.end() && next->m_entry == sorted[i];
    }
}

bool ContentCollection::isEmpty() const
{
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    return m_entries.empty();
}

SmartPtr<ContentEntry> ContentCollection::contains(const ContentEntryPrimaryKey& key)
{
    ContentCollectionManager* manager = m_contentCollectionManager;
    if (!manager)
        return nullptr;
    SmartPtr<ContentEntry> registered = manager->resolveContentEntry(key);
    if (!registered || !findEntry(registered))
        return nullptr;
    return registered;
}

bool ContentCollection::findEntry(const SmartPtr<ContentEntry>& entry) const
{
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    return m_entries.count(entry) > 0;
}

std::vector<SmartPtr<ContentEntry>> ContentCollection::getEntries() const
{
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    return std::vector<SmartPtr<ContentEntry>>(m_entries.begin(), m_entries.end());
}

void ContentCollection::onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                                       EContentEntryProperties property, const Value& oldValue)
{
    if (!entry || !findEntry(entry))
        return;

    if (level != eContentListDirtyStateTransient)
    {
        Log::logf(Log::eTrace, "ContentEntry 0x%08x change-notification (Collection 0x%08x) .",
                  logAddress(entry.get()), logAddress(this));
        // Any saved change marks the maps stale: a track whose artist, album, label or genre
        // changed moves to its new key at the next rebuild.
        ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
        m_bHashSetsDirty = true;
        ++m_changeCount;
    }

    m_sinks.forEach([&](ContentCollectionSink* sink)
                    { sink->onContentCollectionEntryChanged(entry, level, property, oldValue); });
}

void ContentCollection::lockHashSets()
{
    registryLock().enterCriticalSection(ReadWriteLock::eWrite);
    m_lockHashSets.enterCriticalSection(ReadWriteLock::eWrite);
}

void ContentCollection::unlockHashSets()
{
    m_lockHashSets.leaveCriticalSection(ReadWriteLock::eWrite);
    registryLock().leaveCriticalSection(ReadWriteLock::eWrite);
}

ContentCollection::HashMap& ContentCollection::getHashMap(HashType type)
{
    if (m_bHashSetsDirty)
        generateHashSets();
    return m_maps[type];
}

void ContentCollection::addHash(HashMap& map, const String& value, ContentEntryTrack* track)
{
    // lower_bound finds the key that equals the value ignoring case, if there is one; the key
    // keeps the spelling of the first track filed under it.
    auto position = map.lower_bound(value);
    if (position == map.end() || lessStringLowercase(value, position->first))
        position = map.emplace_hint(position, value, std::vector<SmartPtr<ContentEntryTrack>>());
    position->second.emplace_back(track);
}

void ContentCollection::generateHashSets()
{
    ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
    ReadWriteLockScope hashes(m_lockHashSets, ReadWriteLock::eWrite);
    for (HashMap& map : m_maps)
        map.clear();

    const String unknown = StringTable::get("IDS_COLLECTION_UNKNOWN_NAME");
    auto valueOr = [&](const String& value) -> const String& { return value.isEmpty() ? unknown : value; };
    for (const SmartPtr<ContentEntry>& entry : m_entries)
    {
        if (entry->getEntryType() != eContentEntryTypeTrack)
            continue;
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        addHash(m_maps[eHashArtists], valueOr(track->getArtist()), track);
        addHash(m_maps[eHashAlbums], valueOr(track->getAlbum()), track);
        addHash(m_maps[eHashLabels], valueOr(track->getLabel()), track);
        addHash(m_maps[eHashGenres], valueOr(track->getGenre()), track);
    }
    m_bHashSetsDirty = false;
}

bool ContentCollection::getHashList(HashType type, const String& value, SmartPtr<ContentList>& list)
{
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    {
        ReadWriteLockScope write(registryLock(), ReadWriteLock::eWrite);
        ReadWriteLockScope hashes(m_lockHashSets, ReadWriteLock::eRead);
        const HashMap& map = m_maps[type];
        auto found = map.find(value);
        if (found == map.end())
            return false;
        tracks = found->second;
    }
    // The list takes its own model lock, which may belong to another manager: adding under this
    // collection's locks would take a registry lock after a hash-set lock.
    if (list)
        for (const SmartPtr<ContentEntryTrack>& track : tracks)
            list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    return true;
}

void ContentCollection::setQueueEntriesForAnalyze(bool on)
{
    if (on == m_bQueueEntriesForAnalyze)
        return;
    m_bQueueEntriesForAnalyze = on;
    if (!on)
        return;
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    for (const SmartPtr<ContentEntry>& entry : m_entries)
    {
        if (!entry->isAnalyzed())
            queueJob(entry, eJobTypeAnalyzing);
    }
}

void ContentCollection::setQueueEntriesForDetermineTime(bool on)
{
    if (on == m_bQueueEntriesForDetermineTime)
        return;
    m_bQueueEntriesForDetermineTime = on;
    if (!on)
        return;
    ReadWriteLockScope read(registryLock(), ReadWriteLock::eRead);
    for (const SmartPtr<ContentEntry>& entry : m_entries)
    {
        if (entry->getEntryType() == eContentEntryTypeTrack &&
            !static_cast<ContentEntryTrack*>(entry.get())->hasPlayTime())
            queueJob(entry, eJobTypeDeterminingTime);
    }
}
