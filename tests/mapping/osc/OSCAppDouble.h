// An application for the OSC tests: the engine's OSC controls, and the values it is asked to
// send, kept in fixed storage because sending runs under the real-time guard.
#pragma once

#include "controls/ControlManager.h"
#include "tests/support/AppBaseDouble.h"

#include <cstring>
#include <string>
#include <vector>

// Registers a small set of controls, with one channel for the global ones and four for the deck
// ones, and records each value passed to sendOscControl in m_sent, which tests read back as text.
class OSCAppDouble : public AppBaseDouble
{
public:
    struct Sent
    {
        // Holds 31 characters and the closing NUL; a longer control name is cut.
        char name[32];
        int deck;
        float value;
    };

    OSCAppDouble()
    {
        m_controls.createControl("X-Fader", 5, 1, Control::eKindContinuous, 0, 255, 128);
        m_controls.createControl("Master Volume", 6, 1, Control::eKindContinuous, 0, 255, 200);
        m_controls.createControl("Deck Play/Pause", 100, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", 102, 4, Control::eKindContinuous, 0, 255, 255);
        m_controls.createControl("Deck Tempo", 123, 4, Control::eKindCentred, 0, 65536, 32768);
        m_controls.createControl("Audio Recorder On", 2056, 1, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Broadcasting On", 2057, 1, Control::eKindToggle, 0, 1, 0);
        // Clears the dirty flags of every channel, so that a test sees only changes made after
        // construction.
        for (int i = 0; i < m_controls.getControls(); ++i)
        {
            Control* control = m_controls.getControlIndex(i);
            for (unsigned channel = 0; channel < control->getChannels(); ++channel)
                control->testAndClearDirty(channel, Control::eDirtyAll);
        }
        m_sent.reserve(256);
    }

    ControlManager* getControlManager() override { return &m_controls; }
    void sendOscControl(const std::string& name, int deck, float value) override
    {
        // A full list drops the value instead of growing, since push_back would then allocate
        // under the guard.
        if (m_sent.size() == m_sent.capacity())
            return;
        // The braces zero the name, so the strncpy below, one byte short of the array, leaves it
        // terminated.
        Sent sent{{}, deck, value};
        std::strncpy(sent.name, name.c_str(), sizeof(sent.name) - 1);
        m_sent.push_back(sent);
    }
    // Gives each value in thousandths, cut toward zero: "X-Fader" on deck 0 at 0.5 becomes
    // "X-Fader@0=500". It allocates, so call it outside the real-time guard.
    std::vector<std::string> sentText() const
    {
        std::vector<std::string> text;
        for (const Sent& sent : m_sent)
            text.push_back(std::string(sent.name) + "@" + std::to_string(sent.deck) + "=" +
                           std::to_string(static_cast<int>(sent.value * 1000)));
        return text;
    }

    ControlManager m_controls;
    std::vector<Sent> m_sent;
};
