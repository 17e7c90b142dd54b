// The main window as the application and its dialogs reach it. The main window itself derives
// from it; the application makes it with createFrameWindow and owns it from its start-up to its
// shutdown. User-interface thread only.
#pragma once

class BrowserFormBase;
class ProgressIndicator;
class TooltipManager;

namespace QV::KGL
{
class ManagerContainer;
}

class FrameWindowBase
{
public:
    virtual ~FrameWindowBase() = default;

    // Builds the window (hidden); false when it cannot be made.
    virtual bool create() = 0;
    // Sets the window up once the settings are read.
    virtual bool init() = 0;
    // Refreshes the forms; force redraws all of them.
    virtual void update(bool force) = 0;
    // The quit check: false (the user was told why) while the program must keep running, or when
    // the user answers no.
    virtual bool onClose() = 0;
    // Takes the forms down before the window is deleted.
    virtual void deInit() = 0;

    // The toolkit container the dialogs are parented to; its framework window is the parent
    // window of file dialogs and of the first modal dialog. Null while the window does not exist.
    virtual QV::KGL::ManagerContainer* getManagerContainer() = 0;
    virtual TooltipManager* getTooltipManager() = 0;
    virtual ProgressIndicator* getProgressIndicator() = 0;
    // The browser panel, owned by the window; null while the window has none.
    virtual BrowserFormBase* getBrowserForm() = 0;

    // Rebuilds the window's and the dialogs' fonts at that size and redraws the forms that show text.
    virtual void initFonts(unsigned size) = 0;
    // The layout menu commands: 13101-13110 switch to layout 1-10; 13201-13215 toggle a panel or a
    // setting of the current layout.
    virtual void handleScreenSetMenu(int command) = 0;
    virtual void handleScreenSetPanelMenu(int command) = 0;
};
