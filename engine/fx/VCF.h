#pragma once

#include "engine/fx/TapTempo.h"

#include <cstdint>

namespace engine::fx
{

// "Filter:92": a stereo resonant multimode filter (seven modes) with a triangle
// LFO on the cutoff, tap tempo and beat sync; two modes let the crossfader set
// the cutoff. Driven as FXParamWrapper<VCF>. Audio thread.
class VCF
{
public:
    static constexpr unsigned kBufferFloats = 0;

    void setUp(float sampleRate, float* buffer);
    void endInit();

    void processEventInP1(float v); // Mode
    void processEventInP2(float v); // Q
    void processEventInP3(float v); // Frq
    void processEventInP4(float v); // LFO depth
    void processEventInB1(float v) { m_fB1 = v; }
    void processEventInB2(float v); // Tap
    void processEventInB3(float v); // Sync
    void processEventInB4(float v) { m_fOn = v; }
    void processEventInBPM(float bpm);
    void processEventInXFaderX(float x);
    void processEventInXFaderY(float y);
    float monitorS1() const { return m_Tap.m_fActive; }
    float monitorS2() const { return m_fLfoPosition; }

    void processAudio(float& a0, float& a1, float& a2, float& a3);

private:
    enum eResponse
    {
        eLowPass,
        eBandPass,
        eHighPass
    };
    enum eSource
    {
        eKnob,
        eXFaderX,
        eXFaderY
    };

    void updateCutoffFromSource();
    void updateCoefficients();
    void updateIncrement();
    void updateSyncedRate();

    // Inputs
    float m_fSampleRate = 0.0f;
    float m_fModeKnob = 0.0f;
    float m_fQ = 0.0f;
    float m_fFrq = 0.0f;
    float m_fB1 = 0.0f;
    float m_fSync = 0.0f;
    float m_fOn = 0.0f;
    float m_fBPM = 0.0f;
    float m_fX = 0.0f;
    float m_fY = 0.0f;

    // Constants
    float m_fOmegaScale = 0.0f;
    float m_fA10 = 0.0f;

    // Mode
    int32_t m_iMode = 0;
    int32_t m_iResponse = 0;
    int32_t m_iSource = 0;
    int32_t m_iInvert = 0;
    float m_fOneMinusX = 0.0f;
    float m_fOneMinusY = 0.0f;
    float m_fC = 0.0f;
    float m_fCMod = 0.0f;

    // Coefficients, the same for both channels
    float m_fG = 0.0f;
    float m_fInvG = 0.0f;
    float m_fK = 0.0f;
    float m_fPrevG = 0.0f;
    float m_fPrevK = 0.0f;

    // LFO
    float m_fPhase = 0.0f;
    float m_fIncrement = 0.0f;
    float m_fDepth = 0.0f;
    float m_fModulation = 0.0f;
    float m_fLfoPosition = 0.0f;

    TapTempo m_Tap;
    float m_fBeatsPerSecond = 0.0f;
    float m_fSyncedRate = 0.0f;
    float m_fFreeRate = 0.0f;

    // Output mix
    float m_fGain[3] = {};
    float m_fGainTarget[3] = {};
    float m_fJ = 0.0f;

    // Per channel
    float m_fLp[2] = {};
    float m_fBp[2] = {};
    float m_fPrevX[2] = {};
};

} // namespace engine::fx
