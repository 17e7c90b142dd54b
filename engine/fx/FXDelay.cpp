/*
 * Echoes a stereo signal at a tempo-derived distance, passing the repeats through a high-pass, a
 * low-pass and a soft saturator before writing them back. The event handlers store a parameter and
 * refresh the values derived from it; processAudio then works from those values sample by sample.
 * Three equal lines share one write index: one carries the freeze control, the other two the left
 * and right audio. setUp has to run before endInit. What one call reads from the audio lines is
 * filtered and fed back in the next call.
 */
#include "engine/fx/FXDelay.h"

#include "engine/fx/FXMath.h"

namespace engine::fx
{

using namespace FXMath;

// In quarter-note beats, in the order of s_FX_DELAY_ModeNames: index 5, "3/16", is 0.75 beats.
const float FXDelay::s_04155D88[10] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.333333f, 0.25f, 0.125f};

void FXDelay::setUp(float sampleRate, float* buffer)
{
    m_fSampleRate = sampleRate;
    m_fBPM = 120.0f;
    m_fX = 1.0f;
    m_FreezeLine = {buffer, kLineLength};
    m_Line[0] = {buffer + kLineLength, kLineLength};
    m_Line[1] = {buffer + 2 * kLineLength, kLineLength};
    m_Tap.setUp(sampleRate);
}

void FXDelay::endInit()
{
    // The rate constants come first because the P2 and P3 handlers call updateFilters, which
    // multiplies by m_fPiOverRate.
    m_fPiOverRate = 3.14159f / m_fSampleRate;
    m_fC10ms = smoothingCoefficient(0.01f, m_fSampleRate);
    m_fC100ms = smoothingCoefficient(0.1f, m_fSampleRate);
    m_fBeatsPerSecond = m_fBPM * 0.0166667f;
    processEventInP1(m_fTime);
    processEventInP2(m_fWidth);
    processEventInP3(m_fMid);
    updatePeriod();
    m_uWriteIndex = 0;
    float l = 0.0f, r = 0.0f, cl, cr;
    processAudio(l, r, cl, cr);
}

void FXDelay::processEventInP1(float v)
{
    m_fTime = v;
    // Ties go to the even step: v = 0.5 gives 4.5, hence step 4, one beat.
    int i = nearestInt(9.0f * v);
    m_fBeats = s_04155D88[i < 0 ? 0 : (i > 9 ? 9 : i)];
}

void FXDelay::processEventInP2(float v)
{
    m_fWidth = v;
    const float w4 = v * v * v * v;
    // The fourth power holds the factor low over much of the range: v = 0.5 gives 0.9375 * 6 +
    // 0.0625 * 78 = 10.5.
    m_fWidthFactor = (1.0f - w4) * 6.0f + w4 * 78.0f;
    updateFilters();
}

void FXDelay::processEventInP3(float v)
{
    m_fMid = v;
    // 32 .. 120 semitones; the cubic factor jumps at every half step of q.
    const float p = (1.0f - v) * 32.0f + v * 120.0f;
    m_fMidFrequency = 8.17742f * cubicExp2(p * 0.0833292f);
    updateFilters();
}

void FXDelay::updateFilters()
{
    // The upper clamp, 8/17 of the rate, keeps the tangent's argument below pi/2.
    const float hpCorner = clampCorner(m_fMidFrequency / m_fWidthFactor, m_fSampleRate);
    const float lpCorner = clampCorner(m_fMidFrequency * m_fWidthFactor, m_fSampleRate);
    const float th = tanSeries(hpCorner * m_fPiOverRate);
    const float tl = tanSeries(lpCorner * m_fPiOverRate);
    for (int ch = 0; ch < 2; ++ch)
    {
        m_HighPass[ch].m_fA = (1.0f - th) / (1.0f + th);
        m_HighPass[ch].m_fB = 1.0f / (1.0f + th);
        m_LowPass[ch].m_fA = (1.0f - tl) / (1.0f + tl);
        m_LowPass[ch].m_fB = tl / (1.0f + tl);
    }
}

void FXDelay::processEventInB1(float v)
{
    m_fFreeze = v;
    // Freeze engages one echo later through the freeze line, but lets go at once.
    if (!(v > 0.5f))
        m_fHeldFreeze = v;
}

