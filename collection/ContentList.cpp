/*
 * Keeps an ordered list of entries beside the collection that registers them, with an index from
 * each entry to its positions and running totals of tracks, play time and size. Single edits keep
 * the index in step at once; bulk fills append and leave that to indexPending, which has to run
 * before positions are edited. A change by add, remove or move holds the registry lock, raises the
 * dirty level and then tells the list sinks, whose sets have a lock of their own.
 */
#include "collection/ContentList.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListHistory.h"
#include "collection/LogAddress.h"
#include "collection/MeasuredChanges.h"
#include "foundation/Log.h"

#include <cstdint>

// Holds the registry lock of the list's manager for the life of the object; a list without a
// manager takes no lock. These locks nest, as when placeEntry calls move under add, so the same
// thread must be able to enter again.
ContentList::ModelLock::ModelLock(const ContentList* list, bool write)
    : m_pLock(list->m_collectionManager ? &list->m_collectionManager->getRegistryLock() : nullptr),
      m_what(write ? ReadWriteLock::eWrite : ReadWriteLock::eRead)
{
    if (m_pLock)
        m_pLock->enterCriticalSection(static_cast<ReadWriteLock::eBlockWhat>(m_what));
}

ContentList::ModelLock::~ModelLock()
{
    if (m_pLock)
        m_pLock->leaveCriticalSection(static_cast<ReadWriteLock::eBlockWhat>(m_what));
}

// Sets and plain lists are one class told apart by a flag; the protocol type has a class of its
// own. Another type gives null, which copy checks for.
SmartPtr<ContentList> ContentList::create(IAppBase* app, EContentListTypes type,
                                          SmartPtr<ContentCollectionManager>& manager,
                                          SmartPtr<ContentCollection>& collection)
{
    switch (type)
    {
    case eContentListTypeSet:
    case eContentListTypeList:
        return SmartPtr<ContentList>(new ContentList(app, type == eContentListTypeSet, manager, collection));
    case eContentListTypeProtocol:
        return SmartPtr<ContentList>(new ContentListHistory(app, false, manager, collection));
    default:
        return nullptr;
    }
}

ContentList::ContentList(IAppBase* app, bool set, SmartPtr<ContentCollectionManager>& manager,
                         SmartPtr<ContentCollection>& collection)
    : ContentEntry(app), m_collectionManager(manager), m_collection(collection)
{
    m_csContentListSink.init();
    Log::logf(Log::eDebug, L"ContentList (%08xh) created", logAddress(this));
    if (collection)
    {
        // Not a set yet: each entry of the collection is appended once, the collection untouched.
        for (const SmartPtr<ContentEntry>& entry : collection->getEntries())
            add(entry, -1, false, false, true);
    }
    else
    {
        if (!m_collectionManager)
            m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(app));
        m_collection = m_collectionManager->createContentCollection(true);
    }
    m_bSet = set || static_cast<bool>(collection);
    // Registered only after the fill above, so this registration brings back no notices about
    // entries the constructor itself added.
    m_sinkCollection = m_collection;
    if (m_sinkCollection)
        m_sinkCollection->addCallbackSink(this);
}

ContentList::~ContentList()
{
    {
        ModelLock lock(this, true);
        if (m_collection)
            m_collection->clear();
        clearItems();
        if (m_sinkCollection)
            m_sinkCollection->removeCallbackSink(this);
        // Let go before the count below is read: m_sinkCollection is a reference too, and with it
        // the count would be 3 instead of 2 and the collection would stay with the manager.
        m_sinkCollection.reset();
        // Nobody but this list and the manager's set holds the collection any more.
        if (m_collection && m_collectionManager && m_collection->getRefCount() == 2)
            m_collectionManager->removeContentCollection(m_collection);
    }
    Log::logf(Log::eDebug, L"ContentList (%08xh) destroyed", logAddress(this));
    m_csContentListSink.deInit();
}

