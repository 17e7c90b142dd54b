// The web store's node of the category tree: one line per running store download below it, and
// the setting that hides the node.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "app/api/IAppBase.h"
#include "controls/Settings.h"

#include <algorithm>

namespace Base::GUI::Browser
{

namespace
{

// The number of download lines at the previous hand-over, shared by every tree: a node shown
// again later opens only for lines that are new since then.
int32_t s_iLastDownloadSize = 0;

} // namespace

void BrowserStdTree::updateTrackstoreShop(const std::vector<String>& texts)
{
    if (m_pNodeTrackstore != nullptr)
    {
        removeTreeSubNodes(m_pNodeTrackstore, 1);
        std::vector<String> names = texts;
        std::sort(names.begin(), names.end());
        // Equal lines get " (2)", " (3)" ... so each has a path of its own; the last of a run
        // keeps its text.
        int counter = 2;
        for (size_t i = 0; i + 1 < names.size(); ++i)
        {
            if (names[i + 1] == names[i])
            {
                String suffix;
                suffix.format(" (%d)", counter++);
                names[i] += suffix;
            }
            else
                counter = 2;
        }
        for (const String& name : names)
            createTreeNode(m_pNodeTrackstore, nullptr, TreeNodeInfo(eBrowserCategoryTrackstore, name, 27, 27));
        if (!m_pNodeTrackstore->m_bExpanded && int32_t(texts.size()) > s_iLastDownloadSize && m_pTreeControl)
            m_pTreeControl->expandNode(*m_pNodeTrackstore);
    }
    s_iLastDownloadSize = int32_t(texts.size());
}

bool BrowserStdTree::TrackstoreNodeExpanded() const
{
    return m_pNodeTrackstore != nullptr && m_pNodeTrackstore->m_bExpanded;
}

void BrowserStdTree::updateTrackstoreNodeVisibility()
{
    if (m_pTreeControl == nullptr || (m_pNodeTrackstore != nullptr && m_pNodeTrackstore->m_bExpanded))
        return;
    Value hide;
    Settings* settings = m_pApp != nullptr ? m_pApp->getSettings() : nullptr;
    const bool hidden = settings != nullptr && settings->getEntry(String("Browser.Trackstore.Hide"), hide) && hide.getBool();
    if (hidden && m_pNodeTrackstore != nullptr)
    {
        removeTreeSubNodes(m_pNodeTrackstore, 1);
        removeNodeFromPathNodeInfo(m_pNodeTrackstore);
        m_pTreeControl->deleteNode(*m_pNodeTrackstore);
        m_pNodeTrackstore = nullptr;
        m_pTreeControl->invalidate(0);
    }
    else if (!hidden && m_pNodeTrackstore == nullptr)
    {
        m_pNodeTrackstore = makeTopNode(L"Trackstore", 27, 28, eBrowserCategoryTrackstore);
        m_pTreeControl->invalidate(0);
    }
}

} // namespace Base::GUI::Browser
