#pragma once

#include "engine/fx/DelayLine.h"

#include <cstdint>

namespace engine::fx
{

// "Reverb": two cross-coupled halves, each three all-pass delays, a tone shelf
// pair and a modulated long delay that feeds the other half. Half A takes the
// right input and feeds the right output, half B the left. Driven as
// FXParamWrapper<Reverb>. Audio thread.
class Reverb
{
public:
    static constexpr unsigned kLineLength = 192000;
    static constexpr unsigned kBufferFloats = 8 * kLineLength;

    void setUp(float sampleRate, float* buffer);
    void endInit();

    void processEventInP1(float v); // Size
    void processEventInP2(float v) { m_fModTarget = v; }
    void processEventInP3(float v); // Tone
    void processEventInP4(float v); // Amt
    void processEventInB1(float v); // InOn
    void processEventInB2(float v); // Put
    void processEventInB3(float v) { m_fB3 = v; }
    void processEventInB4(float v);
    void processEventInBPM(float bpm) { m_fBPM = bpm; }
    void processEventInXFaderX(float x) { m_fX = x; }
    void processEventInXFaderY(float y) { m_fY = y; }
    float monitorS1() const { return m_fLfoPosition; }
    float monitorS2() const { return 0.0f; }

    void processAudio(float& a0, float& a1, float& a2, float& a3);

private:
    struct AllPass
    {
        DelayLine m_Line;
        float m_fD = 0.0f;
        int32_t m_iLength = 0; // samples
    };

    struct Half
    {
        AllPass m_AllPass[3];
        DelayLine m_LongLine;
        // Lengths in seconds: three all-passes, then the long delay.
        float m_fStart[4] = {};
        float m_fTarget[4] = {};
        float m_fCurrent[4] = {};
        float m_fGlide = 0.0f;
        float m_fDecayGain = 0.0f;
        // Tone shelves
        float m_fHighA = 0.0f, m_fHighB0 = 0.0f, m_fHighB1 = 0.0f, m_fHighState = 0.0f;
        float m_fLowA = 0.0f, m_fLowB0 = 0.0f, m_fLowB1 = 0.0f, m_fLowState = 0.0f;
        float m_fFeedback = 0.0f;
    };

    void processEventInP1Targets();
    void updateHalfLengths(Half& half);
    void updateDecayGain(Half& half);
    void updateGate();
    float runHalf(Half& half, float x, uint32_t w);
    void glide(Half& half);

    // Inputs
    float m_fSampleRate = 0.0f;
    float m_fSize = 0.0f;
    float m_fModTarget = 0.0f;
    float m_fTone = 0.0f;
    float m_fAmt = 0.0f;
    float m_fInOn = 0.0f;
    float m_fPut = 0.0f;
    float m_fB3 = 0.0f;
    float m_fOn = 0.0f;
    float m_fBPM = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

    float m_fGate = 0.0f;
    float m_fRT = 0.0f;
    float m_fMod = 0.0f; // smoothed
    float m_fPhase = 0.0f;
    float m_fLfoPosition = 0.0f;
    float m_fWet = 0.0f;
    float m_fDry = 0.0f;
    float m_fOneMinusOn = 0.0f;

    // Constants
    float m_fGlideIncrement = 0.0f;
    float m_fInvRate = 0.0f;
    float m_fModCoefficient = 0.0f;
    float m_fOmegaScale = 0.0f;

    Half m_HalfA;
    Half m_HalfB;
    uint32_t m_uWriteIndex = 0;
};

} // namespace engine::fx