// Calls one function for each registered sink without holding the sink lock, so a sink may add or
// remove sinks from inside the call. The counter sends such changes to the pending sets, which
// keeps the loop's iterators valid.
void ContentList::runListSinkPass(void (*call)(ContentListSink*, const SmartPtr<ContentList>&, void*),
                                  void* context)
{
    const SmartPtr<ContentList> self(this);
    m_csContentListSink.enter();
    ++m_nCallingContentListSink;
    // The main set does not change while any call-out runs.
    for (ContentListSink* sink : m_setContentListSink)
    {
        if (m_setRemoveContentListSink.count(sink) != 0)
            continue;
        m_csContentListSink.leave();
        call(sink, self, context);
        m_csContentListSink.enter();
    }
    // Passes nest when a sink triggers another notice: the inner one lowers the count from 2 to 1
    // and leaves the pending sets alone, the outer one reaches 0 and applies them.
    if (--m_nCallingContentListSink == 0)
        applyPendingSinks();
    m_csContentListSink.leave();
}

void ContentList::applyPendingSinks()
{
    m_setContentListSink.insert(m_setAddContentListSink.begin(), m_setAddContentListSink.end());
    m_setAddContentListSink.clear();
    for (ContentListSink* sink : m_setRemoveContentListSink)
        m_setContentListSink.erase(sink);
    m_setRemoveContentListSink.clear();
}

void ContentList::addCallbackSink(ContentListSink* sink)
{
    if (!sink)
        return;
    m_csContentListSink.enter();
    // A sink whose removal is still pending has not left the main set, so adding it again only
    // cancels the removal. One added during a pass is first called in a later pass.
    if (m_setRemoveContentListSink.erase(sink) == 0 && m_setContentListSink.count(sink) == 0)
    {
        if (m_nCallingContentListSink > 0)
            m_setAddContentListSink.insert(sink);
        else
            m_setContentListSink.insert(sink);
    }
    m_csContentListSink.leave();
}

void ContentList::removeCallbackSink(ContentListSink* sink)
{
    m_csContentListSink.enter();
    if (m_setAddContentListSink.erase(sink) == 0 && m_setContentListSink.count(sink) != 0)
    {
        if (m_nCallingContentListSink > 0)
            m_setRemoveContentListSink.insert(sink);
        else
            m_setContentListSink.erase(sink);
    }
    m_csContentListSink.leave();
}

void ContentList::setDirty(EContentListDirtyState level)
{
    if (m_bLoading || level == eContentListDirtyStateTransient)
        return;
    // Counted before the level rises: a writer that lowers the level afterwards sees the count.
    MeasuredChanges::count();
    ++m_changeCount;
    EContentListDirtyState current = m_dirtyState;
    // A failed exchange reloads current, so the loop ends once the level is stored or another
    // thread has set one at least as high. A usage change (1) on an edited list (2) raises only
    // the count.
    while (level > current && !m_dirtyState.compare_exchange_weak(current, level))
    {
    }
}

// changesBefore is the change count from before the write. If it was 7 and the count is now 8, the
// level just taken out is put back. A change that is counted but has not raised the level yet is
// seen as transient and stands as usage meanwhile.
void ContentList::markWritten(std::uint64_t changesBefore)
{
    // The edits made while the file was written are not all in it: the list stays due.
    const EContentListDirtyState level = m_dirtyState.exchange(eContentListDirtyStateTransient);
    if (m_changeCount != changesBefore)
        setDirty(level == eContentListDirtyStateTransient ? eContentListDirtyStateUsage : level);
}

// Takes out what was counted for a track and adds its present values. For a track at 3 positions
// going from 200 to 180, the total play time loses 600 and gains 540. The positions must all be
// counted already, so insertItem calls this before it records the new one.
void ContentList::recount(EntryIndex& index, const SmartPtr<ContentEntry>& entry)
{
    if (!index.isTrack)
        return;
    const auto* track = static_cast<const ContentEntryTrack*>(entry.get());
    const int playTime = track->getPlayTime();
    const int sizeKB = track->getKnownFileSize();
    if (playTime == index.countedPlayTime && sizeKB == index.countedSizeKB)
        return;
    const int occurrences = static_cast<int>(index.positions.size());
    addContribution(index, -occurrences);
    index.countedPlayTime = playTime;
    index.countedSizeKB = sizeKB;
    addContribution(index, occurrences);
}

