// The records of the undo log: each takes back or applies again one recorded list edit.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentListSink.h"

#include <vector>

class ContentList;

class ContentListChangeLogEntry
{
public:
    enum EType
    {
        eAdded = 0,
        eRemoved = 1,
        eMoved = 2,
        eCleared = 3,
        eChunky = 4,
        eReordered = 5,
    };

    virtual ~ContentListChangeLogEntry() = default;
    virtual EType getType() const = 0;
    // Both act on the list given, which is the list the log is attached to at that moment; the
    // result of the list operation is not looked at (an index that no longer fits is the list's
    // business).
    virtual bool undo(const SmartPtr<ContentList>& list) = 0;
    virtual bool redo(const SmartPtr<ContentList>& list) = 0;
};

class ContentListChangeLogEntryAdded : public ContentListChangeLogEntry
{
public:
    ContentListChangeLogEntryAdded(int index, const SmartPtr<ContentEntry>& entry)
        : m_index(index), m_entry(entry)
    {
    }
    EType getType() const override { return eAdded; }
    bool undo(const SmartPtr<ContentList>& list) override;
    bool redo(const SmartPtr<ContentList>& list) override;

private:
    int m_index;
    SmartPtr<ContentEntry> m_entry;
};

class ContentListChangeLogEntryRemoved : public ContentListChangeLogEntry
{
public:
    ContentListChangeLogEntryRemoved(int index, const SmartPtr<ContentEntry>& entry)
        : m_index(index), m_entry(entry)
    {
    }
    EType getType() const override { return eRemoved; }
    bool undo(const SmartPtr<ContentList>& list) override;
    bool redo(const SmartPtr<ContentList>& list) override;

private:
    int m_index;
    SmartPtr<ContentEntry> m_entry;
};

class ContentListChangeLogEntryMoved : public ContentListChangeLogEntry
{
public:
    ContentListChangeLogEntryMoved(int from, int to) : m_from(from), m_to(to) {}
    EType getType() const override { return eMoved; }
    bool undo(const SmartPtr<ContentList>& list) override;
    bool redo(const SmartPtr<ContentList>& list) override;

private:
    int m_from;
    int m_to;
};

// Holds a copy of the whole list from before the clear.
class ContentListChangeLogEntryCleared : public ContentListChangeLogEntry
{
public:
    explicit ContentListChangeLogEntryCleared(const SmartPtr<ContentList>& savedList) : m_savedList(savedList)
    {
    }
    EType getType() const override { return eCleared; }
    bool undo(const SmartPtr<ContentList>& list) override;
    bool redo(const SmartPtr<ContentList>& list) override;

private:
    SmartPtr<ContentList> m_savedList;
};

// A chunk operation (a sort, an import, a list appended): the copy of the list and its sort order
// from when it began. Undo and redo are the same swap of the saved state with the present one.
class ContentListChangeLogEntryChunky : public ContentListChangeLogEntry
{
public:
    ContentListChangeLogEntryChunky(const SmartPtr<ContentList>& savedList,
                                    const ContentListSortOrder& sortOrder)
        : m_savedList(savedList), m_savedSortOrder(sortOrder)
    {
    }
    EType getType() const override { return eChunky; }
    bool undo(const SmartPtr<ContentList>& list) override { return swap(list); }
    bool redo(const SmartPtr<ContentList>& list) override { return swap(list); }

private:
    bool swap(const SmartPtr<ContentList>& list);

    SmartPtr<ContentList> m_savedList;
    ContentListSortOrder m_savedSortOrder;
};

// A sort: the permutation it applied and the sort orders before and after, so that undo puts
// every item back where it stood without a copy of the list.
class ContentListChangeLogEntryReordered : public ContentListChangeLogEntry
{
public:
    ContentListChangeLogEntryReordered(std::vector<int> order, ContentListSortOrder before,
                                       ContentListSortOrder after)
        : m_order(std::move(order)), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    EType getType() const override { return eReordered; }
    bool undo(const SmartPtr<ContentList>& list) override;
    bool redo(const SmartPtr<ContentList>& list) override;

private:
    // m_order[to] is the position the item had before the sort.
    std::vector<int> m_order;
    ContentListSortOrder m_before;
    ContentListSortOrder m_after;
};
