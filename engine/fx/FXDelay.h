#pragma once

#include "engine/fx/DelayLine.h"
#include "engine/fx/TapTempo.h"

#include <cstdint>

namespace engine::fx
{

// "Delay": a stereo tempo-synced echo with a band-limited, softly saturating
// feedback path, a freeze that loops the echo, and tap tempo. Driven as
// FXParamWrapper<FXDelay>. Audio thread.
class FXDelay
{
public:
    static constexpr unsigned kLineLength = 384000;
    static constexpr unsigned kBufferFloats = 3 * kLineLength;
    // Beats per echo by Time step ("1/1" .. "1/32").
    static const float s_04155D88[10];

    void setUp(float sampleRate, float* buffer);
    void endInit();

    void processEventInP1(float v); // Time
    void processEventInP2(float v); // Width
    void processEventInP3(float v); // Mid
    void processEventInP4(float v) { m_fAmt = v; }
    void processEventInB1(float v); // Freeze
    void processEventInB2(float v); // Tap
    void processEventInB3(float v); // Sync
    void processEventInB4(float v) { m_fOn = v; }
    void processEventInBPM(float bpm);
    void processEventInXFaderX(float x) { m_fX = x; }
    void processEventInXFaderY(float y) { m_fY = y; }
    float monitorS1() const { return m_Tap.m_fActive; }
    float monitorS2() const { return 0.0f; }

    void processAudio(float& a0, float& a1, float& a2, float& a3);

private:
    struct OnePole
    {
        float m_fA = 0.0f;
        float m_fB = 0.0f; // input gain
        float m_fPrevIn = 0.0f;
        float m_fPrevOut = 0.0f;
    };

    void updatePeriod();
    void updateFilters();

    // Inputs
    float m_fSampleRate = 0.0f;
    float m_fTime = 0.0f;
    float m_fWidth = 0.0f;
    float m_fMid = 0.0f;
    float m_fAmt = 0.0f;
    float m_fFreeze = 0.0f;
    float m_fSync = 0.0f;
    float m_fOn = 0.0f;
    float m_fBPM = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

    // Constants
    float m_fPiOverRate = 0.0f;
    float m_fC10ms = 0.0f;
    float m_fC100ms = 0.0f;

    float m_fBeats = 0.0f;
    float m_fPeriod = 0.0f;         // target P, seconds per beat
    float m_fSmoothedPeriod = 0.0f; // Ps
    float m_fWidthFactor = 0.0f;
    float m_fMidFrequency = 0.0f;

    OnePole m_HighPass[2];
    OnePole m_LowPass[2];
    float m_fDelayed[2] = {}; // read in the previous call

    float m_fLastFreezeRead = 0.0f;
    float m_fHeldFreeze = 0.0f;
    float m_fF = 0.0f;
    float m_fJ = 0.0f;

    TapTempo m_Tap;
    float m_fBeatsPerSecond = 0.0f;

    DelayLine m_FreezeLine;
    DelayLine m_Line[2];
    uint32_t m_uWriteIndex = 0;
};

} // namespace engine::fx