void ContentList::addContribution(const EntryIndex& index, int occurrences)
{
    addContribution(index.isTrack, index.countedPlayTime, index.countedSizeKB, occurrences);
}

// A negative occurrences takes items out. A negative time or size means unknown and is counted
// apart instead of summed, so it cannot distort the totals.
void ContentList::addContribution(bool isTrack, int playTime, int sizeKB, int occurrences)
{
    if (!isTrack)
        return;
    m_trackCount += occurrences;
    if (playTime >= 0)
        m_totalPlayTime += occurrences * playTime;
    else
        m_unknownTimeCount += occurrences;
    if (sizeKB >= 0)
        m_totalSizeKB += static_cast<long long>(occurrences) * sizeKB;
    else
        m_unknownSizeCount += occurrences;
}

// Places the entry, then sends the notices. A null item from placeEntry means nothing was
// inserted: either the set held the entry already and position says where, or the collection did
// not take it and position is -1.
int ContentList::add(SmartPtr<ContentEntry> entry, int index, bool overwrite, bool importNew,
                     bool useRegistered)
{
    if (!entry)
        return -1;
    ModelLock lock(this, true);
    SmartPtr<ContentEntry> item;
    const int position = placeEntry(entry, index, overwrite, importNew, useRegistered, item);
    if (!item)
        return position;
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListEntryAdded(list, position, item); });
    SmartPtr<ContentList> self(this);
    ContentEntry::notifyEntryAddedToContentList(item, self);
    return position;
}

int ContentList::placeEntry(const SmartPtr<ContentEntry>& entry, int index, bool overwrite, bool importNew,
                            bool useRegistered, SmartPtr<ContentEntry>& item)
{
    item = entry;
    SmartPtr<ContentEntry> registered;
    if (useRegistered || m_bSet)
        registered = m_collection->contains(entry->getPrimaryKey());
    if (registered)
    {
        if (!m_bSet)
            item = registered;
        else
        {
            item.reset();
            if (overwrite && !m_collection->add(entry, true, importNew))
                return -1;
            const int first = getFirstIndex(registered);
            if (index < 0 || first < 0)
                return first;
            // move accepts only existing positions, so an index at or beyond the end becomes the
            // last one: with 5 items, 5 becomes 4.
            const int target = std::min(index, static_cast<int>(m_entries.size()) - 1);
            move(first, target);
            return target;
        }
    }
    else
    {
        SmartPtr<ContentEntry> added = m_collection->addEntry(entry, overwrite, importNew);
        if (!added)
        {
            item.reset();
            return -1;
        }
        if (useRegistered)
            item = added;
    }

    int position = 0;
    insertItem(item, index, position);
    setDirty(eContentListDirtyStateEdited);
    return position;
}

// Fills the list at its end and returns how many items went in. positions, if given, receives for
// each entry the place where it stands, or -1. Sinks get one range notice between chunk start and
// end instead of one per item.
int ContentList::addEntries(const std::vector<SmartPtr<ContentEntry>>& entries, bool importNew, bool useRegistered,
                            std::vector<int>* positions)
{
    if (positions != nullptr)
        positions->assign(entries.size(), -1);
    ModelLock lock(this, true);
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpStart(list); });
    const int first = static_cast<int>(m_entries.size());
    m_entries.reserve(m_entries.size() + entries.size());
    m_pending.reserve(m_pending.size() + entries.size());
    SmartPtr<ContentList> self(this);
    // The collection takes them all in one pass; each entry then goes in as placeEntry would
    // place it: an entry the collection held already (before or earlier in this fill) is the
    // registered one, which a set holds once.
    std::vector<SmartPtr<ContentEntry>> held;
    std::vector<bool> isNew;
    m_collection->addEntries(entries, importNew, held, isNew);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (!held[i])
            continue;
        SmartPtr<ContentEntry> item = useRegistered ? held[i] : entries[i];
        int position = -1;
        // For a known key a set reports the position it already has and adds nothing, while a
        // plain list adds the registered object. An entry without a key is not treated as a
        // repeat.
        if (!isNew[i] && (useRegistered || m_bSet) && entries[i]->hasPrimaryKey())
        {
            if (m_bSet)
                item.reset(), position = getFirstIndex(held[i]);
            else
                item = held[i];
        }
        // Each entry hears of the fill as it goes in, and is let go of here, while it is at hand:
        // a pass of its own over a hundred thousand entries would fetch each from memory again.
        if (item)
        {
            appendItem(item, position);
            setDirty(eContentListDirtyStateEdited);
            ContentEntry::notifyEntryAddedToContentList(item, self);
        }
        held[i].reset();
        if (positions != nullptr)
            (*positions)[i] = position;
    }
    const int count = static_cast<int>(m_entries.size()) - first;
    if (count > 0)
        forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                        { sink->onListEntriesAdded(list, first, count); });
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpEnd(list); });
    return count;
}

