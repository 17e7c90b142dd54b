// One output side's limiter: a three-band split whose bands and sum are each held within
// full scale by an instant-attack envelope that relaxes back toward 1.0.
#pragma once

namespace engine::mixer
{

// Audio thread; plain state, no allocation.
class MixerLimiter
{
public:
    void setRate(float fRate);
    // Always within [-1, 1].
    float process(float x);
    // True while any envelope holds a band or the sum more than about 0.4 dB down.
    bool isReducing() const;

private:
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
