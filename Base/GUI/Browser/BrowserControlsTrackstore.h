// The store page's button bar beside the tree: reload the store (7), check for bought tracks (8)
// and buy the previewed track (11). Main thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::Browser
{

class BrowserPageTrackstore;

class BrowserControlsTrackstore : public BrowserComponentBase, private QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 90;
    static constexpr uint32_t kRefresh = 7;
    static constexpr uint32_t kCheckForTracks = 8;
    static constexpr uint32_t kBuyPreviewed = 11;

    BrowserControlsTrackstore(IAppBase* app, BrowserPageTrackstore* page);
    ~BrowserControlsTrackstore() override;

    void onReloadForm() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    BrowserPageTrackstore* m_pPage;
};

} // namespace Base::GUI::Browser
