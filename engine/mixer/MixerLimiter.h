// One output side's limiter: a three-band split whose bands and sum are each held within the
// ceiling, half a decibel below full scale, by an instant-attack envelope that relaxes back.
#pragma once

namespace engine::mixer
{

// Audio thread; plain state, no allocation.
class MixerLimiter
{
public:
    // The largest magnitude out: -0.5 dBFS.
    static constexpr float c_fCeiling = 0.94406088f;
    void setRate(float fRate);
    // Always within [-c_fCeiling, c_fCeiling]; a signal below the ceiling passes unchanged once
    // the envelopes have settled.
    float process(float x);
    // True while any envelope holds a band or the sum more than about 0.4 dB down.
    bool isReducing() const;

private:
    static constexpr float c_fToCeiling = 1.0f / c_fCeiling;
    float m_fRate = 0.0f;
    float m_fSplit = 0.0f;
    float m_fState1 = 0.0f;
    float m_fState2 = 0.0f;
    float m_fEnvLow = 1.0f;
    float m_fEnvMid = 1.0f;
    float m_fEnvHigh = 1.0f;
    float m_fEnvSum = 1.0f;
};

} // namespace engine::mixer
