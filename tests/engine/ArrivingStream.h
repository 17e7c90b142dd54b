// A stream reader whose arrived share the test sets, as a radio or store preview arrives: 100
// frames of 1024 silent samples at 44.1 kHz.
#pragma once

#include "audiofiles/AudioStream.h"

#include <algorithm>
#include <atomic>

class ArrivingStream : public AudioStream
{
public:
    static inline std::atomic<float> s_available{0.0f};
    int getSampleRate() override { return 44100; }
    float getAvialableData() const override { return s_available; }
    bool open(const char*) override { return true; }
    int getFrameSize() override { return 1024; }
    int getMaxFrames() override { return 100; }
    int seekToFrame(int frame) override { return m_frame = frame; }
    int getCurrentFrame() override { return m_frame; }
    float getMSPerFrame() override { return 1024 / 44.1f; }
    int fetchData(float* left, float* right) override
    {
        std::fill_n(left, 1024, 0.0f);
        std::fill_n(right, 1024, 0.0f);
        return ++m_frame <= 100 ? 1024 : 0;
    }

private:
    int m_frame = 0;
};
