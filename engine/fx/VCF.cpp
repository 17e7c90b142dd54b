/*
 * Filters a stereo signal sample by sample with a two-integrator state-variable filter whose
 * cutoff is swept by a triangle LFO. Knob and fader events store their value and refresh what
 * depends on it; processAudio then adds the LFO to the cutoff, recomputes the coefficients and
 * runs both channels through them. Low-pass, band-pass and high-pass come out of the same pass,
 * and a mode change glides between their gains. setUp must come before endInit, which derives the
 * values the events build on and runs one silent sample, so that the first real one interpolates
 * from valid coefficients.
 */
#include "engine/fx/VCF.h"

#include "engine/fx/FXMath.h"

namespace engine::fx
{

using namespace FXMath;

namespace
{

// Holds plain numbers of VCF's private eResponse and eSource enums, which code outside the class
// cannot name, so the table and the enums must change together.
struct ModeEntry
{
    int32_t response;
    int32_t source;
    int32_t invert;
};

// "LP-X", "LP-Y", "LP", "BP", "HP", "HP-X", "HP-Y"
const ModeEntry s_Modes[7] = {{0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 1}, {2, 2, 1}};

// The tempo the mixer forwards lies in 40..250 BPM; the master tempo arrives
// unclamped, and 0 would make the synced rate 0/0.
float clampBpm(float bpm)
{
    // Written as a negated comparison so that a NaN tempo also ends up at 40.
    if (!(bpm >= 40.0f))
        return 40.0f;
    return bpm > 250.0f ? 250.0f : bpm;
}

} // namespace

void VCF::setUp(float sampleRate, float*)
{
    m_fSampleRate = sampleRate;
    m_fBPM = 120.0f;
    m_fX = 1.0f;
    m_Tap.setUp(sampleRate);
}

void VCF::endInit()
{
    m_fOmegaScale = 6.28319f / m_fSampleRate;
    m_fA10 = smoothingCoefficient(0.01f, m_fSampleRate);
    // The inverted fader modes read these two, so they must be set before processEventInP1 picks
    // the cutoff source.
    m_fOneMinusX = 1.0f - m_fX;
    m_fOneMinusY = 1.0f - m_fY;
    m_fBeatsPerSecond = m_fBPM * 0.0166667f;
    updateSyncedRate();
    m_fFreeRate = (1.0f - m_fSync) * m_Tap.m_fTapRate;
    updateIncrement();
    processEventInP1(m_fModeKnob);
    float l = 0.0f, r = 0.0f, cl, cr;
    processAudio(l, r, cl, cr);
}

void VCF::updateSyncedRate()
{
    // The tapped period taken to the nearest half beat; at least half a beat, so
    // that taps faster than four per beat keep the rate finite.
    int halves = nearestInt(2.0f * m_fBeatsPerSecond / m_Tap.m_fTapRate);
    if (halves < 1)
        halves = 1;
    m_fSyncedRate = m_fBeatsPerSecond / (static_cast<float>(halves) * 0.5f);
}

void VCF::updateIncrement()
{
    // m_fFreeRate already carries its factor 1 - m_fSync, so it is added without a second weight.
    m_fIncrement = (m_fSync * m_fSyncedRate + m_fFreeRate) / m_fSampleRate;
}

void VCF::updateCutoffFromSource()
{
    switch (m_iSource)
    {
    case eXFaderX:
        m_fC = m_iInvert ? m_fOneMinusX : m_fX;
        break;
    case eXFaderY:
        m_fC = m_iInvert ? m_fOneMinusY : m_fY;
        break;
    default:
        m_fC = m_fFrq;
        break;
    }
    m_fCMod = m_fC + m_fModulation;
    updateCoefficients();
}

void VCF::updateCoefficients()
{
    const bool lowPass = m_iResponse == eLowPass;
    // The cutoff is laid out in semitones: in low-pass 0 gives 2^(65/12), about 43 Hz, and 1 gives
    // 2^(175/12), about 24.5 kHz.
    const float pitch = 110.0f * m_fCMod + (lowPass ? 65.0f : 40.0f);
    const float f = fastExp2(pitch * 0.0833334f);
    // Three sub-steps per sample.
    m_fG = f * m_fOmegaScale * 0.333333f;
    if (m_fG > 1.0f)
    {
        m_fG = 1.0f;
        m_fInvG = 1.0f;
    }
    else
    {
        m_fInvG = 1.0f / m_fG;
    }
    // k is the damping, so more Q means a smaller k: in low-pass it falls from 3.98 at Q 0 to 0.48
    // at Q 1.
    const float u = 1.75f * m_fQ - (m_iResponse == eHighPass ? 0.9f : 0.99f);
    const float k = 2.0f * (1.0f - u);
    // Keeps g * k at or below 1, so the band-pass state is not flipped in sign by its own damping
    // at high cutoffs.
    m_fK = k < m_fInvG ? k : m_fInvG;
    for (int i = 0; i < 3; ++i)
        m_fGainTarget[i] = i == m_iResponse ? 1.000001f : 0.000001f;
}

void VCF::processEventInP1(float v)
{
    m_fModeKnob = v;
    int mode = nearestInt(6.0f * v);
    // Keeps the index inside s_Modes when the knob value leaves 0..1.
    mode = mode < 0 ? 0 : (mode > 6 ? 6 : mode);
    m_iMode = mode;
    m_iResponse = s_Modes[mode].response;
    m_iSource = s_Modes[mode].source;
    m_iInvert = s_Modes[mode].invert;
    updateCutoffFromSource();
}

void VCF::processEventInP2(float v)
{
    m_fQ = v;
    updateCoefficients();
}

void VCF::processEventInP3(float v)
{
    m_fFrq = v;
    if (m_iSource == eKnob)
        updateCutoffFromSource();
}

void VCF::processEventInP4(float v)
{
    // The triangle spans -1..1, so full depth moves the cutoff by 0.5 either way, which is 55
    // semitones.
    m_fDepth = 0.5f * v;
}

void VCF::processEventInB2(float v)
{
    // tap() measures an interval only while a sequence is open, so the first press just restarts
    // the phase and leaves the rate alone.
    const bool wasActive = m_Tap.m_fActive != 0.0f;
    if (!m_Tap.tap(v))
        return;
    m_fPhase = 0.5f; // the triangle restarts at its maximum
    if (wasActive)
    {
        m_fFreeRate = (1.0f - m_fSync) * m_Tap.m_fTapRate;
        updateSyncedRate();
        updateIncrement();
    }
}

void VCF::processEventInB3(float v)
{
    m_fSync = v;
    m_fFreeRate = (1.0f - m_fSync) * m_Tap.m_fTapRate;
    updateIncrement();
}

void VCF::processEventInBPM(float bpm)
{
    m_fBPM = clampBpm(bpm);
    m_fBeatsPerSecond = m_fBPM * 0.0166667f;
    updateSyncedRate();
    updateIncrement();
}

void VCF::processEventInXFaderX(float x)
{
    m_fX = x;
    m_fOneMinusX = 1.0f - x;
    if (m_iSource == eXFaderX)
        updateCutoffFromSource();
}

void VCF::processEventInXFaderY(float y)
{
    m_fY = y;
    m_fOneMinusY = 1.0f - y;
    if (m_iSource == eXFaderY)
        updateCutoffFromSource();
}

void VCF::processAudio(float& a0, float& a1, float& a2, float& a3)
{
    const float in[2] = {a0, a1};
    m_Tap.beginSample();
    m_fJ = m_fJ + (m_fOn - m_fJ) * m_fA10 + kDenormalGuard;
    m_Tap.windowStep();

    m_fPhase = wrapPhase(m_fPhase + m_fIncrement);
    const float tri = (m_fPhase < 0.0f ? -4.0f * m_fPhase : 4.0f * m_fPhase) - 1.0f;
    m_fModulation = tri * m_fDepth;
    m_fLfoPosition = 0.5f * tri + 0.5f;

    m_fCMod = m_fC + m_fModulation;
    updateCoefficients();
    for (int i = 0; i < 3; ++i)
        m_fGain[i] = m_fGain[i] + (m_fGainTarget[i] - m_fGain[i]) * m_fA10 + kDenormalGuard;

    float wet[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        float lp = m_fLp[ch];
        float bp = m_fBp[ch];
        float hp = 0.0f;
        // Three sub-steps, interpolating input and coefficients from the previous sample.
        for (int j = 1; j <= 3; ++j)
        {
            const float w = j == 1 ? 0.333333f : (j == 2 ? 0.666667f : 1.0f);
            const float xj = (1.0f - w) * m_fPrevX[ch] + w * in[ch];
            const float gj = (1.0f - w) * m_fPrevG + w * m_fG;
            const float kj = (1.0f - w) * m_fPrevK + w * m_fK;
            hp = xj - lp - kj * bp;
            bp = bp + gj * hp;
            lp = lp + gj * bp;
        }
        m_fLp[ch] = lp + kDenormalGuard;
        m_fBp[ch] = bp + kDenormalGuard;
        m_fPrevX[ch] = in[ch];
        wet[ch] = m_fGain[eHighPass] * hp + m_fGain[eBandPass] * bp + m_fGain[eLowPass] * lp;
    }
    // Stored after the channel loop because both channels interpolate from the same previous
    // coefficients.
    m_fPrevG = m_fG;
    m_fPrevK = m_fK;

    a0 = m_fJ * wet[0] + (1.0f - m_fJ) * in[0];
    a1 = m_fJ * wet[1] + (1.0f - m_fJ) * in[1];
    a2 = wet[0];
    a3 = wet[1];
    m_Tap.endSample();
}

} // namespace engine::fx