// Breaks a range notice into single ones: first 10 and count 3 give calls for 10, 11 and 12.
void ContentListSink::onListEntriesAdded(const SmartPtr<ContentList>& list, int first, int count)
{
    for (int i = first; i < first + count; ++i)
    {
        SmartPtr<ContentEntry> entry = list->getEntry(i);
        onListEntryAdded(list, i, entry);
    }
}

ContentList::PendingItem ContentList::countItem(ContentEntry* entry)
{
    PendingItem pending;
    if ((pending.isTrack = entry->getEntryType() == eContentEntryTypeTrack))
    {
        auto* track = static_cast<ContentEntryTrack*>(entry);
        pending.countedPlayTime = track->getPlayTime();
        pending.countedSizeKB = track->getKnownFileSize();
        // An unknown size is measured now; it is counted as measured, since the change notice of
        // a track the list does not hold yet finds no entry to count it on.
        if (pending.countedSizeKB < 0)
        {
            track->getFileSize(true);
            pending.countedSizeKB = track->getKnownFileSize();
        }
    }
    return pending;
}

// Appends without touching m_indexMap: the counted values wait in m_pending, whose records match
// the last items of m_entries in order. The totals rise at once; only the index lags behind.
void ContentList::appendItem(SmartPtr<ContentEntry> item, int& position, const PendingItem* counted)
{
    position = static_cast<int>(m_entries.size());
    // Counted before the item is moved into m_entries, which empties the pointer.
    const PendingItem pending = counted != nullptr ? *counted : countItem(item.get());
    m_entries.push_back(IndexInfo{std::move(item), false});
    m_pending.push_back(pending);
    m_bIndexPending.store(true, std::memory_order_release);
    ++m_entryCount;
    addContribution(pending.isTrack, pending.countedPlayTime, pending.countedSizeKB, 1);
}

