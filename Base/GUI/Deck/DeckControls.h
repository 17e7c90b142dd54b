// How the deck forms read and write application controls: by id, on the deck's channel. A write
// stores a changed value and marks it for every consumer (Control::setValue); a command write
// marks even an equal value, so that a jump, a cue selection or a move press written twice in a
// row acts twice even when the engine had no block in between to reset the control.
// User-interface thread only; values are read without a lock.
#pragma once

#include "controls/Control.h"
#include "controls/ControlManager.h"

namespace Base::GUI::Deck
{

// The window controls the deck forms read (the main window creates them).
enum EWindowControl : unsigned
{
    kWindowDeckModeSelect = 2580, // 0 snap, 1 CD, 2 vinyl; channel 0
    kWindowDeckZoom = 4161,       // -1, 0, 1 per deck
};

// The values of "Window Deck Mode Select": what the mouse does on a waveform.
enum EDeckMode : int
{
    kSnap = 0,
    kCD = 1,
    kVinyl = 2,
};

class DeckControls
{
public:
    explicit DeckControls(ControlManager* manager = nullptr) : m_pManager(manager) {}
    void setManager(ControlManager* manager) { m_pManager = manager; }
    ControlManager* manager() const { return m_pManager; }

    Control* get(unsigned id) const { return m_pManager != nullptr ? m_pManager->getControlByID(id) : nullptr; }
    // 0 for a missing control.
    int read(unsigned id, unsigned channel) const
    {
        const Control* c = get(id);
        return c != nullptr && channel < c->getChannels() ? c->getValue(channel) : 0;
    }
    void set(unsigned id, unsigned channel, int value) const
    {
        Control* c = get(id);
        if (c != nullptr && channel < c->getChannels())
            c->setValue(channel, value);
    }
    // A command: marked for every consumer even when the value is the stored one.
    void fire(unsigned id, unsigned channel, int value) const
    {
        Control* c = get(id);
        if (c == nullptr || channel >= c->getChannels())
            return;
        c->setValueSilent(channel, value);
        c->setDirty(channel, Control::eDirtyAll);
    }
    // Tests and clears the user-interface bit of the channel's dirty mask.
    bool takeGUIDirty(unsigned id, unsigned channel) const
    {
        Control* c = get(id);
        return c != nullptr && channel < c->getChannels() && c->testAndClearDirty(channel, Control::eDirtyGUI);
    }

private:
    ControlManager* m_pManager;
};

} // namespace Base::GUI::Deck
