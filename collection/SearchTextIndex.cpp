#include "collection/SearchTextIndex.h"

#include "collection/ContentEntryTrack.h"
#include "collection/TrackSearchText.h"

namespace
{

// A track keeps a little over a hundred bytes of folded text on average.
constexpr size_t kBytesPerTrack = 160;

} // namespace

void SearchTextIndex::fill(const std::vector<const ContentEntryTrack*>& tracks, std::uint64_t generation)
{
    m_generation = generation;
    m_text.clear();
    m_starts.clear();
    m_unheld.clear();
    m_text.reserve(tracks.size() * kBytesPerTrack);
    m_starts.reserve(tracks.size() + 1);
    m_unheld.reserve(tracks.size());
    for (const ContentEntryTrack* track : tracks)
    {
        m_starts.push_back(m_text.size());
        m_unheld.push_back(track != nullptr ? track->copySearchText(m_text) : std::uint16_t(0));
    }
    m_starts.push_back(m_text.size());
}

int SearchTextIndex::contains(size_t index, int slot, std::string_view folded) const
{
    const size_t start = m_starts[index];
    return TrackSearchText::contains(m_text.data() + start, m_starts[index + 1] - start, m_unheld[index], slot,
                                     folded);
}
