// Running a search expression over a collection and over a list.
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/HelperThreads.h"
#include "collection/SearchExpression.h"
#include "collection/SearchPattern.h"
#include "foundation/ReadWriteLock.h"

namespace
{

// How many entries ahead a search asks for a track's memory, and for its folded texts.
constexpr size_t kPrefetchTrack = 16;
constexpr size_t kPrefetchText = 8;
constexpr size_t kPrefetchMatch = 8;
// Entries a search thread takes at a time, and the collection size from which a search runs on
// more than one thread.
constexpr size_t kSearchSlice = 4096;
constexpr size_t kParallelSearch = 16384;

} // namespace

int ContentCollection::search(const SearchExpression& expression, std::set<SmartPtr<ContentEntry>>& found)
{
    // Shared: nobody adds or removes entries meanwhile, and a caller that already holds the lock
    // (the list search) may enter it again.
    ReadWriteLock& lock = registryLock();
    lock.enterCriticalSection(ReadWriteLock::eRead);
    int count = 0;
    if (expression.isEmpty())
    {
        found = m_entries;
        count = static_cast<int>(found.size());
    }
    else
    {
        // The set holds a reference on every entry for as long as the lock is held.
        const SearchPattern pattern(expression);
        const std::vector<SearchEntry>& order = getSearchOrder();
        const bool texts = pattern.readsFolded();
        const bool numbers = pattern.readsNumbers();
        // A large collection is searched in slices on a few threads, each slice's matches kept
        // apart and joined in the set's order afterwards. Matching only reads, under each
        // track's own lock, and the registry lock this thread holds keeps every entry alive.
        std::vector<std::vector<ContentEntry*>> slices((order.size() + kSearchSlice - 1) / kSearchSlice);
        helperthreads::forEachBatch(
            order.size(), kParallelSearch, kSearchSlice,
            [&](size_t first, size_t last)
            {
                std::vector<ContentEntry*>& sliceMatches = slices[first / kSearchSlice];
                for (size_t i = first; i < last; ++i)
                {
                    // The tracks lie apart in memory: without asking ahead, the walk waits on
                    // each. The folded texts are asked for once their track's words have arrived.
                    if (i + kPrefetchTrack < last && order[i + kPrefetchTrack].m_track)
                        order[i + kPrefetchTrack].m_track->prefetchForSearch(texts, numbers);
                    if (texts && i + kPrefetchText < last && order[i + kPrefetchText].m_track)
                        order[i + kPrefetchText].m_track->prefetchSearchText();
                    const SearchEntry& item = order[i];
                    const bool matched = item.m_track ? item.m_track->matchPattern(pattern)
                                                      : item.m_entry->matchRegularExpression(expression);
                    if (matched)
                        sliceMatches.push_back(item.m_entry);
                }
            });
        std::vector<ContentEntry*> matches;
        for (const std::vector<ContentEntry*>& slice : slices)
            matches.insert(matches.end(), slice.begin(), slice.end());
        // The matches come in the set's order, so each goes in at the end of an empty result set
        // at once; the reference each takes writes to its entry, asked for ahead as well.
        for (size_t i = 0; i < matches.size(); ++i)
        {
            if (i + kPrefetchMatch < matches.size())
                __builtin_prefetch(matches[i + kPrefetchMatch]);
            found.emplace_hint(found.end(), matches[i]);
        }
        count = static_cast<int>(matches.size());
    }
    lock.leaveCriticalSection(ReadWriteLock::eRead);
    return count;
}

const std::vector<ContentCollection::SearchEntry>& ContentCollection::getSearchOrder()
{
    std::lock_guard lock(m_searchOrderLock);
    if (m_searchOrderStale.exchange(false))
    {
        m_searchOrder.clear();
        m_searchOrder.reserve(m_entries.size());
        for (const SmartPtr<ContentEntry>& entry : m_entries)
        {
            ContentEntry* raw = entry.get();
            m_searchOrder.push_back({raw, raw->getEntryType() == eContentEntryTypeTrack
                                              ? static_cast<ContentEntryTrack*>(raw)
                                              : nullptr});
        }
    }
    return m_searchOrder;
}

int ContentList::search(const SearchExpression& expression, std::set<int>& positions) const
{
    positions.clear();
    ModelLock lock(this, false);
    if (!m_collection)
        return 0;
    std::set<SmartPtr<ContentEntry>> found;
    m_collection->search(expression, found);
    for (const SmartPtr<ContentEntry>& entry : found)
    {
        auto index = m_indexMap.find(entry);
        if (index != m_indexMap.end())
            positions.insert(index->second.positions.begin(), index->second.positions.end());
    }
    return static_cast<int>(positions.size());
}
