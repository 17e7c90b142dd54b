// The undo log of one content list: it listens to the list, turns every insertion, removal and
// move into a record, and groups the records into operations, one per user action, of which it
// keeps the last few.
#pragma once

#include "collection/ContentListChangeLogEntry.h"
#include "collection/ContentListSink.h"

#include <deque>
#include <memory>

// Has no lock of its own: driven from the main thread, while the notifications arrive on the
// thread that edits the attached list.
class ContentListChangeLog : public ContentListSink
{
public:
    ContentListChangeLog();
    virtual ~ContentListChangeLog();
    ContentListChangeLog(const ContentListChangeLog&) = delete;
    ContentListChangeLog& operator=(const ContentListChangeLog&) = delete;

    // Moves the log to another list (or detaches it with null) and empties it, so that undo never
    // crosses from one list to another.
    bool attach(const SmartPtr<ContentList>& list);
    // Empties the log and sets how many operations it keeps.
    bool setUndoBufferSize(int size);
    // Closes the records gathered since the last call into one operation; false when there were
    // none.
    bool onOperationCompleted();
    bool canUndo() const { return m_undoCount > 0; }
    bool canRedo() const { return m_undoCount < static_cast<int>(m_operations.size()); }
    bool undo();
    bool redo();
    // Takes ownership; any redoable operations are dropped first.
    void pushEntry(ContentListChangeLogEntry* entry);

    const SmartPtr<ContentList>& getContentList() const { return m_contentList; }

    void onListEntryAdded(const SmartPtr<ContentList>& list, int index,
                          SmartPtr<ContentEntry>& entry) override;
    void onListEntryRemoved(const SmartPtr<ContentList>& list, int index,
                            SmartPtr<ContentEntry>& entry) override;
    void onListEntryMoved(const SmartPtr<ContentList>& list, int from, int to,
                          SmartPtr<ContentEntry>& entry) override;
    void onPreListClear(const SmartPtr<ContentList>& list) override;
    void onListChunkOpStart(const SmartPtr<ContentList>& list) override;
    void onListChunkOpEnd(const SmartPtr<ContentList>& list) override;
    void onListReorderStart(const SmartPtr<ContentList>& list) override;
    void onListReorderEnd(const SmartPtr<ContentList>& list, const std::vector<int>& order,
                          const ContentListSortOrder& previousSortOrder) override;

private:
    void deleteRecordsFromBack(int count);
    void deleteRecordsFromFront(int count);

    int m_undoBufferSize = 10;
    int m_undoCount = 0;
    int m_pendingCount = 0;
    int m_suspend = 0;
    int m_chunkDepth = 0;
    SmartPtr<ContentList> m_contentList;
    std::deque<std::unique_ptr<ContentListChangeLogEntry>> m_records;
    // Per operation, oldest first, the number of its records; an operation's records follow those
    // of the operations before it in m_records.
    std::deque<int> m_operations;
};
