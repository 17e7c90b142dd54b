#include "collection/SearchTextIndex.h"

#include "collection/ContentEntryTrack.h"
#include "collection/TrackSearchText.h"

#include <algorithm>
#include <cstring>

namespace
{

// A track keeps a little over a hundred bytes of folded text on average.
constexpr size_t kBytesPerTrack = 160;
// Room kept after a fill for edited texts that outgrow their place, as a share of the block.
constexpr size_t kRoomShare = 16;
// Beyond this share of the block unused, or this share of the tracks changed, copying every
// text again costs less than what it saves.
constexpr size_t kUnusedShare = 4;
constexpr size_t kChangedShare = 8;

} // namespace

void SearchTextIndex::fill(const std::vector<const ContentEntryTrack*>& tracks, std::uint64_t generation)
{
    m_generation = generation;
    m_unused = 0;
    m_text.clear();
    m_spans.clear();
    m_sources.clear();
    m_tracks.assign(tracks.begin(), tracks.end());
    m_text.reserve(tracks.size() * kBytesPerTrack);
    m_spans.reserve(tracks.size());
    m_sources.reserve(tracks.size());
    bool sorted = true;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const size_t start = m_text.size();
        std::uint16_t unheld = 0;
        if (tracks[i] != nullptr)
        {
            const TrackSearchText* source = nullptr;
            unheld = tracks[i]->copySearchText(m_text, source);
            // The collection's order is by address, so the sources mostly come sorted already.
            sorted = sorted && (m_sources.empty() || m_sources.back().first < source);
            m_sources.emplace_back(source, static_cast<std::uint32_t>(i));
        }
        m_spans.push_back({start, static_cast<std::uint32_t>(m_text.size() - start), unheld});
    }
    if (!sorted)
        std::sort(m_sources.begin(), m_sources.end());
    if (m_text.capacity() < m_text.size() + m_text.size() / kRoomShare)
        m_text.reserve(m_text.size() + m_text.size() / kRoomShare);
}

bool SearchTextIndex::update(std::uint64_t generation)
{
    if (generation == m_generation)
        return true;
    m_changed.clear();
    if (!TrackSearchText::changesSince(m_generation, generation, m_changed) ||
        m_changed.size() > m_spans.size() / kChangedShare + 64)
        return false;
    std::sort(m_changed.begin(), m_changed.end());
    m_changed.erase(std::unique(m_changed.begin(), m_changed.end()), m_changed.end());
    for (const TrackSearchText* source : m_changed)
    {
        auto at =
            std::lower_bound(m_sources.begin(), m_sources.end(), std::make_pair(source, std::uint32_t(0)));
        for (; at != m_sources.end() && at->first == source; ++at)
            if (!copyAgain(at->second, source))
                return false;
    }
    m_generation = generation;
    return true;
}

bool SearchTextIndex::copyAgain(size_t index, const TrackSearchText* source)
{
    std::string& folded = m_scratch;
    folded.clear();
    const TrackSearchText* from = nullptr;
    const std::uint16_t unheld = m_tracks[index]->copySearchText(folded, from);
    if (from != source)
        return false;
    Span& span = m_spans[index];
    if (folded.size() <= span.length)
    {
        std::memcpy(m_text.data() + span.start, folded.data(), folded.size());
        m_unused += span.length - folded.size();
    }
    else
    {
        m_unused += span.length;
        if (m_unused > m_text.size() / kUnusedShare)
            return false;
        span.start = m_text.size();
        m_text.append(folded);
    }
    span.length = static_cast<std::uint32_t>(folded.size());
    span.unheld = unheld;
    return true;
}

int SearchTextIndex::contains(size_t index, int slot, std::string_view folded) const
{
    const Span& span = m_spans[index];
    return TrackSearchText::contains(m_text.data() + span.start, span.length, span.unheld, slot, folded);
}

void SearchTextIndex::containsAnywhere(size_t first, size_t last, std::string_view folded,
                                       std::int8_t* answers) const
{
    const char* const text = m_text.data();
    for (size_t i = first; i < last; ++i)
        answers[i - first] = m_spans[i].unheld != 0 ? -1 : 0;
    size_t run = first;
    while (run < last)
    {
        // The run: tracks whose texts follow one another without a gap. Every track's fields
        // end with a zero byte, which no word holds, so a match never spans two tracks.
        size_t end = run + 1;
        while (end < last && m_spans[end].start == m_spans[end - 1].start + m_spans[end - 1].length)
            ++end;
        size_t i = run;
        const char* from = text + m_spans[run].start;
        const char* const stop = text + m_spans[end - 1].start + m_spans[end - 1].length;
        while (const char* at = TrackSearchText::find(from, static_cast<size_t>(stop - from), folded))
        {
            const auto offset = static_cast<size_t>(at - text);
            while (m_spans[i].start + m_spans[i].length <= offset)
                ++i;
            if (answers[i - first] == 0)
                answers[i - first] = 1;
            // The rest of this track's texts cannot change its answer.
            from = text + m_spans[i].start + m_spans[i].length;
        }
        run = end;
    }
}
