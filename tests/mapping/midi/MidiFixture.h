// Controls as the engine makes them, the catalogue, a MIDI manager, and messages as bytes.
#pragma once

#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace miditest
{

using mapping::ControlAccessor;
using mapping::ControlAccessorManagerInput;
using mapping::midi::ControlAccessorManagerMidi;
using mapping::midi::ControlAccessorMidi;

// Unscoped with unsigned as its base, so an id goes straight into the managers' unsigned
// parameters without a cast.
enum Id : unsigned
{
    kPlay = 100,      // "Deck Play/Pause": toggle, four decks
    kVolume = 102,    // "Deck Volume": 0..255
    kTempo = 123,     // "Deck Tempo": 0..65536
    kEqLow = 301,     // "EQ Low": centred 0..127
    kCueSet = 201,    // "Deck Cue Set": trigger
    kLoopSize = 2384, // "Loop Length Select": stepped
    kMasterVolume = 6,
    kNotCatalogued = 31, // "EQ Mode": exists, not assignable
};

// m_midi works on pointers to controls held by m_controls, so the controls must be there first and
// go last. Tests map with add(), feed bytes with send() and read the result with value().
class MidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapping::ControlAccessorManager::init();
        m_controls.createControl("Deck Play/Pause", kPlay, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", kVolume, 4, Control::eKindContinuous, 0, 255, 255);
        m_controls.createControl("Deck Tempo", kTempo, 4, Control::eKindCentred, 0, 65536, 32768);
        m_controls.createControl("EQ Low", kEqLow, 4, Control::eKindCentred, 0, 127, 64);
        m_controls.createControl("Deck Cue Set", kCueSet, 4, Control::eKindTrigger, 0, 1, 0);
        m_controls.createControl("Loop Length Select", kLoopSize, 4, Control::eKindStepped, -1, 3, -1);
        m_controls.createControl("Master Volume", kMasterVolume, 1, Control::eKindContinuous, 0, 255, 200);
        m_controls.createControl("EQ Mode", kNotCatalogued, 4, Control::eKindWrapping, 0, 3, 0);
        ControlAccessorManagerInput::init(&m_controls);
        // kNotCatalogued is left out: its control exists but is not registered, which is what
        // makes it unassignable.
        for (const unsigned id : {kPlay, kVolume, kTempo, kEqLow, kCueSet, kLoopSize, kMasterVolume})
            ControlAccessorManagerInput::registerControl("Deck.Test", id);
        // The focused deck is static and outlives a test, so it is set here and put back in
        // TearDown.
        Control::s_iFocusedDeck = 0;
    }
    void TearDown() override
    {
        // The accessors go while both managers are still up. Left to its destructor, m_midi would
        // go after TearDown, and so after deInit.
        m_midi.reset();
        mapping::ControlAccessorManager::deInit();
        ControlAccessorManagerInput::deInit();
        Control::s_iFocusedDeck = 0;
    }

    Control* control(unsigned id) { return m_controls.getControlByID(id); }
    int value(unsigned id, unsigned channel = 0) { return control(id)->getValue(channel); }

    // One message as the audio thread hands it over.
    bool send(uint8_t status, uint8_t data1, uint8_t data2)
    {
        // Where char is signed, a status such as 0x90 does not fit it, and a brace list refuses
        // the narrowing without the casts.
        const char message[3] = {static_cast<char>(status), static_cast<char>(data1),
                                 static_cast<char>(data2)};
        // Lives until the return, so the guard covers processMidiIn and none of the test around
        // it.
        QV::RealTimeScope realTime;
        return m_midi->processMidiIn(message);
    }

    // controller is 0..127 for a control change, 256 plus the note number for a note, or
    // kPitchBend. midiChannel counts from zero, -1 meaning any; channel is the deck. Tests do not
    // delete the accessor returned.
    ControlAccessorMidi* add(int page, unsigned id, ControlAccessor::eAccessType type, unsigned mode,
                             int midiChannel, int controller, int channel = 0)
    {
        return m_midi->createAccessor(page, control(id), type, channel, mode, midiChannel, controller);
    }

    // Declared before m_midi, so destroyed after it.
    ControlManager m_controls;
    std::unique_ptr<ControlAccessorManagerMidi> m_midi = std::make_unique<ControlAccessorManagerMidi>();
};

} // namespace miditest
