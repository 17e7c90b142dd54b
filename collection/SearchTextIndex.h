// The folded texts of a collection's tracks copied one after another into one block, so that a
// search reads them in one sweep instead of visiting every track's own memory: a walk over
// 100,000 tracks otherwise waits on the memory of each. A collection brings its copy up to date
// before a search when its tracks or any copied text changed (TrackSearchText::generation):
// after a few edits by copying the edited tracks' texts alone, else by copying all again. Only
// the collection writes it, and only while no search reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ContentEntryTrack;
class TrackSearchText;

class SearchTextIndex
{
public:
    // The texts of the tracks in order; a null track has none. generation is the texts'
    // generation read before the copy began. Filling again keeps the memory of the last fill:
    // fresh memory costs a page fault per page, more than the copy itself.
    void fill(const std::vector<const ContentEntryTrack*>& tracks, std::uint64_t generation);
    // Brings the copy to generation (read before the call, as for fill) by copying again the
    // texts that changed since the copy's own generation, for the same tracks in the same
    // order. False when it cannot tell which changed or when so many did that copying all
    // costs less: the caller then fills the copy again, which it must before a search reads it.
    bool update(std::uint64_t generation);

    std::uint64_t getGeneration() const { return m_generation; }
    size_t size() const { return m_spans.size(); }
    // The copied fields of the track at that index (TrackSearchText::appendTo) and their marks.
    std::string_view text(size_t index) const
    {
        return {m_text.data() + m_spans[index].start, m_spans[index].length};
    }
    std::uint16_t unheld(size_t index) const { return m_spans[index].unheld; }
    // As TrackSearchText::contains, for the track at that index.
    int contains(size_t index, int slot, std::string_view folded) const;
    // As contains over every field, for the tracks from first up to last, into answers[index -
    // first]: one scan over each run of tracks whose texts lie one after another, instead of a
    // call for each track.
    void containsAnywhere(size_t first, size_t last, std::string_view folded, std::int8_t* answers) const;

private:
    // Where a track's texts lie in m_text. An edit that does not fit in place moves the track's
    // texts to the end of the block and leaves its old bytes unused.
    struct Span
    {
        size_t start;
        std::uint32_t length;
        std::uint16_t unheld;
    };

    // Copies the track's texts again into its span or to the end; false when the track now
    // reads another track's texts (forwarding changed) or the unused bytes grow too many.
    bool copyAgain(size_t index, const TrackSearchText* source);

    std::string m_text;
    std::vector<Span> m_spans;
    std::vector<const ContentEntryTrack*> m_tracks;
    // The text object each track's copy was read from (a forwarding entry reads another
    // track's), with the track's index, sorted: where a changed text goes.
    std::vector<std::pair<const TrackSearchText*, std::uint32_t>> m_sources;
    // Bytes of m_text that no span covers any more.
    size_t m_unused = 0;
    std::string m_scratch;
    std::vector<const TrackSearchText*> m_changed;
    std::uint64_t m_generation = 0;
};
