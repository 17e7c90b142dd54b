// The observer of one content list: the play cursor, the undo log, the track list, the browser.
#pragma once

#include "collection/ContentEntry.h"

#include <list>
#include <utility>
#include <vector>

class ContentList;

namespace QV::GP
{
class FileName;
} // namespace QV::GP

// The directions of a sort column.
enum eListSortDirection : std::int32_t
{
    eListSortAscending = 0,
    eListSortDescending = 1,
};
using ContentListSortOrder = std::list<std::pair<unsigned int, eListSortDirection>>;

// Called while the list's edit holds the model lock (except around clear), on the editing
// thread; a sink may read or edit the same list from within the call. Each operation does
// nothing unless overridden.
class ContentListSink
{
public:
    virtual void onListEntryAdded(const SmartPtr<ContentList>& list, int index, SmartPtr<ContentEntry>& entry)
    {
    }
    // count items added at first, first + 1, ... in one fill; by default each as onListEntryAdded.
    virtual void onListEntriesAdded(const SmartPtr<ContentList>& list, int first, int count);
    virtual void onListEntryRemoved(const SmartPtr<ContentList>& list, int index,
                                    SmartPtr<ContentEntry>& entry)
    {
    }
    virtual void onListEntryMoved(const SmartPtr<ContentList>& list, int from, int to,
                                  SmartPtr<ContentEntry>& entry)
    {
    }
    virtual void onListEntryChanged(const SmartPtr<ContentList>& list, SmartPtr<ContentEntry>& entry) {}
    virtual void onPreListClear(const SmartPtr<ContentList>& list) {}
    virtual void onListCleared(const SmartPtr<ContentList>& list) {}
    virtual void onListSelect(const SmartPtr<ContentList>& list, int index, bool selected) {}
    // A sink sets abort to stop the folder import.
    virtual void onProgress(const QV::GP::FileName& file, bool& abort) {}
    virtual void onListSort(const SmartPtr<ContentList>& list, const ContentListSortOrder& order) {}
    virtual void onListChunkOpStart(const SmartPtr<ContentList>& list) {}
    virtual void onListChunkOpEnd(const SmartPtr<ContentList>& list) {}
    // A reordering (a sort, or its undo) is a chunk operation that only moves items: by default
    // each is onListChunkOpStart and onListChunkOpEnd. The end tells the new order, order[to]
    // being the item's position before, and the sort order the list had before.
    virtual void onListReorderStart(const SmartPtr<ContentList>& list) { onListChunkOpStart(list); }
    virtual void onListReorderEnd(const SmartPtr<ContentList>& list, const std::vector<int>& order,
                                  const ContentListSortOrder& previousSortOrder)
    {
        onListChunkOpEnd(list);
    }

protected:
    ~ContentListSink() = default;
};
