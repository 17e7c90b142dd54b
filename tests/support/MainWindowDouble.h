// A main window for dialog tests: a popup toolkit window that stands in for the application's
// frame window, so dialogs have a parent and the dialogs' shared part a container.
#pragma once

#include "app/api/FrameWindowBase.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "uia/src/Window.h"

class MainWindowDouble : public QV::KGL::Window<QV::UIA::PopupWindow>, public FrameWindowBase
{
public:
    MainWindowDouble() : Window(nullptr, nullptr, false) {}
    using Window::create;
    bool create() override { return Window::create(QV::UIA::WindowBase::CreateData()); }
    bool init() override { return true; }
    void update(bool) override {}
    bool onClose() override { return true; }
    void deInit() override {}
    QV::KGL::ManagerContainer* getManagerContainer() override { return this; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    BrowserFormBase* getBrowserForm() override { return nullptr; }
    void initFonts(unsigned) override {}
    void handleScreenSetMenu(int) override {}
    void handleScreenSetPanelMenu(int) override {}
};
