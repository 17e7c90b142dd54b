// Refilling a list as a whole from positions of another list, keeping what stays.
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntrySink.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace
{

// By address, then by place: several items of one entry keep their order.
struct PlacedLess
{
    template <class Placed> bool operator()(const Placed& a, const Placed& b) const
    {
        return std::less<const ContentEntry*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
    }
};

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// How many entries ahead a fill asks for an entry's memory, and for the track's counted fields
// once the entry (which tells its type and where it forwards to) has arrived.
constexpr size_t kPrefetchEntry = 32;
constexpr size_t kPrefetchCount = 8;

} // namespace

int ContentList::refill(const ContentList& source, const std::vector<int>& positions)
{
    // Refilled by a clear and a fill: a list of positions in itself, whose items the clear takes
    // away (they are held first), and a history, which keeps data of its own for its items.
    const EContentListTypes type = getContentListType();
    if (&source == this || (type != eContentListTypeSet && type != eContentListTypeList))
    {
        std::vector<SmartPtr<ContentEntry>> entries = source.getEntries(positions);
        clear();
        return addEntries(entries, false, false);
    }

    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list) { sink->onPreListClear(list); });
    // What the list and its collection held, put aside while the list shows empty: nothing of it
    // is let go of until the new items are in.
    OldItems old;
    EntrySet oldEntries;
    {
        ModelLock lock(this, true);
        if (!m_entries.empty())
            setDirty(eContentListDirtyStateEdited);
        old.items.swap(m_entries);
        if (m_pending.size() == old.items.size())
            old.counted.swap(m_pending);
        old.byAddress.swap(m_itemsByAddress);
        m_collection->takeEntries(oldEntries);
        clearItems();
    }
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list) { sink->onListCleared(list); });

    std::vector<EntrySet::node_type> released;
    int count = 0;
    {
        ModelLock lock(this, true);
        ModelLock sourceLock(&source, false);
        if (m_entries.empty() && m_collection->isEmpty() && source.m_collection)
            count = refillItems(source, positions, old, oldEntries, released);
        else
        {
            // A sink filled the list again after the clear: what was put aside goes as a clear
            // lets it go, and the entries are added after what the sink put in.
            m_collection->putEntries(oldEntries, {}, released);
            count = addEntries(source.getEntries(positions), false, false);
        }
    }
    // The items and entries that did not stay are let go of here, outside the locks.
    released.clear();
    old.items.clear();
    return count;
}

