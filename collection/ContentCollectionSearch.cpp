// Running a search expression over a collection and over a list.
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/HelperThreads.h"
#include "collection/SearchExpression.h"
#include "collection/SearchPattern.h"
#include "collection/SearchTextIndex.h"
#include "collection/TrackSearchText.h"
#include "foundation/ReadWriteLock.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

namespace
{

// How many entries ahead a search asks for a track's memory, and for an entry a match refers to.
constexpr size_t kPrefetchTrack = 16;
constexpr size_t kPrefetchMatch = 32;
// A comparison that no scan of a slice answers.
constexpr size_t kNotScanned = ~size_t(0);
// Entries a search thread takes at a time, and the collection size from which a search runs on
// more than one thread.
constexpr size_t kSearchSlice = 4096;
constexpr size_t kParallelSearch = 16384;
// Below one match in this many items a list finds the positions of its matches in its index map.
constexpr size_t kLookUpShare = 64;

} // namespace

int ContentCollection::search(const SearchExpression& expression, std::set<SmartPtr<ContentEntry>>& found)
{
    // Shared: nobody adds or removes entries meanwhile, and a caller that already holds the lock
    // (the list search) may enter it again.
    ReadWriteLockScope lock(registryLock(), ReadWriteLock::eRead);
    if (expression.isEmpty())
    {
        found = m_entries;
        return static_cast<int>(found.size());
    }
    // The set holds a reference on every entry for as long as the lock is held.
    std::vector<ContentEntry*> matches;
    findMatches(expression, matches);
    // The matches come in the set's order, so each goes in at the end of an empty result set at
    // once; the reference each takes writes to its entry, asked for ahead as well.
    for (size_t i = 0; i < matches.size(); ++i)
    {
        if (i + kPrefetchMatch < matches.size())
            __builtin_prefetch(matches[i + kPrefetchMatch], 1);
        found.emplace_hint(found.end(), matches[i]);
    }
    return static_cast<int>(matches.size());
}

void ContentCollection::findMatches(const SearchExpression& expression, std::vector<ContentEntry*>& matches)
{
    ReadWriteLockScope lock(registryLock(), ReadWriteLock::eRead);
    matches.clear();
    if (expression.isEmpty())
    {
        for (const SmartPtr<ContentEntry>& entry : m_entries)
            matches.push_back(entry.get());
        return;
    }
    const SearchPattern pattern(expression);
    const std::vector<SearchEntry>& order = getSearchOrder();
    const bool numbers = pattern.readsNumbers();
    // A large collection is searched in slices on a few threads, each slice's matches kept
    // apart and joined in the set's order afterwards. Matching only reads, under each
    // track's own lock, and the registry lock this thread holds keeps every entry alive.
    std::vector<std::vector<ContentEntry*>> slices((order.size() + kSearchSlice - 1) / kSearchSlice);
    // The texts are read from one block, and the tracks themselves only for what it cannot
    // answer. The block is given back under the lock it was handed out under, so that the next
    // search that finds nobody else reading it may write to it.
    std::shared_ptr<const SearchTextIndex> index = pattern.readsFolded() ? getSearchIndex(order) : nullptr;
    struct GiveBack
    {
        std::mutex& lock;
        std::shared_ptr<const SearchTextIndex>& index;
        ~GiveBack()
        {
            std::lock_guard guard(lock);
            index.reset();
        }
    } giveBack{m_searchOrderLock, index};
    if (!index)
    {
        helperthreads::forEachBatch(
            order.size(), kParallelSearch, kSearchSlice,
            [&](size_t first, size_t last)
            {
                std::vector<ContentEntry*>& sliceMatches = slices[first / kSearchSlice];
                for (size_t i = first; i < last; ++i)
                {
                    // The tracks lie apart in memory: without asking ahead, the walk waits on each.
                    if (i + kPrefetchTrack < last && order[i + kPrefetchTrack].m_track)
                        order[i + kPrefetchTrack].m_track->prefetchForSearch(false, numbers);
                    const SearchEntry& item = order[i];
                    if (item.m_track ? item.m_track->matchPattern(pattern)
                                     : item.m_entry->matchRegularExpression(expression))
                        sliceMatches.push_back(item.m_entry);
                }
            });
    }
    else
    {
        // A word over every field is answered for a whole slice by one scan of its texts.
        const std::vector<SearchPattern::Comparison>& comparisons = pattern.getComparisons();
        std::vector<size_t> scanned(comparisons.size(), kNotScanned);
        size_t scans = 0;
        for (size_t c = 0; c < comparisons.size(); ++c)
            if (comparisons[c].m_byFolded && comparisons[c].m_slot == TrackSearchText::eSlotAll)
                scanned[c] = scans++;
        helperthreads::forEachBatch(
            order.size(), kParallelSearch, kSearchSlice,
            [&](size_t first, size_t last)
            {
                const size_t count = last - first;
                std::vector<std::int8_t> answers(scans * count);
                for (size_t c = 0; c < comparisons.size(); ++c)
                    if (scanned[c] != kNotScanned)
                        index->containsAnywhere(first, last, comparisons[c].m_folded,
                                                answers.data() + scanned[c] * count);
                // The track whose own fields answer what the copy cannot; while null, such a
                // comparison leaves the entry open.
                const ContentEntryTrack* track = nullptr;
                bool open = false;
                size_t at = 0;
                auto match = [&](const SearchPattern::Comparison& comparison)
                {
                    if (comparison.m_byFolded)
                    {
                        const auto c = static_cast<size_t>(&comparison - comparisons.data());
                        const int found = scanned[c] != kNotScanned
                                              ? answers[scanned[c] * count + at - first]
                                              : index->contains(at, comparison.m_slot, comparison.m_folded);
                        // "<>" over every field asks that no field contains the word.
                        if (found >= 0)
                            return (found == 1) ==
                                   (comparison.m_expression->m_operator == SearchExpression::eOperatorEqual);
                    }
                    if (track == nullptr)
                    {
                        open = true;
                        return false;
                    }
                    return track->matchSingleExpression(*comparison.m_expression);
                };
                // First every entry from the copied texts alone; a comparison the copy cannot
                // answer, or an entry that is no track, leaves it open.
                std::vector<std::uint8_t> matched(count);
                std::vector<size_t> openEntries;
                for (size_t i = first; i < last; ++i)
                {
                    at = i;
                    open = order[i].m_track == nullptr;
                    const bool result = !open && pattern.evaluate(match);
                    if (open)
                        openEntries.push_back(i);
                    else
                        matched[i - first] = result;
                }
                // Then the open ones from their own fields: only those tracks are visited, each
                // asked for some entries ahead, since the tracks lie apart in memory.
                for (size_t k = 0; k < openEntries.size(); ++k)
                {
                    if (k + kPrefetchTrack < openEntries.size() && order[openEntries[k + kPrefetchTrack]].m_track)
                        order[openEntries[k + kPrefetchTrack]].m_track->prefetchForSearch(false, numbers);
                    const SearchEntry& item = order[openEntries[k]];
                    at = openEntries[k];
                    track = item.m_track;
                    matched[at - first] =
                        track ? pattern.evaluate(match) : item.m_entry->matchRegularExpression(expression);
                }
                std::vector<ContentEntry*>& sliceMatches = slices[first / kSearchSlice];
                for (size_t i = first; i < last; ++i)
                    if (matched[i - first])
                        sliceMatches.push_back(order[i].m_entry);
            });
    }
    size_t total = 0;
    for (const std::vector<ContentEntry*>& slice : slices)
        total += slice.size();
    matches.reserve(total);
    for (const std::vector<ContentEntry*>& slice : slices)
        matches.insert(matches.end(), slice.begin(), slice.end());
}

