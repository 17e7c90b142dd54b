// The main window as the application and its dialogs reach it. The main window itself derives
// from it; the application makes it with createFrameWindow and owns it from its start-up to its
// shutdown. User-interface thread only.
#pragma once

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
};
