// The comparison of one sort run over a content list: whether one position sorts before
// another under a whole sort order, each key's column followed by its tie-break chain.
#pragma once

#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "kgl/src/Value_KGL.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The track field a text column shows as it stands; false for the other columns.
bool textFieldOfColumn(int column, ContentEntryTrack::ETextField& field);
// Appends the text's narrow (UTF-8) copy as a C string reads it, up to a zero character.
void appendNarrow(const String& text, std::string& out);

class Sorter
{
public:
    // The results of compareOneEntry and compareEntry.
    enum EResult : int
    {
        eBefore = 0,
        eEqual = 1,
        eAfter = 2,
    };

    // Takes the list's tracks as they stand (its items, which the list hands over); the caller
    // holds the list's model lock for the whole run, so the tracks stay. Copies share what they
    // have read.
    Sorter(ContentList& list, const std::vector<ContentList::IndexInfo>& items, const ContentListSortOrder& order);
    // The same, reading the items through the list.
    Sorter(ContentList& list, const ContentListSortOrder& order);

    // A strict weak order: tracks by the keys, ties broken by position, so only a status key
    // can leave two tracks equal. Entries that are not tracks come after every track, in their
    // previous order, whatever the direction.
    bool operator()(const int& first, const int& second) const;
    // Two positions that both hold tracks, by one column alone, and by the column with its
    // tie-break chain and then the positions.
    int compareOneEntry(int first, int second, int column) const;
    int compareEntry(int first, int second, int column) const;
    // A stable sort of the positions in this order: the same result as std::stable_sort with
    // this comparison. When the first key is a text column, each text is read once into a key
    // whose bytes compare as the texts do, and most comparisons read those keys alone, in one
    // block, instead of the cells' own strings spread over the memory.
    void sort(std::vector<int>& positions) const;

private:
    struct Run
    {
        ContentList* list = nullptr;
        ContentListSortOrder order;
        std::vector<ContentEntryTrack*> tracks;
        // Cell values read so far, per column and position: a text column is formatted once
        // per item rather than once per comparison.
        std::vector<std::vector<std::optional<QV::KGL::AlphaNumericalValue>>> values;
    };

    // The comparisons read the tracks through plain references: taking a reference count per
    // comparison would write to every track's memory millions of times in a big list.
    ContentEntryTrack& track(int position) const { return *m_run->tracks[size_t(position)]; }
    const QV::KGL::AlphaNumericalValue& getValue(int position, int column) const;

    std::shared_ptr<Run> m_run;
};
