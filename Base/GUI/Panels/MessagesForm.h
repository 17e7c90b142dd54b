// The messages panel beside the details area: a two-state switch shows either the tooltip area or
// the log console; the choice is kept in "View.ConsoleMode". Main thread.
#pragma once

#include "Base/GUI/Panels/ConsoleForm.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "Base/GUI/Panels/TooltipsForm.h"
#include "app/api/IAppBaseSink.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace QV::KGL
{
class TabSubFormControl;
}

namespace Base::GUI::Panels
{

class MessagesForm : public TooltipFormBase, public QV::KGL::ControlListener, public IAppBaseSink
{
public:
    enum EMode
    {
        eModeTooltips = 0,
        eModeConsole = 1,
    };
    static constexpr uint32_t kFormID = 69;
    static constexpr uint32_t kPages = 1;
    static constexpr uint32_t kModeSwitch = 31;

    explicit MessagesForm(IAppBase* app);
    ~MessagesForm() override;

    void reloadForm();
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;
    void setMode(EMode mode);
    void updateForms();
    void update(bool force);

    EMode getMode() const { return m_eMode; }
    TooltipsForm& getTooltipsForm() { return m_tooltips; }
    ConsoleForm& getConsoleForm() { return m_console; }

private:
    IAppBase* m_pApp;
    TooltipsForm m_tooltips;
    ConsoleForm m_console;
    QV::KGL::TabSubFormControl* m_pPages = nullptr;
    EMode m_eMode = eModeTooltips;
};

} // namespace Base::GUI::Panels