const std::vector<ContentCollection::SearchEntry>& ContentCollection::getSearchOrder()
{
    std::lock_guard lock(m_searchOrderLock);
    if (m_searchOrderStale.exchange(false))
    {
        // Filled again for the new order by the next search that reads texts, in its memory.
        if (m_searchIndex && m_searchIndex.use_count() == 1)
            m_searchIndex->fill({}, 0);
        else
            m_searchIndex.reset();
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

std::shared_ptr<const SearchTextIndex> ContentCollection::getSearchIndex(const std::vector<SearchEntry>& order)
{
    std::lock_guard lock(m_searchOrderLock);
    const std::uint64_t generation = TrackSearchText::generation();
    if (m_searchIndex && m_searchIndex->size() == order.size() && m_searchIndex->getGeneration() == generation)
        return m_searchIndex;
    // Copies are handed out and given back under this lock only: one held by nobody else is
    // brought up to date in place, one a running search still reads is left to it.
    const bool current = m_searchIndex && m_searchIndex->size() == order.size();
    if (current && m_searchIndex.use_count() > 1)
        m_searchIndex = std::make_shared<SearchTextIndex>(*m_searchIndex);
    if (current && m_searchIndex->update(generation))
        return m_searchIndex;
    std::vector<const ContentEntryTrack*> tracks;
    tracks.reserve(order.size());
    for (const SearchEntry& entry : order)
        tracks.push_back(entry.m_track);
    if (!m_searchIndex || m_searchIndex.use_count() > 1)
        m_searchIndex = std::make_shared<SearchTextIndex>();
    m_searchIndex->fill(tracks, generation);
    return m_searchIndex;
}

int ContentList::search(const SearchExpression& expression, std::vector<int>& positions) const
{
    positions.clear();
    ModelLock lock(this, false);
    if (!m_collection)
        return 0;
    std::vector<ContentEntry*> matches;
    m_collection->findMatches(expression, matches);
    if (matches.size() * kLookUpShare < m_entries.size())
    {
        // A few matches: their positions from the index map.
        indexPending();
        for (ContentEntry* entry : matches)
        {
            auto index = m_indexMap.find(SmartPtr<ContentEntry>(entry));
            if (index != m_indexMap.end())
                positions.insert(positions.end(), index->second.positions.begin(), index->second.positions.end());
        }
        std::sort(positions.begin(), positions.end());
    }
    else
    {
        // Many: one walk over the items in position order, each looked up among the matches,
        // costs less than a walk down the map's nodes for each match. The matches come in the
        // collection's order, which is by address; a list in that order (the collection list
        // as it is filled) finds each item at or just before the next match, without a search.
        const std::less<const ContentEntry*> less;
        if (!std::is_sorted(matches.begin(), matches.end(), less))
            std::sort(matches.begin(), matches.end(), less);
        positions.reserve(std::min(matches.size(), m_entries.size()));
        const size_t count = matches.size();
        size_t next = 0;
        for (size_t i = 0; i < m_entries.size(); ++i)
        {
            const ContentEntry* entry = m_entries[i].entry.get();
            if (next < count && matches[next] == entry)
            {
                positions.push_back(static_cast<int>(i));
                ++next;
                continue;
            }
            // Between the last match and the next: no match.
            if ((next == count || less(entry, matches[next])) && (next == 0 || less(matches[next - 1], entry)))
                continue;
            const auto at = std::lower_bound(matches.begin(), matches.end(), entry, less);
            next = static_cast<size_t>(at - matches.begin());
            if (at != matches.end() && *at == entry)
            {
                positions.push_back(static_cast<int>(i));
                ++next;
            }
        }
    }
    return static_cast<int>(positions.size());
}
