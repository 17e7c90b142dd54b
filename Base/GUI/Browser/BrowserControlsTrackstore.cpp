/*
 * Sends button presses on the store bar to the store page, which either refreshes itself or has
 * its shop check for tracks or buy the previewed one. The page is held as a plain pointer, and
 * without one presses do nothing.
 */
#include "Base/GUI/Browser/BrowserControlsTrackstore.h"

#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

namespace Base::GUI::Browser
{

BrowserControlsTrackstore::BrowserControlsTrackstore(IAppBase* app, BrowserPageTrackstore* page) : m_pPage(page)
{
    m_pApp = app;
}

BrowserControlsTrackstore::~BrowserControlsTrackstore()
{
    // Buttons that still exist must not keep a listener that is being destroyed.
    for (uint32_t id : {kRefresh, kCheckForTracks, kBuyPreviewed})
        if (QV::KGL::Control* button = getControl(id))
            button->removeEventListener(this);
}

void BrowserControlsTrackstore::onReloadForm()
{
    for (uint32_t id : {kRefresh, kCheckForTracks, kBuyPreviewed})
        if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(id)))
        {
            button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
            // Removing first keeps a button that survived a reload from holding this listener
            // twice, which would run one press twice.
            button->removeEventListener(this);
            button->addEventListener(this);
        }
}

bool BrowserControlsTrackstore::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != 100001 || m_pPage == nullptr)
        return true;
    switch (controlID)
    {
    case kCheckForTracks: m_pPage->getShop().checkForTracks(); break;
    case kBuyPreviewed: m_pPage->getShop().buyPreviewedTrack(); break;
    case kRefresh: m_pPage->refresh(); break;
    default: break;
    }
    return true;
}

} // namespace Base::GUI::Browser
