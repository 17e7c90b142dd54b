#include "engine/mixer/MixerLimiter.h"

namespace engine::mixer
{

namespace
{
// Release per sample and its complement; the release does not follow the rate.
constexpr float c_fReleaseLow = 0.99997735f, c_fRestLow = 2.2649765e-5f;
constexpr float c_fReleaseMid = 0.999909759f, c_fRestMid = 9.0241432e-5f;
constexpr float c_fReleaseHigh = 0.999640584f, c_fRestHigh = 3.5941601e-4f;
constexpr float c_fReleaseSum = 0.999928296f, c_fRestSum = 7.1704388e-5f;

float shape(float p, float& env, float release, float rest)
{
    float out;
    if (p > env)
    {
        out = 1.0f;
        env = p;
    }
    else if (p < -env)
    {
        out = -1.0f;
        env = -p;
    }
    else
        out = p / env;
    env = env * release + rest;
    return out;
}
} // namespace

void MixerLimiter::setRate(float fRate)
{
    m_fRate = fRate;
    m_fSplit = static_cast<float>((1.0 / fRate) * 3078.67);
}

float MixerLimiter::process(float x)
{
    // The bands and the sum are held within the ceiling, not within full scale: a peak the
    // envelopes take at once comes out at the ceiling, and a sample at full scale is a clipped
    // one on a converter and in a 16-bit recording.
    x *= c_fToCeiling;
    const float mid = 2.0f * m_fState2;
    const float low = m_fState1;
    const float high = x - (mid + low);
    m_fState2 = high * m_fSplit;
    m_fState1 = m_fState2 * m_fSplit + 1e-12f;
    const float sum = shape(high, m_fEnvHigh, c_fReleaseHigh, c_fRestHigh) +
                      shape(mid, m_fEnvMid, c_fReleaseMid, c_fRestMid) +
                      shape(low, m_fEnvLow, c_fReleaseLow, c_fRestLow);
    return shape(sum, m_fEnvSum, c_fReleaseSum, c_fRestSum) * c_fCeiling;
}

bool MixerLimiter::isReducing() const
{
    return m_fEnvLow > 1.05f || m_fEnvMid > 1.05f || m_fEnvHigh > 1.05f || m_fEnvSum > 1.05f;
}

} // namespace engine::mixer