// Enters the waiting items into the index. The flag is tested without the lock, so a call with
// nothing waiting costs little, and again under it, so that of two threads arriving together the
// second finds the work done.
void ContentList::indexPending()
{
    if (!m_bIndexPending.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(m_pendingLock);
    if (!m_bIndexPending.load(std::memory_order_relaxed))
        return;
    // The waiting items are the tail of the list: with 10 items and 3 waiting, first is 7 and they
    // stand at 7, 8 and 9.
    const size_t first = m_entries.size() - m_pending.size();
    for (size_t k = 0; k < m_pending.size(); ++k)
    {
        const PendingItem& pending = m_pending[k];
        auto [it, isNew] = m_indexMap.try_emplace(m_entries[first + k].entry);
        EntryIndex& index = it->second;
        if (isNew)
        {
            index.isTrack = pending.isTrack;
            index.countedPlayTime = pending.countedPlayTime;
            index.countedSizeKB = pending.countedSizeKB;
        }
        else if (index.countedPlayTime != pending.countedPlayTime || index.countedSizeKB != pending.countedSizeKB)
        {
            // Counted with other values than the entry's other items: counted again with theirs.
            addContribution(pending.isTrack, pending.countedPlayTime, pending.countedSizeKB, -1);
            // All positions of an entry must be counted with the same values, because recount and
            // remove take them out by the values in the index.
            addContribution(index, 1);
        }
        index.positions.insert(index.positions.end(), static_cast<int>(first + k));
    }
    m_pending.clear();
    // Cleared last: a thread that reads false skips the lock and must then find the index
    // complete.
    m_bIndexPending.store(false, std::memory_order_release);
}

void ContentList::insertItem(const SmartPtr<ContentEntry>& item, int index, int& position)
{
    indexPending();
    const int count = static_cast<int>(m_entries.size());
    position = (index < 0 || index >= count) ? count : index;
    // Backwards, so each position is free before another moves into it. An entry at 3 and 4 goes 4
    // to 5, then 3 to 4; in the other order, 3 to 4 would collide with the 4 still recorded.
    for (int i = count - 1; i >= position; --i)
        moveIndex(m_entries[i].entry, i, i + 1);
    m_entries.insert(m_entries.begin() + position, IndexInfo{item, false});
    // Keeps the same item current: index 4 becomes 5 when something goes in at 2, while -1 lies
    // below every position and stays.
    if (m_currentIndex >= position)
        ++m_currentIndex;
    auto [it, isNew] = m_indexMap.try_emplace(item);
    EntryIndex& entryIndex = it->second;
    if (isNew)
    {
        entryIndex.isTrack = item->getEntryType() == eContentEntryTypeTrack;
        if (entryIndex.isTrack)
        {
            auto* track = static_cast<ContentEntryTrack*>(item.get());
            entryIndex.countedPlayTime = track->getPlayTime();
            entryIndex.countedSizeKB = track->getKnownFileSize();
            // An unknown size is measured now and counted as measured: the change notice may
            // not reach a list the entry is still going into.
            if (entryIndex.countedSizeKB < 0)
            {
                track->getFileSize(true);
                entryIndex.countedSizeKB = track->getKnownFileSize();
            }
        }
    }
    else
        recount(entryIndex, item);
    entryIndex.positions.insert(position);
    ++m_entryCount;
    addContribution(entryIndex, 1);
}

bool ContentList::remove(int index, bool removeFromCollection)
{
    ModelLock lock(this, true);
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return false;
    indexPending();
    SmartPtr<ContentEntry> entry = m_entries[index].entry;
    auto it = m_indexMap.find(entry);
    if (it != m_indexMap.end())
    {
        recount(it->second, entry);
        addContribution(it->second, -1);
        // Only the last occurrence takes the entry out of the index and, on request, out of the
        // collection; otherwise just this position goes.
        if (it->second.positions.size() <= 1)
        {
            m_indexMap.erase(it);
            if (removeFromCollection)
            {
                // Restored, not cleared: a relocation walk may have set it around this removal.
                const bool ignoring = m_bIgnoreCollectionRemovals;
                m_bIgnoreCollectionRemovals = true;
                m_collection->remove(entry, true);
                m_bIgnoreCollectionRemovals = ignoring;
            }
        }
        else
            it->second.positions.erase(index);
    }
    --m_entryCount;
    const int count = static_cast<int>(m_entries.size());
    // Forwards this time: position index is already free, and each move frees the next. m_entries
    // is not shifted yet, so i still names the old place.
    for (int i = index + 1; i < count; ++i)
        moveIndex(m_entries[i].entry, i, i - 1);
    m_entries.erase(m_entries.begin() + index);
    if (m_currentIndex == index)
        m_currentIndex = -1;
    else if (m_currentIndex > index)
        --m_currentIndex;
    setDirty(eContentListDirtyStateEdited);
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListEntryRemoved(list, index, entry); });
    SmartPtr<ContentList> self(this);
    ContentEntry::notifyEntryRemovedFromContentList(entry, self);
    return true;
}

bool ContentList::removeSelected()
{
    ModelLock lock(this, true);
    // Backwards, so a removal shifts only items that have been tested already.
    for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i)
        if (getSelection(i))
            remove(i);
    return true;
}

