/*
 * Splits each side of a stereo sample twice in cascade and sums the low, band and high parts under
 * three gains that both sides share. The setters only choose new targets and restart one common
 * ramp, which process advances once per stereo sample before filtering. setRate has to run first,
 * because with both coefficients at 0 the splits separate nothing.
 */
#include "engine/mixer/ClassicEQ.h"

#include "dsp/src/ExpTable.h"

namespace engine::mixer
{

void ClassicEQ::setRate(float fRate)
{
    m_fK1 = static_cast<float>((1.0 / fRate) * 3298.575);
    m_fK2 = static_cast<float>((1.0 / fRate) * 6597.15);
}

float ClassicEQ::bandGain(float fValue, eBand band)
{
    const float dB = fValue < 0.5f ? 24.0f * fValue - 12.0f : 12.0f * fValue - 6.0f;
    const float gain = QV::DSP::ExpTable::lookup(dB * 9.965784f + 1200.0f);
    return band == eMid ? 2.0f * gain : gain;
}

void ClassicEQ::restartRamp()
{
    // The factor is 1/128, so 128 steps from the current gain end at the goal, even when a ramp is
    // interrupted. Inactive aims at 1, 2, 1, which rebuilds the input.
    for (int b = 0; b < 3; ++b)
        m_afIncrement[b] = ((m_bActive ? m_afTarget[b] : c_afFlat[b]) - m_afGain[b]) * 0.0078125f;
    m_iRamp = 128;
}

void ClassicEQ::setActive(bool bActive)
{
    m_bActive = bActive;
    restartRamp();
}

void ClassicEQ::setKill(eBand band, bool bKill)
{
    m_abKill[band] = bKill;
    m_afTarget[band] = bKill ? 0.0f : m_afBandGain[band];
    restartRamp();
}

void ClassicEQ::setBandGain(eBand band, float fGain)
{
    m_afBandGain[band] = fGain;
    if (m_abKill[band])
        return;
    m_afTarget[band] = fGain;
    restartRamp();
}

float ClassicEQ::stage(float x, float& band, float& low, float k) const
{
    const float h = x - 2.0f * band - low;
    const float y = h * m_afGain[eHigh] + band * m_afGain[eMid] + low * m_afGain[eLow];
    band = band + k * h;
    // Uses the band state just updated. The tiny constant keeps the state out of slow denormal
    // arithmetic during silence.
    low = low + k * band + 1e-12f;
    return y;
}

void ClassicEQ::process(float& left, float& right)
{
    if (m_iRamp > 0)
    {
        --m_iRamp;
        for (int b = 0; b < 3; ++b)
            m_afGain[b] += m_afIncrement[b];
    }
    left = stage(stage(left, m_afState[0], m_afState[1], m_fK1), m_afState[2], m_afState[3], m_fK2);
    right = stage(stage(right, m_afState[4], m_afState[5], m_fK1), m_afState[6], m_afState[7], m_fK2);
}

} // namespace engine::mixer
