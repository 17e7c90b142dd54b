// Back and forward: the edits of the shown list are undone and redone first; with none left the
// panel walks the tree nodes visited.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserPageTrackstore.h"

namespace Base::GUI::Browser
{

bool BrowserFormBase::canNavigate(bool forward) const
{
    // The store keeps its own history of pages, which the panel cannot see: both ways are open.
    if (m_eCurrCategory == eBrowserCategoryTrackstore)
        return true;
    if (forward)
        return m_changeLog.canRedo() ||
               (m_iNavigationIndex >= 0 && m_iNavigationIndex < int(m_vecNavigationHistory.size()) - 1);
    return m_changeLog.canUndo() || m_iNavigationIndex > 0;
}

void BrowserFormBase::navigate(bool forward)
{
    if (m_eCurrCategory == eBrowserCategoryTrackstore)
    {
        if (m_pPageTrackstore)
            m_pPageTrackstore->getShop().sendHistoryMove(forward);
        return;
    }
    if (!canNavigate(forward))
        return;
    if (forward ? m_changeLog.canRedo() : m_changeLog.canUndo())
    {
        if (forward)
            m_changeLog.redo();
        else
            m_changeLog.undo();
        showInfo(m_spCurrContentList);
        return;
    }
    m_iNavigationIndex += forward ? 1 : -1;
    if (m_pTree == nullptr)
        return;
    m_bNavigating = true;
    m_pTree->selectTreeNode(m_vecNavigationHistory[size_t(m_iNavigationIndex)], true, false, true);
    m_bNavigating = false;
}

void BrowserFormBase::addNavigationHistory()
{
    if (m_pTree == nullptr || m_pTree->getSelectedPath().isEmpty() || m_pCurrPage == nullptr)
        return;
    m_vecNavigationHistory.resize(size_t(m_iNavigationIndex + 1));
    m_vecNavigationHistory.push_back(m_pTree->getSelectedPath());
    ++m_iNavigationIndex;
}

void BrowserFormBase::onOperationCompleted()
{
    m_changeLog.onOperationCompleted();
}

} // namespace Base::GUI::Browser
