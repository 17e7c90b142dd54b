#pragma once

#include "engine/fx/DelayLine.h"

#include <cstdint>

namespace engine::fx
{

// "Flanger": a short delay swept by a triangle LFO with soft-limited feedback;
// "Action" restarts the sweep and briefly lifts feedback and wet level. Driven
// as FXParamWrapper<Flanger>. Audio thread.
class Flanger
{
public:
    static constexpr unsigned kLineLength = 24000;
    static constexpr unsigned kBufferFloats = 2 * kLineLength;

    void setUp(float sampleRate, float* buffer);
    void endInit();

    void processEventInP1(float v); // Speed
    void processEventInP2(float v); // Depth
    void processEventInP3(float v); // Mid
    void processEventInP4(float v); // Amt
    void processEventInB1(float v) { m_fB1 = v; }
    void processEventInB2(float v); // Action
    void processEventInB3(float v) { m_fB3 = v; }
    void processEventInB4(float v);
    void processEventInBPM(float bpm) { m_fBPM = bpm; }
    void processEventInXFaderX(float x) { m_fX = x; }
    void processEventInXFaderY(float y) { m_fY = y; }
    float monitorS1() const { return m_fLfoPosition; }
    float monitorS2() const { return m_fEnvelope; }

    void processAudio(float& a0, float& a1, float& a2, float& a3);

private:
    // Inputs
    float m_fSampleRate = 0.0f;
    float m_fSpeed = 0.0f;
    float m_fDepth = 0.0f;
    float m_fMid = 0.0f;
    float m_fAmt = 0.0f;
    float m_fB1 = 0.0f;
    float m_fB3 = 0.0f;
    float m_fAction = 0.0f;
    float m_fOn = 0.0f;
    float m_fOneMinusOn = 0.0f;
    float m_fBPM = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

    float m_fPhase = 0.0f;
    float m_fIncrement = 0.0f;
    float m_fLfoPosition = 0.0f;
    float m_fAmplitude = 0.0f; // seconds
    float m_fOffset = 0.0f;    // seconds

    float m_fPrevAction = 0.0f;
    float m_fHeld = 0.0f;
    float m_fRelease = 0.0f;
    float m_fPrevPulse = 0.0f;
    float m_fEnvelope = 0.0f;
    float m_fEnvA = 0.0f;
    float m_fEnvB = 0.0f;

    float m_fWetBase = 0.0f;
    float m_fClipBound = 0.0f;
    float m_fClipSlope = 0.0f;
    float m_fFeedback[2] = {};

    DelayLine m_Line[2];
    uint32_t m_uWriteIndex = 0;
};

} // namespace engine::fx
