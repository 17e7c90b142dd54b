/*
 * Each sample advances a triangle phase, turns it into a delay in samples, writes the input plus
 * soft-clipped feedback into one ring per channel and reads it back with cubic interpolation. The
 * event handlers convert control values into the increments, seconds and gains that processAudio
 * uses. setUp has to come before endInit, which divides by the sample rate and re-sends stored
 * controls to fill those derived values.
 */
#include "engine/fx/Flanger.h"

#include "engine/fx/FXMath.h"

namespace engine::fx
{

using namespace FXMath;

void Flanger::setUp(float sampleRate, float* buffer)
{
    m_fSampleRate = sampleRate;
    m_fBPM = 120.0f;
    m_fX = 1.0f;
    m_Line[0] = {buffer, kLineLength};
    m_Line[1] = {buffer + kLineLength, kLineLength};
}

void Flanger::endInit()
{
    // Feedback clip level -18 dB: the fed-back part never exceeds ±l.
    const float level = fastExp2(-18.0f * 0.166096f);
    // The curve c * (1 - |c| / (4l)) peaks at c = 2l with value l, here about 0.126 for an input
    // of 0.252; clamping there keeps it from bending back down.
    m_fClipBound = 2.0f * level;
    m_fClipSlope = 1.0f / (4.0f * level);
    const float corner = clampCorner(20.0f, m_fSampleRate);
    const float t = tanSeries(corner * 3.14159f / m_fSampleRate);
    m_fEnvB = t / (1.0f + t);
    m_fEnvA = (1.0f - t) / (1.0f + t);
    processEventInP1(m_fSpeed);
    processEventInP2(m_fDepth);
    processEventInP3(m_fMid);
    processEventInP4(m_fAmt);
    processEventInB4(m_fOn);
    m_uWriteIndex = 0;
    float l = 0.0f, r = 0.0f, cl, cr;
    processAudio(l, r, cl, cr);
}

void Flanger::processEventInP1(float v)
{
    m_fSpeed = v;
    // Runs from about 0.008 Hz at 0 to 8.18 Hz at 1, ten octaves.
    const float f = 8.17742f * cubicExp2(-9.999504f * (1.0f - v));
    m_fIncrement = f / m_fSampleRate;
    // The Action envelope releases over 0.15 of an LFO period.
    const float r = 0.15f * m_fSampleRate / f;
    m_fRelease = r < 1.0f ? 0.693147f : 0.693147f / r;
}

void Flanger::processEventInP2(float v)
{
    m_fDepth = v;
    m_fAmplitude = 0.0050000004f * v;
}

void Flanger::processEventInP3(float v)
{
    m_fMid = v;
    m_fOffset = 0.0050000004f * (1.0f - v);
}

void Flanger::processEventInP4(float v)
{
    m_fAmt = v;
    m_fWetBase = 0.667f * v;
}

void Flanger::processEventInB2(float v)
{
    m_fAction = v;
    if (v > 0.5f)
        m_fPhase = 0.01f; // restart the sweep near its shortest delay
}

void Flanger::processEventInB4(float v)
{
    m_fOn = v;
    m_fOneMinusOn = 1.0f - v;
}

void Flanger::processAudio(float& a0, float& a1, float& a2, float& a3)
{
    const float in[2] = {a0, a1};
    const uint32_t w = m_uWriteIndex;

    m_fPhase = wrapPhase(m_fPhase + m_fIncrement);
    const float tri = (m_fPhase < 0.0f ? -4.0f * m_fPhase : 4.0f * m_fPhase) - 1.0f;
    m_fLfoPosition = 0.5f - 0.5f * tri;
    const float d = (tri * m_fAmplitude + m_fAmplitude + m_fOffset) * m_fSampleRate;

    const float rise = m_fAction - m_fPrevAction;
    // Only a rising Action makes a pulse; a held button adds nothing more, and the held value then
    // decays by m_fRelease per sample.
    float p = rise > 0.0f ? rise : 0.0f;
    m_fPrevAction = m_fAction;
    if (!(p > m_fHeld))
        p = m_fHeld + (p - m_fHeld) * m_fRelease;
    m_fHeld = p + kDenormalGuard;
    m_fEnvelope = m_fEnvB * (p + m_fPrevPulse) + m_fEnvA * m_fEnvelope + kDenormalGuard;
    m_fPrevPulse = p;

    const float s = m_fEnvelope + m_fWetBase;
    float wetGain;
    float dryGain;
    // Both curves reach these constants at s = 0.75: 0.75 * 1.25 = 0.9375 and 1.75 * 0.25 =
    // 0.4375, so the switch makes no step.
    if (s > 0.75f)
    {
        wetGain = 0.9375f;
        dryGain = 0.4375f;
    }
    else
    {
        wetGain = s * (2.0f - s);
        dryGain = (1.0f + s) * (1.0f - s);
    }
    // Action adds to Amt here, so the sum is capped to keep the feedback factor below 1.
    const float fb = m_fEnvelope + m_fAmt;
    const float k = fb < 0.9f ? fb : 0.9f;

    float mix[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float c = clampf(m_fFeedback[ch], -m_fClipBound, m_fClipBound);
        m_Line[ch].m_pData[w] = c * (1.0f - (c < 0.0f ? -c : c) * m_fClipSlope) + in[ch];
        const float value = m_Line[ch].readCubic(w, d);
        m_fFeedback[ch] = k * value + kDenormalGuard;
        mix[ch] = dryGain * in[ch] + wetGain * value;
    }

    a0 = m_fOn * mix[0] + m_fOneMinusOn * in[0];
    a1 = m_fOn * mix[1] + m_fOneMinusOn * in[1];
    a2 = mix[0];
    a3 = mix[1];
    m_uWriteIndex = w + 1 < kLineLength ? w + 1 : 0;
}

} // namespace engine::fx
