// The base of the application's one main window: the toolkit window over a standalone platform
// window, with the row layout manager, the background, details and messages panels, the
// remembered geometry with its settings keys, the window's deck-mode and zoom controls, and the
// observers of the screen set. It is the application's FrameWindowBase (app/api). Everything runs
// on the user-interface thread; the observer sets are guarded so that an observer may register
// or leave while it is being told.
#pragma once

#include "Base/GUI/MainWindow/FrameWindowBaseSink.h"
#include "Base/GUI/MainWindow/PanelFormManager.h"
#include "Base/GUI/MainWindow/ScreenSet.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "Base/GUI/Panels/MessagesForm.h"
#include "Base/GUI/Panels/TooltipManager.h"
#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBaseSink.h"
#include "controls/ControlSink.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "uia/src/Window.h"

#include <memory>
#include <mutex>
#include <set>

class IAppBase;

namespace Base::GUI::Browser
{
class BrowserFormBase;
}

namespace Base::GUI::MainWindow
{

class BrowserCollectionDialogs;

class FrameWindowBase : public ::FrameWindowBase,
                        public QV::KGL::Window<QV::UIA::StandaloneWindow>,
                        public QV::KGL::ControlListener,
                        public ControlSink,
                        public Panels::DetailsFormSink,
                        private IAppBaseSink
{
public:
    static constexpr QV::GP::Point kMinimumSize{1024, 685};
    static constexpr QV::GP::Point kMinimumPlayerSize{860, 560};

    explicit FrameWindowBase(IAppBase* app);
    ~FrameWindowBase() override;

    using QV::KGL::Window<QV::UIA::StandaloneWindow>::create;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool init() override;
    void deInit() override;
    virtual void reloadForm();
    void update(bool force) override;
    bool onClose() override;
    QV::KGL::ManagerContainer* getManagerContainer() override { return this; }
    TooltipManager* getTooltipManager() override { return &m_tooltipManager; }
    BrowserFormBase* getBrowserForm() override;
    void initFonts(unsigned) override {}

    virtual int getCurrentScreenSet() = 0;
    virtual const ScreenSet& getScreenSet(int index) = 0;
    virtual void setWindowPos(int x, int y, bool remember);
    virtual void setWindowSize(int width, int height, bool remember);
    virtual void setFullScreenMode(bool on, int width, int height);
    virtual void setPlayerView(bool on) { m_bPlayerView = on; }
    bool getPlayerView() const { return m_bPlayerView; }
    virtual void setMiniView(bool, bool) {}
    virtual bool getMiniView() const { return false; }
    bool isFullScreen() const { return m_bFullScreen; }

    PanelFormManager* getPanelFormManager() const;
    // The mini view's client: the empty mini row under the menu strip, wide enough for the strip and
    // high enough for the View menu, whose "Mini View" leads back, to open inside the window.
    static constexpr QV::GP::Point kMiniSize{480, 100};
    QV::GP::Point getMinWindowSize() const
    {
        return getMiniView() ? kMiniSize : m_bPlayerView ? kMinimumPlayerSize : kMinimumSize;
    }
    // Raises a size below the current view's minimum to it; true when nothing had to change.
    bool isWindowSizeAcceptable(int& width, int& height) const;
    // Cuts a client size to the screen the window stands on (not in full screen); true when
    // nothing had to change. Without screens (no video) nothing changes.
    bool fitSizeToScreen(int& width, int& height) const;
    // Where a window of that client size at that place stands wholly on its screen.
    QV::GP::Point positionOnScreen(QV::GP::Point position, QV::GP::Point size) const;
    // The client area of the screen the window stands on, below the menu strip; empty without video.
    QV::GP::Rect getClientScreen() const;
    // The screens' work areas less what the frame around the client takes (the window manager's
    // border and title bar, the menu strip): where the client may lie for the whole window to show.
    std::vector<QV::GP::Rect> clientScreens() const;
    QV::GP::Point getStoredPosition() const { return m_storedPosition; }
    QV::GP::Point getStoredSize() const { return m_storedSize; }
    QV::GP::Point getFullScreenSize() const { return m_fullScreenSize; }

    // Observers of the screen set; registration while they are told takes effect afterwards.
    void addFrameWindowSink(FrameWindowBaseSink* sink);
    void removeFrameWindowSink(FrameWindowBaseSink* sink);

    void onControlValueChanged(Control* control, int channel) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;

    // The forms of the base: background (row 11), details and messages (row 1).
    QV::KGL::Form* getBackgroundForm() const { return m_pBackgroundForm.get(); }
    Panels::DetailsForm* getDetailsForm() const { return m_pDetailsForm.get(); }
    Panels::MessagesForm* getMessagesForm() const { return m_pMessagesForm.get(); }
    QV::KGL::Form* getBrowserPanel() const { return m_pBrowserForm.get(); }
    // The browser panel as such; null while the skin has none.
    Browser::BrowserFormBase* getBrowser() const { return m_pBrowserPanel; }

protected:
    // Creates the platform window with the stored size (the caller sets title and style).
    bool createPlatformWindow(QV::UIA::WindowBase::CreateData data);
    virtual std::unique_ptr<QV::KGL::Form> createBrowserForm(PanelFormManager* manager);
    virtual std::unique_ptr<Panels::DetailsForm> createDetailsForm(PanelFormManager* manager);
    virtual std::unique_ptr<Panels::MessagesForm> createMessagesForm(PanelFormManager* manager);
    // The details row's left end shows only while the messages panel does not stand there.
    void setMessagesShown(bool shown);
    // Makes a plain form from its resource; null when the skin lacks it (logged when required).
    std::unique_ptr<QV::KGL::Form> makeForm(uint32_t resourceID, bool visible, bool required = true);
    void notifyScreenSetChanged(int index, const ScreenSet& set);
    // Writes a different value on the channel and marks it changed for every consumer.
    static void writeControl(Control* control, unsigned channel, int value);

    IAppBase* m_pApp;
    bool m_bFullScreen = false;
    bool m_bPlayerView = false;
    QV::GP::Point m_storedPosition{0, 20};
    QV::GP::Point m_storedSize{1024, 685};
    // Set once the settings were first read: only then can a missing geometry mean the first start.
    bool m_bGeometryRead = false;
    QV::GP::Point m_fullScreenSize{1024, 685};

private:
    std::set<FrameWindowBaseSink*> m_sinks;
    std::set<FrameWindowBaseSink*> m_sinksToAdd;
    std::set<FrameWindowBaseSink*> m_sinksToRemove;
    bool m_bNotifying = false;
    std::recursive_mutex m_sinkLock;
    std::unique_ptr<QV::KGL::Form> m_pBackgroundForm;
    // The browser's collection dialogs; they outlive the panel that asks for them.
    std::unique_ptr<BrowserCollectionDialogs> m_pCollectionDialogs;
    std::unique_ptr<QV::KGL::Form> m_pBrowserForm;
    TooltipManager m_tooltipManager;
    std::unique_ptr<Panels::DetailsForm> m_pDetailsForm;
    std::unique_ptr<Panels::MessagesForm> m_pMessagesForm;
    Browser::BrowserFormBase* m_pBrowserPanel = nullptr;
};

} // namespace Base::GUI::MainWindow
