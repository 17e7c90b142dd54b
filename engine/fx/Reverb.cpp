/*
 * Runs each input through three all-passes and two shelves into a long delay, whose modulated
 * output, scaled by a decay gain, enters the other half on the next sample. Size sets target
 * lengths and decay time; glide then moves the lengths there over a quarter of a second,
 * recomputing sample counts and decay gain on the way. setUp must supply the buffer and sample
 * rate before endInit, which derives its constants first because the later steps read them.
 */
#include "engine/fx/Reverb.h"

#include "engine/fx/FXMath.h"

#include <initializer_list>

namespace engine::fx
{

using namespace FXMath;

namespace
{

constexpr float kShelfGain = -0.29121172f; // 2^-0.498288 - 1: about -3 dB

// A sine-like wave of period 1 on a phase in -0.5..0.5.
float sineLike(float x)
{
    // Two parabolas that meet at 0: x = 0.25 gives (8 - 4) * 0.25 = 1, and x = 0 or 0.5 gives 0.
    return (8.0f - 16.0f * (x < 0.0f ? -x : x)) * x;
}

// Period of a note in seconds (69 = 440 Hz).
float notePeriod(float note)
{
    return 1.0f / (440.0f * fastExp2((note - 60.0f) * 0.0833334f));
}

float toneTangent(float corner, float omegaScale)
{
    const float x = corner * omegaScale * 0.5f;
    const float s = x * x;
    return x * (1.0f + s * (0.333331f +
                            s * (0.133392f +
                                 s * (0.0533741f + s * (0.0245651f + s * (0.00290053f + s * 0.00951681f))))));
}

} // namespace

void Reverb::setUp(float sampleRate, float* buffer)
{
    m_fSampleRate = sampleRate;
    m_fBPM = 120.0f;
    m_fX = 1.0f;
    const unsigned n = kLineLength;
    m_HalfB.m_AllPass[2].m_Line = {buffer + 0 * n, n};
    m_HalfB.m_AllPass[1].m_Line = {buffer + 1 * n, n};
    m_HalfB.m_AllPass[0].m_Line = {buffer + 2 * n, n};
    m_HalfA.m_LongLine = {buffer + 3 * n, n};
    m_HalfA.m_AllPass[2].m_Line = {buffer + 4 * n, n};
    m_HalfA.m_AllPass[1].m_Line = {buffer + 5 * n, n};
    m_HalfA.m_AllPass[0].m_Line = {buffer + 6 * n, n};
    m_HalfB.m_LongLine = {buffer + 7 * n, n};
}

void Reverb::endInit()
{
    m_fGlideIncrement = 1.0f / (0.25f * m_fSampleRate);
    m_fInvRate = 1.0f / m_fSampleRate;
    // ln 2 over the rate, so m_fMod closes half of its gap to the target in about a second.
    m_fModCoefficient = m_fSampleRate < 1.0f ? 0.693147f : 0.693147f / m_fSampleRate;
    m_fOmegaScale = 6.28319f / m_fSampleRate;
    processEventInP1Targets();
    // Starting at the target with the glide finished keeps the lengths from sweeping at the start.
    // The call above has already set m_fRT, which the decay gain divides by.
    for (Half* h : {&m_HalfA, &m_HalfB})
    {
        for (int i = 0; i < 4; ++i)
            h->m_fStart[i] = h->m_fCurrent[i] = h->m_fTarget[i];
        h->m_fGlide = 1.0f;
        updateHalfLengths(*h);
    }
    processEventInP3(m_fTone);
    processEventInP4(m_fAmt);
    processEventInB4(m_fOn);
    updateGate();
    float l = 0.0f, r = 0.0f, cl, cr;
    processAudio(l, r, cl, cr);
    m_uWriteIndex = 0;
}

void Reverb::processEventInP1Targets()
{
    // Size maps to 24 to 96 dB above 1 ms, which is about 0.016 s at 0 and 63 s at 1.
    m_fRT = 0.001f * fastExp2((24.0f + 72.0f * m_fSize) * 0.166096f);
    // Size 0 raises the notes by 24 semitones, two octaves, so its delays are a quarter as long as
    // at Size 1.
    const float b = 24.0f * (1.0f - m_fSize);
    const float a[4] = {10.5f, 7.5f, 4.5f, 1.5f};
    const float bOffsets[4] = {7.5f, 4.5f, 1.5f, -1.5f};
    for (int i = 0; i < 4; ++i)
    {
        m_HalfA.m_fTarget[i] = notePeriod(b + a[i]);
        m_HalfB.m_fTarget[i] = notePeriod(b + bOffsets[i]);
    }
}

void Reverb::processEventInP1(float v)
{
    m_fSize = v;
    processEventInP1Targets();
    // Restarting from the current lengths lets a change in mid-glide carry on without a jump. The
    // decay gain is refreshed at once because m_fRT has already changed.
    for (Half* h : {&m_HalfA, &m_HalfB})
    {
        for (int i = 0; i < 4; ++i)
            h->m_fStart[i] = h->m_fCurrent[i];
        h->m_fGlide = 0.0f;
        updateDecayGain(*h);
    }
}

void Reverb::updateDecayGain(Half& half)
{
    // The gain that makes the loop fall 60 dB in RT, never below -144 dB.
    const float ratio = half.m_fCurrent[3] / m_fRT;
    // A ratio of 0.1 asks for -6 dB per pass, and 2^-0.997 is about 0.5.
    const float x = -60.0f * ratio;
    const float exponent = x >= -144.0f ? -9.96576f * ratio : -23.917824f;
    half.m_fDecayGain = fastExp2(exponent);
}

void Reverb::updateHalfLengths(Half& half)
{
    // Only the all-passes need whole sample counts, kept inside the ring; the long delay is read
    // at a fractional position taken from m_fCurrent[3].
    for (int i = 0; i < 3; ++i)
    {
        int n = nearestInt(half.m_fCurrent[i] * m_fSampleRate);
        half.m_AllPass[i].m_iLength =
            n < 0 ? 0 : (n > static_cast<int>(kLineLength - 1) ? kLineLength - 1 : n);
    }
    updateDecayGain(half);
}

void Reverb::processEventInP3(float v)
{
    m_fTone = v;
    const float t = (1.0f - v) * 24.0f + v * 72.0f;
    // The upper corner lies 72 semitones, a factor of 64, above the lower one: Tone 0 gives about
    // 33 Hz and 2.1 kHz.
    const float fH = clampCorner(8.17742f * cubicExp2((72.0f + t) * 0.0833292f), m_fSampleRate);
    const float fL = clampCorner(8.17742f * cubicExp2(t * 0.0833292f), m_fSampleRate);
    const float tH = toneTangent(fH, m_fOmegaScale);
    const float tL = toneTangent(fL, m_fOmegaScale);
    for (Half* h : {&m_HalfA, &m_HalfB})
    {
        // The high shelf has gain 1 at 0 Hz and 1 + kShelfGain at the top of the spectrum; the low
        // shelf is the reverse. Each pass therefore loses up to about 3 dB outside the band
        // between the corners.
        h->m_fHighA = (1.0f - tH) / (1.0f + tH);
        h->m_fHighB0 = 1.0f + kShelfGain / (1.0f + tH);
        h->m_fHighB1 = -kShelfGain / (1.0f + tH) - h->m_fHighA;
        h->m_fLowA = (1.0f - tL) / (1.0f + tL);
        const float k = kShelfGain * tL / (1.0f + tL);
        h->m_fLowB0 = 1.0f + k;
        h->m_fLowB1 = k - h->m_fLowA;
    }
}

void Reverb::processEventInP4(float v)
{
    m_fAmt = v;
    const float wet = 2.0f * v;
    const float dry = 2.0f * (1.0f - v);
    m_fWet = wet < 1.0f ? wet : 1.0f;
    m_fDry = dry < 1.0f ? dry : 1.0f;
}

void Reverb::processEventInB1(float v)
{
    m_fInOn = nearestInt(v) > 0 ? 1.0f : 0.0f;
    updateGate();
}

void Reverb::processEventInB2(float v)
{
    m_fPut = nearestInt(v) > 0 ? 1.0f : 0.0f;
    updateGate();
}

void Reverb::processEventInB4(float v)
{
    m_fOn = v;
    m_fOneMinusOn = 1.0f - v;
}

void Reverb::updateGate()
{
    // Either control opens the input; closing both leaves the tail circulating.
    m_fGate = (m_fInOn > 0.0f || m_fPut > 0.0f) ? 1.0f : 0.0f;
}

float Reverb::runHalf(Half& half, float x, uint32_t w)
{
    for (AllPass& ap : half.m_AllPass)
    {
        const float y = 0.8f * x + ap.m_fD;
        ap.m_Line.m_pData[w] = x - 0.8f * y;
        x = y;
    }
    const float wh = x + half.m_fHighA * half.m_fHighState;
    const float high = half.m_fHighB0 * wh + half.m_fHighB1 * half.m_fHighState;
    half.m_fHighState = wh + kDenormalGuard;
    const float ul = high + half.m_fLowA * half.m_fLowState;
    const float out = half.m_fLowB0 * ul + half.m_fLowB1 * half.m_fLowState;
    half.m_fLowState = ul + kDenormalGuard;
    half.m_LongLine.m_pData[w] = out;
    return out;
}

void Reverb::glide(Half& half)
{
    if (half.m_fGlide >= 1.0f)
        return;
    const float next = half.m_fGlide + m_fGlideIncrement;
    half.m_fGlide = next < 1.0f ? next : 1.0f;
    const float p = half.m_fGlide;
    for (int i = 0; i < 4; ++i)
        half.m_fCurrent[i] = (1.0f - p) * half.m_fStart[i] + p * half.m_fTarget[i];
    updateHalfLengths(half);
}

void Reverb::processAudio(float& a0, float& a1, float& a2, float& a3)
{
    const float inL = a0;
    const float inR = a1;
    const uint32_t w = m_uWriteIndex;

    m_fMod += (m_fModTarget - m_fMod) * m_fModCoefficient;
    m_fPhase = wrapPhase(m_fPhase + m_fMod * m_fInvRate);
    m_fLfoPosition = 0.5f * sineLike(m_fPhase) + 0.5f;

    // The feedback used here was stored on the previous sample, so neither half depends on which
    // one runs first.
    const float outA = runHalf(m_HalfA, inR * m_fGate + m_HalfA.m_fFeedback, w);
    const float mixR = m_fDry * inR + m_fWet * outA;
    const float outB = runHalf(m_HalfB, inL * m_fGate + m_HalfB.m_fFeedback, w);
    const float mixL = m_fDry * inL + m_fWet * outB;

    // m_fMod sets both rate and depth: 1 gives one cycle per second and a swing of ±2 ms. Half A
    // runs a third of a cycle ahead.
    const float modA = 0.002f * m_fMod * sineLike(wrapPhase(m_fPhase + 0.333f));
    const float modB = 0.002f * m_fMod * sineLike(m_fPhase);

    glide(m_HalfA);
    const float valueA = m_HalfA.m_LongLine.readCubic(w, (m_HalfA.m_fCurrent[3] + modA) * m_fSampleRate);
    m_HalfB.m_fFeedback = valueA * m_HalfA.m_fDecayGain + kDenormalGuard;
    glide(m_HalfB);
    const float valueB = m_HalfB.m_LongLine.readCubic(w, (m_HalfB.m_fCurrent[3] + modB) * m_fSampleRate);
    m_HalfA.m_fFeedback = valueB * m_HalfB.m_fDecayGain + kDenormalGuard;

    // Each all-pass fetches the value that returns length + 1 samples after it was written.
    for (Half* h : {&m_HalfA, &m_HalfB})
        for (AllPass& ap : h->m_AllPass)
            ap.m_fD = ap.m_Line.at(w, ap.m_iLength);
    m_uWriteIndex = w + 1 < kLineLength ? w + 1 : 0;

    a0 = m_fOn * mixL + m_fOneMinusOn * inL;
    a1 = m_fOn * mixR + m_fOneMinusOn * inR;
    a2 = mixL;
    a3 = mixR;
}

} // namespace engine::fx
