// The folded texts of a collection's tracks copied one after another into one block, so that a
// search reads them in one sweep instead of visiting every track's own memory: a walk over
// 100,000 tracks otherwise waits on the memory of each. Immutable once made; a collection makes
// a new one when its tracks or any copied text changed (TrackSearchText::generation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ContentEntryTrack;

class SearchTextIndex
{
public:
    // The texts of the tracks in order; a null track has none. generation is the texts'
    // generation read before the copy began. Filling again keeps the memory of the last fill:
    // fresh memory costs a page fault per page, more than the copy itself.
    void fill(const std::vector<const ContentEntryTrack*>& tracks, std::uint64_t generation);

    std::uint64_t getGeneration() const { return m_generation; }
    size_t size() const { return m_unheld.size(); }
    // As TrackSearchText::contains, for the track at that index.
    int contains(size_t index, int slot, std::string_view folded) const;

private:
    std::string m_text;
    // Where each track's texts begin; one more for the end of the last.
    std::vector<size_t> m_starts;
    std::vector<std::uint16_t> m_unheld;
    std::uint64_t m_generation = 0;
};
