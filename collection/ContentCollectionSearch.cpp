// Running a search expression over a collection and over a list.
#include "collection/ContentCollection.h"
#include "collection/ContentList.h"
#include "collection/SearchExpression.h"
#include "foundation/ReadWriteLock.h"

int ContentCollection::search(const SearchExpression& expression, std::set<SmartPtr<ContentEntry>>& found)
{
    // Shared: nobody adds or removes entries meanwhile, and a caller that already holds the lock
    // (the list search) may enter it again.
    ReadWriteLock& lock = registryLock();
    lock.enterCriticalSection(ReadWriteLock::eRead);
    int count = 0;
    if (expression.isEmpty())
    {
        found = m_entries;
        count = static_cast<int>(found.size());
    }
    else
    {
        for (const SmartPtr<ContentEntry>& entry : m_entries)
        {
            if (entry->matchRegularExpression(expression))
            {
                found.insert(entry);
                ++count;
            }
        }
    }
    lock.leaveCriticalSection(ReadWriteLock::eRead);
    return count;
}

int ContentList::search(const SearchExpression& expression, std::set<int>& positions) const
{
    positions.clear();
    ModelLock lock(this, false);
    if (!m_collection)
        return 0;
    std::set<SmartPtr<ContentEntry>> found;
    m_collection->search(expression, found);
    for (const SmartPtr<ContentEntry>& entry : found)
    {
        auto index = m_indexMap.find(entry);
        if (index != m_indexMap.end())
            positions.insert(index->second.positions.begin(), index->second.positions.end());
    }
    return static_cast<int>(positions.size());
}