void FXDelay::processEventInB2(float v)
{
    if (m_Tap.tap(v))
        updatePeriod();
}

void FXDelay::processEventInB3(float v)
{
    m_fSync = v;
    updatePeriod();
}

void FXDelay::processEventInBPM(float bpm)
{
    m_fBPM = bpm;
    m_fBeatsPerSecond = bpm * 0.0166667f;
    updatePeriod();
}

void FXDelay::updatePeriod()
{
    // With sync at 1 and 120 BPM the rate is 2 beats per second and the period 0.5 s.
    const float rate = (1.0f - m_fSync) * m_Tap.m_fTapRate + m_fSync * m_fBeatsPerSecond;
    // Below 1 BPM (or a tempo that is not a number) the period is 60 s.
    m_fPeriod = 60.0f * rate >= 1.0f ? 60.0f / (60.0f * rate) : 60.0f;
}

void FXDelay::processAudio(float& a0, float& a1, float& a2, float& a3)
{
    const float in[2] = {a0, a1};
    m_Tap.beginSample();
    const uint32_t w = m_uWriteIndex;
    m_FreezeLine.m_pData[w] = m_fFreeze;
    m_fJ = m_fJ + (m_fOn - m_fJ) * m_fC10ms + kDenormalGuard;

    float saturated[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        OnePole& hp = m_HighPass[ch];
        const float x = m_fDelayed[ch];
        const float h = hp.m_fA * hp.m_fPrevOut + hp.m_fB * (x - hp.m_fPrevIn);
        hp.m_fPrevIn = x;
        hp.m_fPrevOut = h + kDenormalGuard;
        OnePole& lp = m_LowPass[ch];
        float y = lp.m_fA * lp.m_fPrevOut + lp.m_fB * (h + lp.m_fPrevIn);
        lp.m_fPrevIn = h;
        lp.m_fPrevOut = y + kDenormalGuard;
        y = clampf(y, -512.0f, 512.0f);
        // At the clamp limit the curve peaks at 512 * 0.5 = 256; beyond it, louder input would
        // come out quieter.
        saturated[ch] = y * (1.0f - (y < 0.0f ? -y : y) * 0.0009765625f);
    }
    m_Tap.windowStep();

    m_fSmoothedPeriod += (m_fPeriod - m_fSmoothedPeriod) * m_fC100ms;
    // For example 0.5 s * 1 beat * 48000 = 24000 samples.
    const float d = m_fSmoothedPeriod * m_fBeats * m_fSampleRate;

    int back = nearestInt(d);
    back =
        back < 0 ? 0 : (back > static_cast<int>(kLineLength - 1) ? static_cast<int>(kLineLength - 1) : back);
    const float freezeRead = m_FreezeLine.at(w, back);
    // Taking over only changes lets a release in processEventInB1 stand while older engaged values
    // are still in the line.
    if (freezeRead != m_fLastFreezeRead)
        m_fHeldFreeze = freezeRead;
    m_fLastFreezeRead = freezeRead;
    m_fF += (m_fHeldFreeze - m_fF) * m_fC10ms;

    // Full freeze makes the feedback gain 1 and fades the input out, so the echo loops.
    const float k = (1.0f - m_fF) * m_fAmt + m_fF;
    for (int ch = 0; ch < 2; ++ch)
        m_Line[ch].m_pData[w] = saturated[ch] * k + in[ch] * (1.0f - m_fF);

    const float u = m_fF + m_fAmt;
    // An amount of 0.5 without freeze gives 0.5 * 1.5 = 0.75; the curve flattens out at 1.
    const float g = u <= 1.0f ? u * (2.0f - u) : 1.0f;

    float out[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float value = m_Line[ch].readCubic(w, d);
        m_fDelayed[ch] = value + kDenormalGuard;
        const float wet = g * value + (1.0f - m_fF) * in[ch];
        out[ch] = wet;
    }
    a0 = m_fJ * out[0] + (1.0f - m_fJ) * in[0];
    a1 = m_fJ * out[1] + (1.0f - m_fJ) * in[1];
    // The cue pair skips the on/off crossfade and carries the effect even when it is off.
    a2 = out[0];
    a3 = out[1];

    m_uWriteIndex = w + 1 < kLineLength ? w + 1 : 0;
    m_Tap.endSample();
}

} // namespace engine::fx