bool ContentList::move(int from, int to)
{
    ModelLock lock(this, true);
    const int count = static_cast<int>(m_entries.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return false;
    if (from == to)
        return true;
    Log::logf(Log::eTrace, L"Moving Entry from %d to %d", from, to);
    indexPending();
    IndexInfo moving = m_entries[from];
    // The old position goes first, so that a neighbour holding the same entry can move into it.
    m_indexMap[moving.entry].positions.erase(from);
    // The items between the two places shift by one to fill the gap: moving 1 to 3 sends 2 and 3
    // to 1 and 2, and the item then lands on 3.
    if (from < to)
        for (int i = from + 1; i <= to; ++i)
        {
            moveIndex(m_entries[i].entry, i, i - 1);
            m_entries[i - 1] = m_entries[i];
        }
    else
        for (int i = from - 1; i >= to; --i)
        {
            moveIndex(m_entries[i].entry, i, i + 1);
            m_entries[i + 1] = m_entries[i];
        }
    m_entries[to] = moving;
    m_indexMap[moving.entry].positions.insert(to);
    if (m_currentIndex == from)
        m_currentIndex = to;
    setDirty(eContentListDirtyStateEdited);
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListEntryMoved(list, from, to, moving.entry); });
    return true;
}

// Gathers selected items at target; a target outside the list means the end. For A B C D E with B
// and C selected and target 4, B moves to 3, giving A C D B E, then C moves to 3, giving A D B C
// E.
bool ContentList::moveSelectedEntries(int target)
{
    ModelLock lock(this, true);
    const int n = static_cast<int>(m_entries.size());
    int t = (target >= 0 && target < n) ? target : n;
    int k = 0;
    for (int i = 0; i < n; ++i)
    {
        // The places from t - k to t - 1 hold items already moved, which must not be moved again.
        if (!getSelection(i) || (t - k <= i && i <= t))
            continue;
        // An item from the left leaves a gap that pulls the target back by one, hence t - 1; one
        // from the right lands on t and pushes the target along.
        move(i, i < t ? t - 1 : t);
        if (t < i)
            ++t;
        // The following item has slid into place i, so i is visited again.
        if (t > i)
            --i;
        ++k;
    }
    return true;
}

// Empties the list's own records only: the lock, the dirty mark, the notices and the collection
// are up to the caller.
void ContentList::clearItems()
{
    m_entries.clear();
    m_itemsByAddress = std::vector<PlacedItem>();
    m_indexMap.clear();
    m_pending.clear();
    m_bIndexPending.store(false, std::memory_order_relaxed);
    m_legacyIDMap.clear();
    m_currentIndex = -1;
    m_entryCount = m_trackCount = m_totalPlayTime = m_unknownTimeCount = 0;
    m_totalSizeKB = 0;
    m_unknownSizeCount = 0;
}

// onPreListClear goes out while the items are still there to be read, and onListCleared once they
// are gone; both are sent outside the block that takes the registry lock.
bool ContentList::clear()
{
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onPreListClear(list); });
    {
        ModelLock lock(this, true);
        // Emptying a list that held items is an edit like any other: the list must be stored.
        if (!m_entries.empty())
            setDirty(eContentListDirtyStateEdited);
        m_collection->clear();
        clearItems();
    }
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListCleared(list); });
    return true;
}

// Adds the items one by one and returns the first position that add reported, or -1 if none went
// in. With an index given, the insert point advances by one per item, so new items keep the
// source's order.
int ContentList::addContentList(SmartPtr<ContentList> source, int index, bool overwrite, bool selectedOnly,
                                bool importNew)
{
    if (!source)
        return -1;
    ModelLock lock(this, true);
    ModelLock sourceLock(source.get(), false);
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpStart(list); });
    const bool sameKind = getContentListType() == source->getContentListType();
    int result = -1;
    // Walk a snapshot: the source may be this very list.
    const std::vector<IndexInfo> items = source->m_entries;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
    {
        if (selectedOnly && !items[i].selected)
            continue;
        const int position = add(items[i].entry, index, overwrite, importNew, true);
        if (sameKind)
            copyExtendedData(position, source, i);
        if (result < 0)
            result = position;
        if (index >= 0)
            ++index;
    }
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpEnd(list); });
    return result;
}

