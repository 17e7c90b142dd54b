// The web store's page in the browser panel, shown when the store's node is selected: it owns the
// store's protocol object, creates the plug-in host context on first activation, draws the
// windowless movie player into its own area, tells the store movie its size and turns the
// browser's searches into store searches. Without a movie player plug-in its label says the store
// is not available. DisqoraHostContext is its host context, which sends the plug-in's repaint
// requests back to the page. Main thread only.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "store/TrackstoreShop.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/plugin/HostContext.h"

class FrameWindowBase;
class SearchExpression;

namespace Base::GUI::Browser
{

class BrowserPageTrackstore;

class DisqoraHostContext : public QV::UIA::NPH::HostContext
{
public:
    DisqoraHostContext(FrameWindowBase* window, BrowserPageTrackstore* page);
    ~DisqoraHostContext() override = default;
    bool onPluginInvalidate(const QV::GP::Rect* rect) override;

private:
    BrowserPageTrackstore* m_pPage;
};

class BrowserPageTrackstore : public BrowserComponentBase
{
public:
    static constexpr uint32_t kFormID = 15;
    static constexpr uint32_t kPluginArea = 1;
    static constexpr uint32_t kLabel = 4;
    static constexpr int kResizeUpdates = 50;

    // purchased: the panel's own pointer to its "Purchased Tracks" list, read at each use.
    BrowserPageTrackstore(IAppBase* app, SmartPtr<ContentList>& purchased);
    ~BrowserPageTrackstore() override;

    void resize(QV::GP::Point size) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void onUpdate(bool force) override;
    void onActivate(bool active) override;

    void updateTrackstoreShopSize(const QV::GP::Point& size);
    // A rectangle in window coordinates the plug-in asked to repaint.
    void invalidatePluginRect(const QV::GP::Rect& rect);
    bool search(const SearchExpression& expression);
    void refresh();
    void preDestroyWindow();

    store::TrackstoreShop& getShop() { return m_shop; }
    bool isContextAttached() const { return m_bContextAttached; }
    bool isActive() const { return m_bActive; }
    const QV::GP::Rect& getPluginRect() const { return m_pluginRect; }
    int getResizeCountdown() const { return m_iResizeCountdown; }

private:
    IAppBase* m_pAppBase;
    bool m_bActive = false;
    bool m_bContextAttached = false;
    int32_t m_iResizeCountdown = 0;
    QV::GP::Point m_pendingSize;
    store::TrackstoreShop m_shop;
    QV::UIA::PictureDC m_pluginDC;
    QV::GP::Rect m_pluginRect;
};

} // namespace Base::GUI::Browser
