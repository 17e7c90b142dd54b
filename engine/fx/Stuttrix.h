#pragma once

#include "engine/fx/TapTempo.h"

#include <cstdint>

namespace engine::fx
{

// "Stuttrix": a tempo-locked beat slicer. Each press of Action starts a new
// recording; while held, a loop of a chosen number of sixteenths from the
// first bar of that recording replaces the input, optionally rotated, reversed
// and gated. Driven as FXParamWrapper<Stuttrix>. Audio thread.
class Stuttrix
{
public:
    static constexpr int32_t kRecordLength = 500000;
    static constexpr int32_t kPreRollLength = 44100;
    static constexpr int32_t kPreRollDelay = 100;
    static constexpr unsigned kBufferFloats = 2 * kRecordLength + 2 * kPreRollLength;
    // Sixteenths per slice by Length step.
    static const float s_05395E80[9];

    void setUp(float sampleRate, float* buffer);
    void endInit();

    void processEventInP1(float v) { m_fP1 = v; }
    void processEventInP2(float v); // Length
    void processEventInP3(float v); // Rot
    void processEventInP4(float v); // Gate
    void processEventInB1(float v); // Tap
    void processEventInB2(float v); // Action
    void processEventInB3(float v); // Sync
    void processEventInB4(float v); // Rev
    void processEventInBPM(float bpm);
    void processEventInXFaderX(float x) { m_fX = x; }
    void processEventInXFaderY(float y) { m_fY = y; }
    float monitorS1() const { return m_Tap.m_fActive; }
    float monitorS2() const { return 0.0f; }

    void processAudio(float& a0, float& a1, float& a2, float& a3);

private:
    void updateGrid();
    void updateReadPosition();

    // Inputs
    float m_fSampleRate = 0.0f;
    float m_fP1 = 0.0f;
    float m_fLength = 0.0f; // sixteenths, from the table
    float m_fRot = 0.0f;
    float m_fGate = 0.0f;
    float m_fSync = 0.0f;
    float m_fBPM = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

    TapTempo m_Tap;

    // Grid
    int32_t m_iN16 = 0;
    int32_t m_iBar = 0;

    // Rotation low-pass (16·Rot, about 1 Hz)
    float m_fRotIn = 0.0f;
    float m_fRotPrevIn = 0.0f;
    float m_fRotOut = 0.0f;
    float m_fRotA = 0.0f;
    float m_fRotB = 0.0f;
    int32_t m_iRotStep = 0;
    int32_t m_iLastRotStep = 0;
    float m_fOffset = 0.0f;        // sixteenths
    float m_fLatchedOffset = 0.0f; // at the last slice start

    // Gate
    float m_fGateFraction = 0.0f;
    float m_fFill = 0.0f;
    int32_t m_iDirection = 1;

    // Values latched at each sixteenth step
    int32_t m_iStepClock = 0;
    float m_fLatchedLength = 0.0f;
    int32_t m_iSliceLength = 0; // K
    int32_t m_iLatchedDirection = 1;
    float m_fGateLength = 0.0f; // Lg
    float m_fGateEnd = 0.0f;    // Lg + 2000
    float m_fOpenSlope = 0.0f;
    float m_fCloseSlope = 0.0f;

    int32_t m_iSliceCounter = 0;
    float m_fEnvelope = 0.0f;
    float m_fEnvelopeSlope = 0.0f;

    // Recording
    int32_t m_iRecordPos = 0; // g
    int32_t m_iWritePos = 0;
    int32_t m_iReadLimit = 0;
    int32_t m_iFillCount = 0;
    int32_t m_iPreRollIndex = 0;
    float m_fPreRoll[2] = {};

    // Playback
    int32_t m_iReadPos = 0; // P'
    int32_t m_iHeadOffset[2] = {};
    float m_fHeadMix = 0.0f; // weight of head 1
    float m_fHeadSlope = 0.0f;
    float m_fHeadRamp = 0.0f;

    float m_fDry = 0.0f; // h: 1 dry, 0 slice
    float m_fDrySlope = 0.0f;
    float m_fDryRamp = 0.0f;
    int32_t m_iAction = 0;

    float* m_pRecord[2] = {};
    float* m_pPreRollLine[2] = {};
};

} // namespace engine::fx
