// The application's side of the audio glue as far as the MIDI mapping goes: every short
// message of a block goes to the MIDI manager, and the engine renders silence.
#pragma once

#include "ab/src/vsa/AudioApp.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"

#include <atomic>

class MappingApp : public AudioApp
{
public:
    explicit MappingApp(mapping::midi::ControlAccessorManagerMidi* midi) : m_pMidi(midi) {}
    bool initEngine(unsigned int rate, unsigned int& blockSize, bool choose) override
    {
        if (choose)
            blockSize = rate == 48000 ? 139 : 128;
        return true;
    }
    void processAudio(AudioWave*, AudioWave (*)[2], unsigned int) override {}
    void processMidiMsg(char* message) override
    {
        if (m_pMidi->processMidiIn(message))
            m_uHandled.fetch_add(1, std::memory_order_relaxed);
    }

    mapping::midi::ControlAccessorManagerMidi* m_pMidi;
    std::atomic<unsigned> m_uHandled{0};
};
