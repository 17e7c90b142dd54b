// Selection, walking and the positions of entries.
#include "collection/ContentList.h"

// An index out of range changes nothing and tells no sink. A valid one is reported even when the
// flag already had that value.
void ContentList::setSelection(int index, bool selected)
{
    ModelLock lock(this, true);
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return;
    m_entries[index].selected = selected;
    // The current index follows the last entry touched, on deselection too, so selectAll and
    // clearSelection set it again after their loops.
    m_currentIndex = index;
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListSelect(list, index, selected); });
}

bool ContentList::getSelection(int index) const
{
    ModelLock lock(this, false);
    return index >= 0 && index < static_cast<int>(m_entries.size()) && m_entries[index].selected;
}

void ContentList::selectAll()
{
    // setSelection takes the same lock again for each entry, so the lock has to nest on one
    // thread.
    ModelLock lock(this, true);
    const int count = static_cast<int>(m_entries.size());
    for (int i = 0; i < count; ++i)
        setSelection(i, true);
    m_currentIndex = count > 0 ? 0 : -1;
}

void ContentList::clearSelection()
{
    ModelLock lock(this, true);
    // The size is read afresh on each pass, because a sink called from setSelection may edit the
    // list.
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        if (m_entries[i].selected)
            setSelection(i, false);
    m_currentIndex = -1;
}

int ContentList::getTopSelection() const
{
    return getNextSelection(-1);
}

// Walks the selection when given its own last result, starting from -1. With entries 2 and 5
// selected, -1 gives 2, 2 gives 5 and 5 gives -1.
int ContentList::getNextSelection(int index) const
{
    ModelLock lock(this, false);
    if (index < -1)
        return -1;
    for (int i = index + 1; i < static_cast<int>(m_entries.size()); ++i)
        if (m_entries[i].selected)
            return i;
    return -1;
}

SmartPtr<ContentEntry> ContentList::getEntry(int index) const
{
    ModelLock lock(this, false);
    if (index < 0 || index >= static_cast<int>(m_entries.size()))
        return nullptr;
    return m_entries[index].entry;
}

// The pointers hold no reference, so they are good only while something else keeps the entries
// alive.
std::vector<const ContentEntry*> ContentList::getEntryPointers() const
{
    ModelLock lock(this, false);
    std::vector<const ContentEntry*> entries(m_entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = m_entries[i].entry.get();
    return entries;
}

int ContentList::getEntryCount() const
{
    ModelLock lock(this, false);
    return static_cast<int>(m_entries.size());
}

int ContentList::getNext(int index, EContentEntryTypes type) const
{
    ModelLock lock(this, false);
    // Any negative index starts at the first entry: -5 is raised to -1, and the walk begins at 0.
    for (int i = std::max(index, -1) + 1; i < static_cast<int>(m_entries.size()); ++i)
        if (m_entries[i].entry->getEntryType() == type)
            return i;
    return -1;
}

int ContentList::getPrev(int index, EContentEntryTypes type) const
{
    ModelLock lock(this, false);
    const int count = static_cast<int>(m_entries.size());
    // The walk starts just below index. With 5 entries, 3 looks at 2 first, while -1 or 9 starts
    // from the end at 4, and 0 finds nothing.
    const int start = (index < 0 || index > count) ? count : index;
    for (int i = start - 1; i >= 0; --i)
        if (m_entries[i].entry->getEntryType() == type)
            return i;
    return -1;
}

std::vector<SmartPtr<ContentEntry>> ContentList::getEntries(const std::vector<int>& positions) const
{
    std::vector<SmartPtr<ContentEntry>> entries;
    entries.reserve(positions.size());
    ModelLock lock(this, false);
    const int count = static_cast<int>(m_entries.size());
    // A position out of range gives a null pointer rather than being skipped, so that entries[i]
    // still belongs to positions[i].
    for (int position : positions)
        entries.push_back(position >= 0 && position < count ? m_entries[static_cast<size_t>(position)].entry
                                                            : SmartPtr<ContentEntry>());
    return entries;
}

// Hands out the set inside m_indexMap, not a copy: moveIndex changes that same set, and the lock
// is already released when the caller reads it.
std::set<int>* ContentList::getIndices(const SmartPtr<ContentEntry>& entry) const
{
    ModelLock lock(this, false);
    indexPending();
    auto it = m_indexMap.find(entry);
    return it == m_indexMap.end() ? nullptr : const_cast<std::set<int>*>(&it->second.positions);
}

int ContentList::getFirstIndex(const SmartPtr<ContentEntry>& entry) const
{
    ModelLock lock(this, false);
    indexPending();
    auto it = m_indexMap.find(entry);
    if (it == m_indexMap.end() || it->second.positions.empty())
        return -1;
    // The set is ordered, so its first element is the lowest position of an entry that occurs more
    // than once.
    return *it->second.positions.begin();
}

// Changes only the index map, not m_entries, and takes no lock of its own. Moving 2 to 7 turns the
// positions {2, 5} into {5, 7}.
void ContentList::moveIndex(const SmartPtr<ContentEntry>& entry, int from, int to)
{
    indexPending();
    auto it = m_indexMap.find(entry);
    if (it == m_indexMap.end())
        return;
    // Erased before inserting, so that a move with from equal to to keeps the position.
    it->second.positions.erase(from);
    it->second.positions.insert(to);
}