SmartPtr<ContentList> ContentList::copy(bool selectedOnly) const
{
    SmartPtr<ContentCollectionManager> manager;
    if (m_app)
        manager = m_app->getContentCollectionManager();
    if (!manager)
        manager = m_collectionManager;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> result = create(m_app, getContentListType(), manager, none);
    if (!result)
        return nullptr;
    ModelLock lock(result.get(), true);
    ModelLock sourceLock(this, false);
    const bool queue = result->m_collection->m_bQueueNewEntries;
    result->m_collection->m_bQueueNewEntries = false;
    SmartPtr<ContentList> self(const_cast<ContentList*>(this));
    std::vector<SmartPtr<ContentEntry>> entries;
    // Remembers which item each entry came from: with items 0, 2 and 3 selected, sources holds 0,
    // 2 and 3, and positions[1] belongs to item 2.
    std::vector<int> sources;
    entries.reserve(m_entries.size());
    sources.reserve(m_entries.size());
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
    {
        if (selectedOnly && !m_entries[i].selected)
            continue;
        entries.push_back(m_entries[i].entry);
        sources.push_back(i);
    }
    std::vector<int> positions;
    result->addEntries(entries, false, true, &positions);
    for (size_t k = 0; k < positions.size(); ++k)
    {
        const int position = positions[k];
        if (position < 0)
            continue;
        result->copyExtendedData(position, self, sources[k]);
        result->setSelection(position, m_entries[static_cast<size_t>(sources[k])].selected);
    }
    result->m_collection->m_bQueueNewEntries = queue;
    return result;
}

// Takes over the source's items, settings and collection; the collection is shared, not copied.
// Self-assignment and entries of another kind are ignored, which also makes the cast below valid.
ContentEntry& ContentList::operator=(const ContentEntry& other)
{
    if (&other == this || other.getEntryType() != eContentEntryTypeList)
        return *this;
    const auto& source = static_cast<const ContentList&>(other);
    ModelLock lock(this, true);
    ContentEntry::operator=(other);
    m_pContentListManager = source.m_pContentListManager;
    m_bSet = source.m_bSet;
    m_collection = source.m_collection;
    // Follow the collection taken over, so that the list never stays registered with the old one.
    if (m_sinkCollection != m_collection)
    {
        if (m_sinkCollection)
            m_sinkCollection->removeCallbackSink(this);
        m_sinkCollection = m_collection;
        if (m_sinkCollection)
            m_sinkCollection->addCallbackSink(this);
    }
    m_entries = source.m_entries;
    m_fileName = source.m_fileName;
    setDirty(eContentListDirtyStateEdited);
    m_currentIndex = source.m_currentIndex;
    m_viewPosition[0] = source.m_viewPosition[0];
    m_viewPosition[1] = source.m_viewPosition[1];
    m_bLegacyIDs = source.m_bLegacyIDs;
    m_legacyIDMap = source.m_legacyIDMap;
    // The index and the totals are rebuilt from the items taken over.
    m_indexMap.clear();
    m_pending.clear();
    m_bIndexPending.store(false, std::memory_order_relaxed);
    m_entryCount = m_trackCount = m_totalPlayTime = m_unknownTimeCount = 0;
    m_totalSizeKB = 0;
    m_unknownSizeCount = 0;
    // Moved aside so that insertItem starts from an empty list and rebuilds the index and the
    // totals item by item.
    const std::vector<IndexInfo> items = std::move(m_entries);
    m_entries.clear();
    // insertItem raises a current index at or past the place it fills: from 1, the appends at 0
    // and 1 would already make it 3. The right value is kept here and put back after the loop.
    const int current = m_currentIndex;
    for (const IndexInfo& info : items)
    {
        int position = 0;
        insertItem(info.entry, -1, position);
        m_entries[position].selected = info.selected;
    }
    m_currentIndex = current;
    return *this;
}
