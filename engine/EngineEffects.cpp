// Effect selection with a memory of every effect's knobs and buttons per slot, and the effect
// monitors written back every block.
#include "engine/DisqoraEngine.h"

#include <algorithm>

namespace engine
{

namespace
{

// Buttons 1 to 3 are remembered; button 4 is switched off on every selection.
constexpr unsigned c_rememberedButtons = 3;

// Sets a control and marks it for the engine even when the value did not change, so that the
// next steps send it to the mixer.
void resend(Control* control, unsigned channel, int value)
{
    control->setValue(channel, value);
    control->setDirty(channel, Control::eDirtyEngine);
}

// The clamp keeps the result a valid row of the knob and button memories whatever the control
// holds: a value of -1 gives row 0, and one of c_iEffects gives the last row.
int effectRow(const Control* select, unsigned channel)
{
    return std::clamp(select->getValue(channel), 0, DisqoraEngine::c_iEffects - 1);
}

} // namespace

// Overwrites what is remembered for the master and the decks with the deck set's preference
// tables. Those tables are flat, one run of c_iEffectValues entries per effect, so value k of
// effect e sits at e * c_iEffectValues + k.
void DisqoraEngine::fillEffectMemories()
{
    for (int e = 0; e < c_iEffects; ++e)
        for (int k = 0; k < c_iEffectValues; ++k)
        {
            const int knob = deck::MixerDeck::s_FXPotiPreferences[e * c_iEffectValues + k];
            const int button = deck::MixerDeck::s_FXButtonPreferences[e * c_iEffectValues + k];
            m_masterFxKnobs[e][k] = knob;
            m_masterFxButtons[e][k] = button;
            for (int d = 0; d < c_iDecks; ++d)
            {
                m_deckFxKnobs[d][e][k] = knob;
                m_deckFxButtons[d][e][k] = button;
            }
        }
}

// Selections are handled before knobs and buttons because a selection writes the remembered values
// into the controls and marks them, and the loops further down then deliver them in the same pass.
// A knob moved in the same block as a selection is therefore overwritten by the remembered value.
void DisqoraEngine::applyEffects()
{
    Control* select = ctl(MasterEffectSelect);
    if (consume(select))
    {
        const int v = select->getValue(0);
        const int row = effectRow(select, 0);
        m_decks.setMasterEffectButton(3, 0);
        m_decks.selectMasterEffect(static_cast<unsigned>(v));
        for (unsigned k = 0; k < c_iEffectValues; ++k)
            resend(ctl(MasterEffectKnob1 + k), 0, m_masterFxKnobs[row][k]);
        for (unsigned b = 0; b < c_rememberedButtons; ++b)
            resend(ctl(MasterEffectButton1 + b), 0, m_masterFxButtons[row][b]);
        resend(ctl(MasterEffectButton4), 0, 0);
    }
    // Read after the selection block, so that edits land in the row of the effect just chosen.
    // Values resent by the selection are stored back into the row they came from, which leaves it
    // unchanged.
    const int masterRow = effectRow(select, 0);
    for (unsigned k = 0; k < c_iEffectValues; ++k)
    {
        Control* knob = ctl(MasterEffectKnob1 + k);
        if (!consume(knob))
            continue;
        m_masterFxKnobs[masterRow][k] = knob->getValue(0);
        m_decks.setMasterEffectParameter(k, knob->getValue(0));
    }
    for (unsigned b = 0; b < c_iEffectValues; ++b)
    {
        Control* button = ctl(MasterEffectButton1 + b);
        if (!consume(button))
            continue;
        // Button 4 reaches the mixer like the others but is not stored, so its state does not come
        // back with the effect.
        if (b < c_rememberedButtons)
            m_masterFxButtons[masterRow][b] = button->getValue(0);
        m_decks.setMasterEffectButton(b, button->getValue(0));
    }

    Control* deckSelect = ctl(EffectSelect);
    for (int d = 0; d < c_iDecks; ++d)
    {
        if (!consume(deckSelect, d))
            continue;
        const int row = effectRow(deckSelect, d);
        m_decks.setDeckEffectButton(d, 3, 0);
        m_decks.selectDeckEffect(d, static_cast<unsigned>(deckSelect->getValue(d)));
        for (unsigned k = 0; k < c_iEffectValues; ++k)
            resend(ctl(EffectKnob1 + k), d, m_deckFxKnobs[d][row][k]);
        for (unsigned b = 0; b < c_rememberedButtons; ++b)
            resend(ctl(EffectButton1 + b), d, m_deckFxButtons[d][row][b]);
        resend(ctl(EffectButton4), d, 0);
    }
    for (unsigned k = 0; k < c_iEffectValues; ++k)
    {
        Control* knob = ctl(EffectKnob1 + k);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (!consume(knob, d))
                continue;
            m_deckFxKnobs[d][effectRow(deckSelect, d)][k] = knob->getValue(d);
            m_decks.setDeckEffectParameter(d, k, knob->getValue(d));
        }
    }
    for (unsigned b = 0; b < c_iEffectValues; ++b)
    {
        Control* button = ctl(EffectButton1 + b);
        for (int d = 0; d < c_iDecks; ++d)
        {
            if (!consume(button, d))
                continue;
            if (b < c_rememberedButtons)
                m_deckFxButtons[d][effectRow(deckSelect, d)][b] = button->getValue(d);
            m_decks.setDeckEffectButton(d, b, button->getValue(d));
        }
    }
}

// The cast drops the fraction, so a level of 0.5 becomes 127 and 1.0 becomes 255.
void DisqoraEngine::writeEffectMonitors()
{
    Control* m1 = ctl(EffectMonitor1);
    Control* m2 = ctl(EffectMonitor2);
    for (int d = 0; d < c_iDecks; ++d)
    {
        m1->setValue(d, static_cast<int>(m_decks.getDeckEffectMonitor(d, 0) * 255.0f));
        m2->setValue(d, static_cast<int>(m_decks.getDeckEffectMonitor(d, 1) * 255.0f));
    }
    ctl(MasterEffectMonitor1)->setValue(0, static_cast<int>(m_decks.getMasterEffectMonitor(0) * 255.0f));
    ctl(MasterEffectMonitor2)->setValue(0, static_cast<int>(m_decks.getMasterEffectMonitor(1) * 255.0f));
}

// A count above c_iDecks is cut to it, and an unchanged count returns early, in which case
// freeUnused has no effect. After a real change the effects are selected anew for the decks in
// use.
void DisqoraEngine::setDeckCount(unsigned count, bool freeUnused)
{
    count = std::min<unsigned>(count, c_iDecks);
    if (count == m_decks.getDeckCount())
        return;
    m_decks.setDeckCount(count, freeUnused);
    markEffectSelections(count);
}

void DisqoraEngine::enableAudioFX(bool on)
{
    m_decks.enableFX(on);
    if (on)
        markEffectSelections(m_decks.getDeckCount());
}

// Marks the selections without changing their values, so that applyEffects treats them as fresh:
// button 4 goes off and the remembered knobs and buttons 1 to 3 are sent again. Effect selections
// of decks at or above the given count are left unmarked.
void DisqoraEngine::markEffectSelections(unsigned decks)
{
    ctl(MasterEffectSelect)->setDirty(0, Control::eDirtyAll);
    for (unsigned d = 0; d < decks; ++d)
        ctl(EffectSelect)->setDirty(d, Control::eDirtyAll);
}

} // namespace engine
