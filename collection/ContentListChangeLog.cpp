#include "collection/ContentListChangeLog.h"

#include "collection/ContentList.h"

ContentListChangeLog::ContentListChangeLog()
{
    setUndoBufferSize(10);
}

ContentListChangeLog::~ContentListChangeLog()
{
    attach(nullptr);
}

bool ContentListChangeLog::attach(const SmartPtr<ContentList>& list)
{
    if (m_contentList)
        m_contentList->removeCallbackSink(this);
    if (list)
        list->addCallbackSink(this);
    m_contentList = list;
    setUndoBufferSize(m_undoBufferSize);
    return true;
}

bool ContentListChangeLog::setUndoBufferSize(int size)
{
    m_records.clear();
    m_operations.clear();
    m_undoCount = m_pendingCount = m_suspend = m_chunkDepth = 0;
    m_undoBufferSize = size;
    return true;
}

void ContentListChangeLog::deleteRecordsFromBack(int count)
{
    for (; count > 0 && !m_records.empty(); --count)
        m_records.pop_back();
}

void ContentListChangeLog::deleteRecordsFromFront(int count)
{
    for (; count > 0 && !m_records.empty(); --count)
        m_records.pop_front();
}

void ContentListChangeLog::pushEntry(ContentListChangeLogEntry* entry)
{
    std::unique_ptr<ContentListChangeLogEntry> record(entry);
    while (static_cast<int>(m_operations.size()) > m_undoCount)
    {
        deleteRecordsFromBack(m_operations.back());
        m_operations.pop_back();
    }
    ++m_pendingCount;
    m_records.push_back(std::move(record));
}

bool ContentListChangeLog::onOperationCompleted()
{
    if (m_pendingCount == 0)
        return false;
    m_operations.push_back(m_pendingCount);
    m_pendingCount = 0;
    if (static_cast<int>(m_operations.size()) > m_undoBufferSize)
    {
        deleteRecordsFromFront(m_operations.front());
        m_operations.pop_front();
    }
    else
        ++m_undoCount;
    return true;
}

bool ContentListChangeLog::undo()
{
    // Records still open (say, tracks the play history added to the shown list) lie after the
    // last closed operation; taking back an older operation under them would use indexes that no
    // longer fit, so they are closed into an operation of their own and taken back first.
    onOperationCompleted();
    if (m_undoCount < 1)
        return false;
    ++m_suspend;
    // The records of the operations after this one are those of the undone operations.
    int end = static_cast<int>(m_records.size());
    for (int k = static_cast<int>(m_operations.size()) - 1; k >= m_undoCount; --k)
        end -= m_operations[k];
    const int begin = end - m_operations[m_undoCount - 1];
    for (int i = end - 1; i >= begin; --i)
        m_records[i]->undo(m_contentList);
    --m_undoCount;
    --m_suspend;
    return true;
}

bool ContentListChangeLog::redo()
{
    if (m_undoCount >= static_cast<int>(m_operations.size()))
        return false;
    ++m_suspend;
    int begin = 0;
    for (int k = 0; k < m_undoCount; ++k)
        begin += m_operations[k];
    const int end = begin + m_operations[m_undoCount];
    for (int i = begin; i < end; ++i)
        m_records[i]->redo(m_contentList);
    ++m_undoCount;
    --m_suspend;
    return true;
}

void ContentListChangeLog::onListEntryAdded(const SmartPtr<ContentList>&, int index,
                                            SmartPtr<ContentEntry>& entry)
{
    if (m_suspend == 0)
        pushEntry(new ContentListChangeLogEntryAdded(index, entry));
}

void ContentListChangeLog::onListEntryRemoved(const SmartPtr<ContentList>&, int index,
                                              SmartPtr<ContentEntry>& entry)
{
    if (m_suspend == 0)
        pushEntry(new ContentListChangeLogEntryRemoved(index, entry));
}

void ContentListChangeLog::onListEntryMoved(const SmartPtr<ContentList>&, int from, int to,
                                            SmartPtr<ContentEntry>&)
{
    if (m_suspend == 0)
        pushEntry(new ContentListChangeLogEntryMoved(from, to));
}

void ContentListChangeLog::onPreListClear(const SmartPtr<ContentList>& list)
{
    if (m_suspend != 0)
        return;
    // A clear is an operation of its own, also when records are open before it.
    onOperationCompleted();
    pushEntry(new ContentListChangeLogEntryCleared(list->copy(false)));
    onOperationCompleted();
}

void ContentListChangeLog::onListChunkOpStart(const SmartPtr<ContentList>& list)
{
    if (m_suspend != 0)
        return;
    m_suspend = 1;
    ++m_chunkDepth;
    pushEntry(new ContentListChangeLogEntryChunky(list->copy(false), list->getSortOrder()));
}

void ContentListChangeLog::onListChunkOpEnd(const SmartPtr<ContentList>&)
{
    if (m_chunkDepth <= 0)
        return;
    --m_suspend;
    --m_chunkDepth;
    onOperationCompleted();
}

void ContentListChangeLog::onListReorderStart(const SmartPtr<ContentList>&)
{
    // A reordering only moves items: its end records it, without a copy of the list.
}

void ContentListChangeLog::onListReorderEnd(const SmartPtr<ContentList>& list, const std::vector<int>& order,
                                            const ContentListSortOrder& previousSortOrder)
{
    // Inside another chunk operation (or an undo) the reordering is already covered.
    if (m_suspend != 0)
        return;
    pushEntry(new ContentListChangeLogEntryReordered(order, previousSortOrder, list->getSortOrder()));
    onOperationCompleted();
}
