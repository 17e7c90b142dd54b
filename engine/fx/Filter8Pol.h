#pragma once

#include "engine/fx/NullEffect.h"

#include <cstdint>

namespace engine::fx
{

// "Filter X6": an eight-pole band or notch filter from a four-pole high-pass
// (run at twice the sample rate) and a four-pole low-pass, each two
// state-variable sections. Also the channel strip's deck filter. Audio thread,
// except getFilterResponse (display, any thread that owns the object).
class Filter8Pol : public NullEffect
{
public:
    Filter8Pol();

    void init(float sampleRate, float* buffer, unsigned bufferLength) override;
    void setP1(float value) override; // low edge
    void setP2(float value) override; // resonance
    void setP3(float value) override; // width
    void setP4(float value) override; // wet amount
    void setB1(float value) override; // notch mode
    void setB4(float value) override; // "On"
    void processEffect(float& left, float& right, float& cueLeft, float& cueRight) override;

    // Display heights (0 .. height - 1) of the modelled magnitude response at
    // count log-spaced frequencies from 30 Hz; 0 dB sits at mid height and the
    // whole height spans 60 dB.
    void getFilterResponse(unsigned* values, unsigned count, unsigned height) const;

    // Frequency of a note in semitones (69 = 440 Hz), within the exponent
    // table's limits: 0 Hz below its first entry, 2^20 Hz at and above its last.
    static float noteToHz(float note);

private:
    struct Section
    {
        float m_fBand = 0.0f;
        float m_fLow = 0.0f;
    };

    struct Channel
    {
        Section m_Hp1, m_Hp2, m_Lp1, m_Lp2;
    };

    struct Ramp
    {
        float m_fCurrent;
        float m_fTarget;
        float m_fStep;
    };

    void updateEdges();
    void updateCoefficients();
    void updateGainTarget();
    void startRamps();
    float processChannel(Channel& ch, float x) const;

    float m_fSampleRate = 44100.0f;
    float m_fInvSampleRate = 1.0f / 44100.0f;

    Channel m_Channel[2];

    float m_fHpK = 0.0f;
    float m_fHpG = 0.0f;
    float m_fHpScale = 0.5f;
    float m_fLpK = 0.0f;
    float m_fLpG = 1e-12f;

    float m_fSeriesMix = 1.0f;
    float m_fParallelMix = 0.0f;

    Ramp m_OutputGain = {1.0f, 1.0f, 0.0f};
    Ramp m_MainMix = {0.0f, 0.0f, 0.0f};
    Ramp m_Amount = {0.0f, 0.0f, 0.0f};
    int32_t m_iRampCounter = 0;

    float m_fLowNote = 80.0f;
    float m_fWidth = 120.0f;
    float m_fResonance = 0.4f;

    // Table positions of each half: frequency column and fraction, resonance row
    // base (row × 11) and fraction.
    float m_fHpColumn = 0.0f, m_fHpColumnFrac = 0.0f, m_fHpRowBase = 0.0f, m_fHpRowFrac = 0.0f;
    float m_fLpColumn = 0.0f, m_fLpColumnFrac = 0.0f, m_fLpRowBase = 0.0f, m_fLpRowFrac = 0.0f;

    float m_fTableG[121];
    float m_fTableK[121];
};

} // namespace engine::fx
