/*
 * Holds two child forms and shows one at a time. The mode field decides which: the switch's event,
 * the stored setting and setMode each set it, and updateForms then carries it to the switch and
 * the page holder. reloadForm looks up controls by id, so the panel's own form must be created
 * first; until it has run, the page pointer is null and updateForms leaves the pages alone.
 */
#include "Base/GUI/Panels/MessagesForm.h"

#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "foundation/Value.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"

namespace Base::GUI::Panels
{

namespace
{

const wchar_t* const kConsoleModeKey = L"View.ConsoleMode";

} // namespace

MessagesForm::MessagesForm(IAppBase* app)
    : TooltipFormBase(app), m_pApp(app), m_tooltips(app != nullptr ? app->getTooltipManager() : nullptr),
      m_console(app)
{
    if (m_pApp != nullptr)
        m_pApp->addCallbackSink(this);
}

MessagesForm::~MessagesForm()
{
    if (m_pApp != nullptr)
        m_pApp->removeCallbackSink(this);
    // The pages belong to this panel, not to the page holder.
    if (m_pPages != nullptr)
    {
        // The destructor body runs before the members are destroyed, so the holder lets go of both
        // forms while they still exist.
        m_pPages->removeForm(&m_tooltips);
        m_pPages->removeForm(&m_console);
    }
}

void MessagesForm::reloadForm()
{
    m_pPages = dynamic_cast<QV::KGL::TabSubFormControl*>(getControl(kPages));
    if (QV::KGL::Control* modeSwitch = getControl(kModeSwitch))
        modeSwitch->addEventListener(this);
    m_tooltips.setResourceManager(getResourceManager());
    if (m_tooltips.create(TooltipsForm::kFormID))
    {
        if (m_pPages != nullptr)
            m_pPages->addForm(&m_tooltips, false);
        m_tooltips.reloadForm();
    }
    m_console.setResourceManager(getResourceManager());
    if (m_console.create(ConsoleForm::kFormID))
    {
        if (m_pPages != nullptr)
            m_pPages->addForm(&m_console, false);
        m_console.reloadForm();
    }
    Value console;
    // Without an application, settings or a stored entry the mode stays as it was, which is
    // tooltips on a new panel.
    if (m_pApp != nullptr && m_pApp->getSettings() != nullptr &&
        m_pApp->getSettings()->getEntry(String(kConsoleModeKey), console))
        m_eMode = console.getBool() ? eModeConsole : eModeTooltips;
    updateForms();
}

bool MessagesForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (controlID != kModeSwitch || eventID != QV::KGL::kControlEventValueChanged)
        return false;
    const auto* modeSwitch = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kModeSwitch));
    // Index 0 means tooltips and any other index the console; a control that is not a
    // SwitchControl also counts as tooltips.
    setMode(modeSwitch != nullptr && modeSwitch->getIndex() != 0 ? eModeConsole : eModeTooltips);
    return true;
}

void MessagesForm::setMode(EMode mode)
{
    m_eMode = mode;
    updateForms();
}

void MessagesForm::updateForms()
{
    if (m_eMode != eModeTooltips && m_eMode != eModeConsole)
        return;
    if (auto* modeSwitch = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kModeSwitch)))
        modeSwitch->setIndex(m_eMode == eModeConsole ? 1 : 0);
    // The cast gives the conditional one type, since its two branches point to different form
    // classes.
    if (m_pPages != nullptr)
        m_pPages->activateForm(m_eMode == eModeConsole ? static_cast<QV::KGL::Form*>(&m_console) : &m_tooltips);
}

void MessagesForm::onSettingsRetrieve(IAppBase*, Settings& settings)
{
    // Stored as a boolean, true for the console, which is how reloadForm reads it back.
    settings.setEntry(String(kConsoleModeKey), Value(m_eMode == eModeConsole), true);
}

void MessagesForm::update(bool force)
{
    m_tooltips.update(force);
    m_console.update(force);
}

} // namespace Base::GUI::Panels
