// The browser panel's search over its lists: the hits go into the search results, which the
// "$SEARCH" node then shows, or are selected in the list searched.
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "collection/ContentListManager.h"
#include "collection/SearchExpression.h"
#include "foundation/Log.h"

#include <vector>

namespace Base::GUI::Browser
{

namespace
{

// The collection and its views hold collection entries already: the collection need not be
// searched after them.
bool isCollectionView(EBrowserCategory category)
{
    return category >= eBrowserCategoryCollection && category <= eBrowserCategoryGenre;
}

} // namespace

int BrowserFormBase::search(const SearchExpression& expression, bool inCurrentList, bool inCollection,
                            bool selectInPlace, bool clearResults)
{
    // While the store is shown the search is the store's: its page sends it there.
    if (m_eCurrCategory == eBrowserCategoryTrackstore)
        return m_pPageTrackstore ? int(m_pPageTrackstore->search(expression)) : 0;
    return searchLists(inCurrentList ? getPageListList() : SmartPtr<ContentList>(), m_eCurrCategory, expression,
                       inCollection, selectInPlace, clearResults);
}

int BrowserFormBase::searchLists(SmartPtr<ContentList> current, EBrowserCategory category,
                                 const SearchExpression& expression, bool inCollection, bool selectInPlace,
                                 bool clearResults)
{
    int hits = 0;
    const bool inCurrentList = static_cast<bool>(current);
    if (inCurrentList)
        hits = search(current, expression, selectInPlace, clearResults);
    if (!inCollection || (inCurrentList && isCollectionView(category)))
        return hits;
    // Appended after the matches of the list shown, which the first search left in the results.
    return hits + search(m_spContentListCollection, expression, selectInPlace, !inCurrentList && clearResults);
}

int BrowserFormBase::search(SmartPtr<ContentList>& list, const SearchExpression& expression, bool selectInPlace,
                            bool clearResults)
{
    // The store's searches go to its page (above): no list is searched while it is shown.
    if (m_eCurrCategory == eBrowserCategoryTrackstore || !m_pPageList || !list || !m_spContentListSearch)
        return 0;
    SmartPtr<ContentList> searched = list;
    // The results are emptied below: searching them again narrows a copy.
    if (list == m_spContentListSearch && !selectInPlace)
    {
        Log::log(Log::eDebug, String("Copying search-results to temporary list..."));
        searched = list->copy(false);
        Log::log(Log::eDebug, String("Copying of search-results completed."));
        if (!searched)
            return 0;
    }
    // The results keep no undo history of their refills: the log, when it follows them, lets
    // go of them for the clear and the fill (which would copy the whole results) and takes them
    // up again, empty, afterwards.
    const bool logged = !selectInPlace && m_changeLog.getContentList() == m_spContentListSearch;
    if (logged)
        m_changeLog.attach(SmartPtr<ContentList>());
    if (selectInPlace)
        searched->clearSelection();

    Log::log(Log::eDebug, String("Performing search..."));
    std::vector<int> positions;
    searched->search(expression, positions);
    Log::log(Log::eDebug, String("Performing search completed."));
    Log::log(Log::eDebug, String("Adding found entries to search-results..."));
    int hits = 0;
    if (selectInPlace)
    {
        for (int position : positions)
            searched->setSelection(position, true);
        hits = static_cast<int>(positions.size());
    }
    else if (clearResults)
    {
        // The results hold a track once, however often it matched: the hits are what they hold,
        // so the count shown and the list agree. Emptied and filled in one go, which keeps the
        // tracks that stay from one key typed to the next as they are.
        hits = m_spContentListSearch->refill(*searched, positions);
    }
    else
        hits = m_spContentListSearch->addEntries(searched->getEntries(positions), false, false);
    Log::log(Log::eDebug, String("Adding found entries to search-results completed."));
    if (logged)
        m_changeLog.attach(m_spContentListSearch);
    if (!selectInPlace && m_pTree != nullptr)
        m_pTree->selectTreeNode(String(L"$SEARCH"), true, false, true);
    return hits;
}

int BrowserFormBase::searchAll(const SearchExpression& expression, bool selectInPlace, bool clearResults)
{
    if (!m_spListManager)
        return 0;
    int hits = 0;
    for (SmartPtr<ContentList> list : m_spListManager->getCachedContentLists())
        hits += search(list, expression, selectInPlace, clearResults);
    return hits;
}

void BrowserFormBase::beginTypedSearch()
{
    m_eTypedOriginCategory = m_eCurrCategory;
    m_typedOriginPath = m_pTree != nullptr ? m_pTree->getSelectedPath() : String();
    m_spTypedOrigin = getPageListList();
    if (m_spTypedOrigin && m_spTypedOrigin == m_spContentListSearch)
        m_spTypedOrigin = m_spContentListSearch->copy(false);
}

int BrowserFormBase::typedSearch(const SearchExpression& expression)
{
    return searchLists(m_spTypedOrigin, m_eTypedOriginCategory, expression, true, false, true);
}

void BrowserFormBase::endTypedSearch(bool restore)
{
    // Typing over the search results searched a copy of them: they come back as they were.
    if (restore && m_eTypedOriginCategory == eBrowserCategorySearch && m_spTypedOrigin && m_spContentListSearch)
    {
        m_spContentListSearch->clear();
        m_spContentListSearch->addContentList(m_spTypedOrigin, -1, false, false, false);
    }
    if (restore && m_pTree != nullptr && !m_typedOriginPath.isEmpty())
        m_pTree->selectTreeNode(m_typedOriginPath, true, false, true);
    m_spTypedOrigin = SmartPtr<ContentList>();
    m_typedOriginPath = String();
    m_eTypedOriginCategory = eBrowserCategoryNone;
}

} // namespace Base::GUI::Browser