int ContentList::refillItems(const ContentList& source, const std::vector<int>& positions, OldItems& old,
                             EntrySet& oldEntries, std::vector<EntrySet::node_type>& released)
{
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpStart(list); });
    if (!m_refillScratch)
        m_refillScratch = std::make_unique<RefillScratch>();
    RefillScratch& scratch = *m_refillScratch;

    // The entries as plain pointers: source holds them while its lock is held.
    const size_t sourceCount = source.m_entries.size();
    std::vector<ContentEntry*>& given = scratch.given;
    given.clear();
    for (int position : positions)
        if (position >= 0 && static_cast<size_t>(position) < sourceCount)
            given.push_back(source.m_entries[static_cast<size_t>(position)].entry.get());
    const size_t n = given.size();

    // By address, for the walks beside the collections' sets and the old items.
    std::vector<PlacedItem>& byAddress = scratch.byAddress;
    byAddress.resize(n);
    for (size_t k = 0; k < n; ++k)
        byAddress[k] = {given[k], static_cast<std::uint32_t>(k)};
    // A list in the order its entries were made (a collection as it was read) is there already.
    if (!std::is_sorted(byAddress.begin(), byAddress.end(), PlacedLess()))
        std::sort(byAddress.begin(), byAddress.end(), PlacedLess());

    // The collection holds each key's registered object. An entry that source's collection holds,
    // under the same manager, is that object already: only the others are looked up by key.
    SmartPtr<ContentCollectionManager> manager = m_collection->getContentCollectionManager();
    std::vector<char>& inSource = scratch.inSource;
    inSource.assign(n, 0);
    if (manager && source.m_collection->getContentCollectionManager() == manager)
    {
        std::vector<ContentEntry*>& sorted = scratch.wanted;
        sorted.resize(n);
        for (size_t i = 0; i < n; ++i)
            sorted[i] = byAddress[i].first;
        std::vector<char>& found = scratch.skipped;
        source.m_collection->findEntries(sorted, found);
        for (size_t i = 0; i < n; ++i)
            inSource[byAddress[i].second] = found[i];
    }
    std::vector<ContentEntry*>& held = scratch.held;
    held.assign(given.begin(), given.end());
    // Keeps the registered objects found by key alive while they are taken in.
    std::vector<SmartPtr<ContentEntry>> resolved;
    bool heldIsGiven = true;
    for (size_t k = 0; k < n; ++k)
    {
        if (!manager || inSource[k] || !given[k]->hasPrimaryKey())
            continue;
        resolved.push_back(manager->addContentEntry(SmartPtr<ContentEntry>(given[k]), false, false));
        held[k] = resolved.back().get();
        heldIsGiven = heldIsGiven && held[k] == given[k];
    }
    if (!heldIsGiven)
    {
        scratch.heldByAddress.resize(n);
        for (size_t k = 0; k < n; ++k)
            scratch.heldByAddress[k] = {held[k], static_cast<std::uint32_t>(k)};
        std::sort(scratch.heldByAddress.begin(), scratch.heldByAddress.end(), PlacedLess());
    }
    const std::vector<PlacedItem>& heldOrder = heldIsGiven ? byAddress : scratch.heldByAddress;

    // The first of several with one registered object is the one the collection takes in; a set
    // holds a keyed entry once, so the later ones stay out of it.
    std::vector<ContentEntry*>& wanted = scratch.wanted;
    wanted.clear();
    std::vector<char>& skipped = scratch.skipped;
    skipped.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        if (i > 0 && heldOrder[i].first == heldOrder[i - 1].first)
        {
            const std::uint32_t k = heldOrder[i].second;
            skipped[k] = m_bSet && given[k]->hasPrimaryKey();
            continue;
        }
        wanted.push_back(heldOrder[i].first);
    }
    m_collection->putEntries(oldEntries, wanted, released);

    // Each item that stays takes the reference of an old item of the same entry, and what the
    // totals counted for it. The old items by address come from the last refill when they are
    // still what the list held.
    std::vector<PlacedItem>& oldByAddress = old.byAddress;
    bool known = oldByAddress.size() == old.items.size();
    for (size_t i = 0; known && i < oldByAddress.size(); ++i)
        known = oldByAddress[i].second < old.items.size() &&
                old.items[oldByAddress[i].second].entry.get() == oldByAddress[i].first;
    if (!known)
    {
        oldByAddress.resize(old.items.size());
        for (size_t i = 0; i < old.items.size(); ++i)
            oldByAddress[i] = {old.items[i].entry.get(), static_cast<std::uint32_t>(i)};
        std::sort(oldByAddress.begin(), oldByAddress.end(), PlacedLess());
    }
    std::vector<SmartPtr<ContentEntry>>& items = scratch.items;
    items.resize(n);
    std::vector<PendingItem>& counted = scratch.counted;
    counted.resize(n);
    // Walked in address order, the entries' memory mostly in order too: what the totals count of
    // each item is read here, not in position order below. The loop touches an entry when its
    // item is new (it takes a reference) or was not counted yet; those entries are asked for
    // ahead, the entry first and then, once its type is known, the track's counted fields.
    const bool oldCounted = !old.counted.empty();
    auto touches = [&](size_t at, size_t& cursor)
    {
        if (!oldCounted)
            return true;
        const ContentEntry* entry = byAddress[at].first;
        while (cursor < oldByAddress.size() && std::less<const ContentEntry*>()(oldByAddress[cursor].first, entry))
            ++cursor;
        return cursor == oldByAddress.size() || oldByAddress[cursor].first != entry;
    };
    size_t entryCursor = 0;
    size_t countCursor = 0;
    size_t next = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (i + kPrefetchEntry < n && touches(i + kPrefetchEntry, entryCursor))
            byAddress[i + kPrefetchEntry].first->prefetchForFill();
        if (i + kPrefetchCount < n && touches(i + kPrefetchCount, countCursor))
            if (const ContentEntry* ahead = byAddress[i + kPrefetchCount].first;
                ahead->getEntryType() == eContentEntryTypeTrack)
                static_cast<const ContentEntryTrack*>(ahead)->prefetchForCount();
        const PlacedItem& placed = byAddress[i];
        const std::uint32_t k = placed.second;
        if (skipped[k])
            continue;
        while (next < oldByAddress.size() && std::less<ContentEntry*>()(oldByAddress[next].first, placed.first))
            ++next;
        bool wasCounted = false;
        if (next < oldByAddress.size() && oldByAddress[next].first == placed.first)
        {
            const std::uint32_t from = oldByAddress[next++].second;
            items[k] = std::move(old.items[from].entry);
            if (oldCounted)
                counted[k] = old.counted[from], wasCounted = true;
        }
        else
            items[k] = SmartPtr<ContentEntry>(placed.first);
        if (!wasCounted)
            counted[k] = countItem(placed.first);
    }
    // The old arrays become the new ones: what did not stay is let go of at the end.
    std::vector<SmartPtr<ContentEntry>>& dropped = scratch.dropped;
    for (IndexInfo& info : old.items)
        if (info.entry)
            dropped.push_back(std::move(info.entry));
    old.items.clear();
    m_entries.swap(old.items);
    old.counted.clear();
    m_pending.swap(old.counted);

    m_entries.reserve(n);
    m_pending.reserve(n);
    std::vector<std::uint32_t>& positionOf = scratch.positionOf;
    positionOf.assign(n, kNone);
    for (size_t k = 0; k < n; ++k)
    {
        if (skipped[k])
            continue;
        int position = 0;
        appendItem(std::move(items[k]), position, &counted[k]);
        positionOf[k] = static_cast<std::uint32_t>(position);
    }
    const int count = static_cast<int>(m_entries.size());
    // Kept for the next refill: the new items by address.
    oldByAddress.clear();
    m_itemsByAddress.swap(oldByAddress);
    m_itemsByAddress.reserve(static_cast<size_t>(count));
    for (const PlacedItem& placed : byAddress)
        if (positionOf[placed.second] != kNone)
            m_itemsByAddress.emplace_back(placed.first, positionOf[placed.second]);
    if (count > 0)
        setDirty(eContentListDirtyStateEdited);
    // One pass over the entries' sinks for the whole fill. Each item is handed over as the list
    // holds it: the entries' sinks do not edit lists.
    SmartPtr<ContentList> self(this);
    if (count > 0)
        forEachSink(
            [&](ContentEntrySink* sink)
            {
                for (size_t i = 0; i < m_entries.size(); ++i)
                    sink->onEntryAddedToContentList(m_entries[i].entry, self);
            });
    if (count > 0)
        forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                        { sink->onListEntriesAdded(list, 0, count); });
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list) { sink->onListChunkOpEnd(list); });
    // The list's own references of the items that went; their collection's go after the lock.
    dropped.clear();
    return count;
}
