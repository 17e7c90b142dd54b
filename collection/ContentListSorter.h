// The comparison of one sort run over a content list: whether one position sorts before
// another under a whole sort order, each key's column followed by its tie-break chain.
#pragma once

#include "collection/ContentList.h"
#include "kgl/src/Value_KGL.h"

#include <memory>
#include <optional>
#include <vector>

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

    // Takes the list's tracks as they stand; the caller holds the list's model lock for the
    // whole run. Copies share what they have read.
    Sorter(ContentList& list, const ContentListSortOrder& order);

    // A strict weak order: tracks by the keys, ties broken by position, so only a status key
    // can leave two tracks equal. Entries that are not tracks come after every track, in their
    // previous order, whatever the direction.
    bool operator()(const int& first, const int& second) const;
    int compareOneEntry(const ContentListItem& first, const ContentListItem& second, int column) const;
    int compareEntry(const ContentListItem& first, const ContentListItem& second, int column) const;

private:
    struct Run
    {
        ContentList* list = nullptr;
        ContentListSortOrder order;
        std::vector<SmartPtr<ContentEntryTrack>> tracks;
        // Cell values read so far, per column and position: a text column is formatted once
        // per item rather than once per comparison.
        std::vector<std::vector<std::optional<QV::KGL::AlphaNumericalValue>>> values;
    };

    const QV::KGL::AlphaNumericalValue& getValue(const ContentListItem& item, int column,
                                                 QV::KGL::AlphaNumericalValue& scratch) const;

    std::shared_ptr<Run> m_run;
};
