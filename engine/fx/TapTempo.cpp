#include "engine/fx/TapTempo.h"

#include "engine/fx/FXMath.h"

#include <limits>

namespace engine::fx
{

void TapTempo::setUp(float sampleRate)
{
    m_fSampleRate = sampleRate;
    m_fTapRate = 2.0f;
    m_fTimeOut = 8.0f;
    m_fHoldDecay = 1.0f - FXMath::smoothingCoefficient(0.5f, sampleRate);
}

void TapTempo::beginSample()
{
    m_fHold *= m_fHoldDecay;
    // Saturates instead of overflowing after hours without a tap.
    if (m_iSamplesSinceTap < std::numeric_limits<int32_t>::max())
        ++m_iSamplesSinceTap;
}

void TapTempo::windowStep()
{
    m_fActive = m_fWindow > 0.5f ? 1.0f : 0.0f;
    const float t = m_fTimeOut * (m_fHold >= 0.5f ? 1.0f : 0.0f) * m_fSampleRate;
    m_fWindow *= 1.0f - (t >= 1.0f ? 0.693147f / t : 0.693147f);
    if (m_fActive == 0.0f)
    {
        m_iTapCount = 0;
        m_fSummedIntervals = 0.0f;
        m_fTimeOut = 8.0f;
    }
}

void TapTempo::endSample()
{
    if (!(m_fTapInput > 0.5f))
        m_fHold = 1.0f;
}

bool TapTempo::tap(float value)
{
    m_fTapInput = value;
    if (!(value > 0.5f))
        return false;
    m_fWindow = 1.0f;
    if (m_fActive != 0.0f)
    {
        // Two taps inside one processing block would give an interval of 0 and
        // an infinite rate: an interval is at least one sample.
        const int32_t samples = m_iSamplesSinceTap > 0 ? m_iSamplesSinceTap : 1;
        const float interval = static_cast<float>(samples) / m_fSampleRate;
        m_fSummedIntervals += interval;
        ++m_iTapCount;
        m_fTimeOut = 1.5f * interval;
        m_fTapRate = static_cast<float>(m_iTapCount) / m_fSummedIntervals;
    }
    m_iSamplesSinceTap = 0;
    return true;
}

} // namespace engine::fx
