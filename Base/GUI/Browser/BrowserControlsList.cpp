/*
 * Keeps three buttons in step with the attached list control and its content list. The bar
 * subscribes to both only while active, and follows the control when it switches to another list.
 * Selection notices just set an atomic flag, which onUpdate turns into a button refresh. Presses
 * do not pass through this code: the accessors made in onReloadForm tie each button to its
 * application control.
 */
#include "Base/GUI/Browser/BrowserControlsList.h"

#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

namespace Base::GUI::Browser
{

BrowserControlsList::BrowserControlsList(IAppBase* app)
{
    m_pApp = app;
}

BrowserControlsList::~BrowserControlsList()
{
    // Unsubscribes from the control and its list first, so that neither keeps a sink that is being
    // destroyed.
    setAttachedListControlInternal(nullptr, m_bActive);
    m_guiAccessors.reset(true);
    m_pContentList.reset();
}

void BrowserControlsList::onReloadForm()
{
    // The old bindings go before new ones are made, so a repeated reload does not bind a button
    // twice.
    m_guiAccessors.reset(true);
    initializeSwitchAccessor(kAnalyze, kCmdListAnalyze);
    initializeSwitchAccessor(kDelete, kCmdListDelete);
    initializeSwitchAccessor(kEdit, kCmdListEdit);
    updateButtons();
}

void BrowserControlsList::initializeSwitchAccessor(uint32_t controlID, unsigned appControlID)
{
    auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(controlID));
    Control* control = m_pControlManager != nullptr ? m_pControlManager->getControlByID(appControlID) : nullptr;
    if (button == nullptr || control == nullptr)
        return;
    button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
    m_guiAccessors.createAccessor(control, mapping::ControlAccessorBase::eAccessTrigger, 0, button,
                                  mapping::ControlAccessorGUI::eGUISwitchLeft);
    m_guiAccessors.addGUIHandler(control, 0, button);
}

void BrowserControlsList::onUpdate(bool force)
{
    // The exchange stands first so that a forced update uses up the flag too; a notice arriving
    // after it stays marked for the next update.
    if (m_bSelectionChanged.exchange(false) || force)
        updateButtons();
}

void BrowserControlsList::setContentList(const SmartPtr<ContentList>& list, bool listen)
{
    const bool changed = list.get() != m_pContentList.get();
    if (m_pContentList && m_bActive && (changed || !listen))
        m_pContentList->removeCallbackSink(this);
    m_pContentList = list;
    if (m_pContentList && (m_bActive ? changed : listen))
        m_pContentList->addCallbackSink(this);
}

void BrowserControlsList::setAttachedListControlInternal(DisqoraListControl* control, bool listen)
{
    // m_bActive tells whether the bar is subscribed now, listen whether it should be. Active with
    // a new control moves the subscription, active with the same control and listen false ends it,
    // inactive with listen true starts it.
    const bool changed = control != m_pAttachedListControl;
    if (m_pAttachedListControl != nullptr && m_bActive && (changed || !listen))
        m_pAttachedListControl->removeCallbackSink(this);
    if (control != nullptr && (m_bActive ? changed : listen))
        control->addCallbackSink(this);
    m_pAttachedListControl = control;
    setContentList(control != nullptr ? control->getContentList() : SmartPtr<ContentList>(), listen);
    updateButtons();
}

void BrowserControlsList::setAttachedListControl(DisqoraListControl* control)
{
    setAttachedListControlInternal(control, m_bActive);
}

void BrowserControlsList::onActivate(bool active)
{
    if (active == m_bActive)
        return;
    // Must run before m_bActive changes, because the subscription code compares the old state with
    // the new one.
    setAttachedListControlInternal(m_pAttachedListControl, active);
    m_bActive = active;
    if (active)
        updateButtons();
}

void BrowserControlsList::onDisqoraListControlSetContentList(const SmartPtr<ContentList>& list)
{
    setContentList(list, m_bActive);
    updateButtons();
}

void BrowserControlsList::updateButtons()
{
    // Without a list the buttons keep the state they had.
    if (!m_pContentList)
        return;
    const bool selected = m_pContentList->getTopSelection() >= 0;
    const DisqoraListControl* list = m_pAttachedListControl;
    auto enable = [this](uint32_t id, bool on)
    {
        if (QV::KGL::Control* button = getControl(id))
            button->setEnable(on);
    };
    // With a track selected in a list that is editable but read-only, Analyze and Edit are enabled
    // and Delete is not.
    enable(kAnalyze, selected);
    enable(kEdit, selected && list != nullptr && list->isEditable());
    enable(kDelete, selected && list != nullptr && !list->isReadOnly());
}

} // namespace Base::GUI::Browser
