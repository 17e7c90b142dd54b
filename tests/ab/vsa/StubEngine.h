// A stand-in for the application's engine behind the audio glue: a sine, a pass-through or
// silence per engine block, MIDI kept as it arrives, and the MIDI clock sender driven per block.
#pragma once

#include "ab/src/vsa/AudioApp.h"
#include "ab/src/vsa/MidiOut.h"
#include "dsp/src/AudioWave.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// Answers the audio glue's engine calls with predictable results. initEngine fixes the rate and
// block size that later blocks rely on, processAudio writes one output pair per block and drives
// the clock sender, and processMidiMsg keeps three bytes of each message. The block and message
// counts are atomic, so another thread can watch them rise while audio runs.
class StubEngine : public AudioApp
{
public:
    enum class Mode
    {
        Sine,
        PassThrough,
    };

    explicit StubEngine(Mode mode) : m_mode(mode) {}

    bool initEngine(unsigned int rate, unsigned int& blockSize, bool choose) override
    {
        m_uRate = rate;
        // With choose set, the four listed rates dictate the size, so 48000 gives 139 frames;
        // another rate keeps the caller's value.
        if (choose)
            blockSize = rate == 44100   ? 128
                        : rate == 48000 ? 139
                        : rate == 88200 ? 256
                        : rate == 96000 ? 279
                                        : blockSize;
        m_uBlock.store(blockSize);
        return true;
    }

    void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames) override
    {
        float* left = outputs[m_uPair][0].getData();
        float* right = outputs[m_uPair][1].getData();
        const float* in = inputs[0].getData();
        for (unsigned int i = 0; i < frames; ++i)
        {
            float v = 0.0f;
            if (m_mode == Mode::Sine)
            {
                v = 0.5f * static_cast<float>(std::sin(m_dPhase));
                m_dPhase += 2.0 * M_PI * m_dFrequency / m_uRate;
                // One subtraction is enough while the frequency stays below the rate. At 1000 Hz
                // and 44100 a step is about 0.142 radians.
                if (m_dPhase > 2.0 * M_PI)
                    m_dPhase -= 2.0 * M_PI;
            }
            else if (in != nullptr)
            {
                v = in[i];
            }
            if (left != nullptr)
                left[i] = v;
            if (right != nullptr)
                right[i] = v;
        }
        if (m_bClock)
        {
            // The start is sent once, from the first block that finds the clock switched on.
            if (!m_bClockStarted)
            {
                m_midiOut.startClock();
                m_bClockStarted = true;
            }
            m_midiOut.updateClock(frames * 1000.0 / m_uRate, 120.0);
        }
        m_uBlocks.fetch_add(1, std::memory_order_relaxed);
    }

    void processMidiMsg(char* message) override
    {
        const uint32_t n = m_uMidi.load(std::memory_order_relaxed);
        if (n < 1024)
        {
            m_midi[n][0] = static_cast<uint8_t>(message[0]);
            m_midi[n][1] = static_cast<uint8_t>(message[1]);
            m_midi[n][2] = static_cast<uint8_t>(message[2]);
            // The release store follows the three bytes, so a reader that acquires the count finds
            // those messages complete. Messages past 1024 are dropped.
            m_uMidi.store(n + 1, std::memory_order_release);
        }
    }

    Mode m_mode;
    double m_dFrequency = 1000.0;
    // The output pair the engine plays on (0 the master, 1 the monitor, ...).
    unsigned int m_uPair = 0;
    double m_dPhase = 0.0;
    unsigned int m_uRate = 44100;
    std::atomic<unsigned int> m_uBlock{0};
    std::atomic<uint64_t> m_uBlocks{0};
    uint8_t m_midi[1024][3] = {};
    std::atomic<uint32_t> m_uMidi{0};
    MidiOut m_midiOut;
    bool m_bClock = false;
    bool m_bClockStarted = false;
};
