// The header row of the main window: the title, the layout name and its menu button (which the
// main window answers), and buttons for the about box, full screen and the preferences. Every
// button is optional in the skin. User-interface thread only.
#pragma once

#include "Base/GUI/Panels/TooltipFormBase.h"
#include "kgl/src/Controls/Control_KGL.h"

class IAppBase;

namespace Base::GUI::MainWindow
{

class MainWindowHost;

class HeaderForm : public Panels::TooltipFormBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kLayoutName = 4;
    static constexpr uint32_t kLayoutMenuButton = 44;

    HeaderForm(IAppBase* app, MainWindowHost* host) : m_pApp(app), m_pHost(host) {}

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void reloadForm();
    void update(bool) {}

private:
    IAppBase* m_pApp;
    MainWindowHost* m_pHost;
};

// The footer row: the about button.
class FooterForm : public Panels::TooltipFormBase, public QV::KGL::ControlListener
{
public:
    explicit FooterForm(IAppBase* app) : m_pApp(app) {}

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void reloadForm();

private:
    IAppBase* m_pApp;
};

} // namespace Base::GUI::MainWindow
