// The browser panel's side of the web store: the download lines it hands the tree, and letting go
// of the main window before it is destroyed.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserPageTrackstore.h"

namespace Base::GUI::Browser
{

namespace
{

// Updates since the download lines were last handed over, shared by every panel.
int s_iDelayCounter = 0;

} // namespace

void BrowserFormBase::updateTrackstoreDownloads()
{
    if (++s_iDelayCounter <= 9)
        return;
    s_iDelayCounter = 0;
    if (!m_pPageTrackstore || m_pTree == nullptr)
        return;
    std::vector<String> texts;
    m_pPageTrackstore->getShop().getDownloadInfo(texts);
    m_pTree->updateTrackstoreShop(texts);
    if (m_pTree->TrackstoreNodeExpanded())
        m_pTree->invalidate(0);
}

void BrowserFormBase::preDestroyWindow()
{
    if (m_pPageTrackstore)
        m_pPageTrackstore->preDestroyWindow();
}

} // namespace Base::GUI::Browser
