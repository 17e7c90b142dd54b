/*
 * Completes the common bar with the cue/play and cue/pause buttons. The base creates the form and
 * binds the shared buttons; each of the two then gets its own control on the left mouse button and
 * cue play on the right.
 */
#include "Base/GUI/Deck/DeckControlBarForm.h"

#include "engine/logic/ApplicationControls.h"

namespace Base::GUI::Deck
{

// In order from left to right; the count must match getControlBarButtons, since
// getControlBarButtonID indexes without a check.
const uint32_t DeckControlBarForm::s_aSwitchIDs[5] = {kPlay, kCuePlay, kCuePause, kLoop, kCueSet};

bool DeckControlBarForm::createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck)
{
    // Must run first: it creates the buttons and gives m_controls its manager, without which the
    // lookups below return null.
    if (!DeckControlBarFormBase::createAndInit(formResourceID, app, mode, deck))
        return false;
    using Access = mapping::ControlAccessorBase;
    using GUI = mapping::ControlAccessorGUI;
    const int channel = int(deck);
    Control* cuePlay = m_controls.get(engine::AppDeckCuePlay);
    if (QV::KGL::Control* button = getControl(kCuePlay))
    {
        m_GUIAccessors.createAccessor(m_controls.get(engine::AppDeckCuePlayInstant), Access::eAccessTrigger, channel,
                                      button, GUI::eGUISwitchLeft);
        m_GUIAccessors.createAccessor(cuePlay, Access::eAccessHold, channel, button, GUI::eGUISwitchRight);
        m_GUIAccessors.addGUIHandler(cuePlay, channel, button);
    }
    if (QV::KGL::Control* button = getControl(kCuePause))
    {
        Control* cuePause = m_controls.get(engine::AppDeckCuePause);
        m_GUIAccessors.createAccessor(cuePause, Access::eAccessHold, channel, button, GUI::eGUISwitchLeft);
        m_GUIAccessors.createAccessor(cuePlay, Access::eAccessHold, channel, button, GUI::eGUISwitchRight);
        m_GUIAccessors.addGUIHandler(cuePause, channel, button);
    }
    return true;
}

} // namespace Base::GUI::Deck
