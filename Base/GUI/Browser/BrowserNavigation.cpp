/*
 * Turns button presses into command values and shows in each button whether the owner's
 * canNavigate allows that direction. Loading the form attaches the listener and forces an update.
 * Later updates touch a button only when the answer differs from the remembered flag.
 */
#include "Base/GUI/Browser/BrowserNavigation.h"

#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"

namespace Base::GUI::Browser
{

namespace
{

// Value, sinks of every class and the engine: the panel's pass over the class-1 sinks sees it.
constexpr uint32_t kNavigationChangeMask = 0x700F;

} // namespace

BrowserNavigation::~BrowserNavigation()
{
    listenTo(kBackButton, false);
    listenTo(kForwardButton, false);
}

void BrowserNavigation::listenTo(uint32_t controlID, bool on)
{
    QV::KGL::Control* button = getControl(controlID);
    if (button == nullptr)
        return;
    // Removing first keeps one registration per button however often the form is reloaded.
    button->removeEventListener(this);
    if (on)
        button->addEventListener(this);
}

void BrowserNavigation::onReloadForm()
{
    listenTo(kBackButton, true);
    listenTo(kForwardButton, true);
    // The form's buttons come enabled: they show the owner's state from the start.
    onUpdate(true);
}

void BrowserNavigation::showState(uint32_t controlID, bool can, bool& shown, bool force)
{
    if (!force && can == shown)
        return;
    shown = can;
    if (QV::KGL::Control* button = getControl(controlID))
        button->setEnable(can);
}

void BrowserNavigation::onUpdate(bool force)
{
    // Without an owner both answers are false, so both buttons are greyed out.
    const bool back = m_pOwner != nullptr && m_pOwner->canNavigate(false);
    const bool forward = m_pOwner != nullptr && m_pOwner->canNavigate(true);
    showState(kBackButton, back, m_bCanNavigateBack, force);
    showState(kForwardButton, forward, m_bCanNavigateForward, force);
}

bool BrowserNavigation::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != QV::KGL::kControlEventValueChanged || (controlID != kBackButton && controlID != kForwardButton) ||
        m_pControlManager == nullptr)
        return true;
    Control* command =
        m_pControlManager->getControlByID(controlID == kBackButton ? kCmdNavigationBack : kCmdNavigationForward);
    // A command already at 1 is left alone, so a repeated press announces nothing new.
    if (command == nullptr || command->getValue(0) == 1)
        return true;
    // The value is stored before the change is announced, so whoever reacts to the mark already
    // reads 1.
    command->setValueSilent(0, 1);
    command->setDirty(0, kNavigationChangeMask);
    return true;
}

} // namespace Base::GUI::Browser
