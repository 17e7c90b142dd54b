/*
 * Replays recorded list edits in both directions through the list's own editing methods. The
 * single-item records store positions from the moment of the edit, so undo needs the list as the
 * edit left it and redo needs it as the edit found it; records must be undone newest first and
 * redone oldest first. Records of wide changes put back a saved copy or apply a permutation
 * instead.
 */
#include "collection/ContentListChangeLogEntry.h"

#include "collection/ContentList.h"

bool ContentListChangeLogEntryAdded::undo(const SmartPtr<ContentList>& list)
{
    list->remove(m_index);
    return true;
}

bool ContentListChangeLogEntryAdded::redo(const SmartPtr<ContentList>& list)
{
    list->add(m_entry, m_index, false, false, true);
    return true;
}

bool ContentListChangeLogEntryRemoved::undo(const SmartPtr<ContentList>& list)
{
    list->add(m_entry, m_index, false, false, true);
    return true;
}

bool ContentListChangeLogEntryRemoved::redo(const SmartPtr<ContentList>& list)
{
    list->remove(m_index);
    return true;
}

bool ContentListChangeLogEntryMoved::undo(const SmartPtr<ContentList>& list)
{
    list->move(m_to, m_from);
    return true;
}

bool ContentListChangeLogEntryMoved::redo(const SmartPtr<ContentList>& list)
{
    list->move(m_from, m_to);
    return true;
}

bool ContentListChangeLogEntryCleared::undo(const SmartPtr<ContentList>& list)
{
    list->addContentList(m_savedList, -1, false, false, false);
    return true;
}

bool ContentListChangeLogEntryCleared::redo(const SmartPtr<ContentList>& list)
{
    list->clear();
    return true;
}

bool ContentListChangeLogEntryChunky::swap(const SmartPtr<ContentList>& list)
{
    // The present state is saved before the clear, since afterwards it would be gone and the next
    // swap could not return to it.
    SmartPtr<ContentList> present = list->copy(false);
    ContentListSortOrder presentOrder = list->getSortOrder();
    list->clear();
    list->addContentList(m_savedList, -1, false, false, false);
    list->sort(m_savedSortOrder);
    m_savedList = present;
    m_savedSortOrder = std::move(presentOrder);
    return true;
}

bool ContentListChangeLogEntryReordered::undo(const SmartPtr<ContentList>& list)
{
    // Inverts the permutation. With m_order {2, 0, 1}, the item now at 0 came from 2, so back[2] =
    // 0, back[0] = 1 and back[1] = 2, giving {1, 2, 0}.
    std::vector<int> back(m_order.size());
    for (size_t to = 0; to < m_order.size(); ++to)
        back[size_t(m_order[to])] = static_cast<int>(to);
    return list->reorder(back, m_before);
}

bool ContentListChangeLogEntryReordered::redo(const SmartPtr<ContentList>& list)
{
    return list->reorder(m_order, m_after);
}
