/*
 * Follows the carrier of a two-channel signal with a software oscillator and slices each channel's
 * amplitude, half cycle by half cycle, into bits. staticInit must have built the shared sine
 * table, and setSampleRate must run before init, because cutoffs become coefficients through the
 * rate. For each sample, processSample high-passes and normalises the pair, steers the oscillator
 * by the phase error and feeds both slicers. Their bits go through onBit into a mailbox that
 * fetchBit empties.
 */
#include "analysis/Pll.h"

#include "dsp/src/ExpTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

float* Pll::s_pSinStep = nullptr;
float* Pll::s_pSinSlope = nullptr;

namespace
{
// Added to recursive filter states so that silence never decays into denormals.
constexpr float c_fAntiDenormal = 1e-12f;
// 0.3 of the 1200 Hz carrier. The test in process is signed, so backward play, with its negative
// frequency, takes the slow branch at whatever speed.
constexpr float c_fFastModeHz = 360.0f;

// The exponent table at x (1/60-octave steps, 1200 = 1.0); a negative index gives 0.
float expAt(float x)
{
    return x < 0.0f ? 0.0f : QV::DSP::ExpTable::lookup(x);
}
// x + 1381.8816 steps is 8.1758 Hz x 2^(x / 60).
constexpr float c_fHzOffset = 1381.8816f;
// d x 9.965784 + 1200 steps is 10^(d / 20).
constexpr float c_fDbSteps = 9.965784f;
} // namespace

void Pll::staticInit()
{
    if (s_pSinStep != nullptr)
        return;
    s_pSinStep = new float[c_iSinSteps + 1];
    s_pSinSlope = new float[c_iSinSteps + 1];
    s_pSinStep[0] = 0.0f;
    for (int i = 1; i <= c_iSinSteps; ++i)
        s_pSinStep[i] = std::sin(static_cast<float>(i) * 0.024543693f);
    for (int i = 0; i < c_iSinSteps; ++i)
        s_pSinSlope[i] = s_pSinStep[i + 1] - s_pSinStep[i];
    // A phase of exactly 256 passes the wrap test in processSample and reads this entry. Its
    // fraction is 0 there, but the index must still lie inside the array.
    s_pSinSlope[c_iSinSteps] = s_pSinSlope[0];
}

// Users are not counted, so the last processSample must be over before this runs. The null
// pointers let staticInit build the tables again.
void Pll::staticDeinit()
{
    delete[] s_pSinSlope;
    delete[] s_pSinStep;
    s_pSinSlope = nullptr;
    s_pSinStep = nullptr;
}

// Linear interpolation: phase 64.5 gives entry 64 plus half the slope to entry 65. The phase must
// lie in 0 to 256; nothing is checked here.
float Pll::sinAt(float fPhase)
{
    const int i = static_cast<int>(fPhase);
    return s_pSinStep[i] + (fPhase - static_cast<float>(i)) * s_pSinSlope[i];
}

// The slicers hold references into m_aChannel, so a copied Pll would write into the original's
// channels. The factors set here apply only in the fast branch and survive resume.
Pll::Pll() : m_bitstream0(true, m_aChannel[0]), m_bitstream1(false, m_aChannel[1])
{
    m_bitstream0.setDecisionL(0.75f);
    m_bitstream0.setDecisionH(1.25f);
    m_bitstream1.setDecisionL(0.9f);
    m_bitstream1.setDecisionH(1.5f);
}

// One-pole coefficient, 2 pi f / rate: 830.61 Hz at 44100 gives about 0.118. The cap keeps a high
// cutoff from making a filter overshoot.
float Pll::coefficient(float fHz) const
{
    return std::min(fHz * m_fAngularFactor, 0.99f);
}

void Pll::setSampleRate(float fRate)
{
    m_fSampleRate = fRate;
    m_fSamplePeriodMs = 1000.0f / fRate;
    m_fAngularFactor = 6.283f / fRate;
    m_fPhaseFactor = 256.0f / fRate;
    m_fHighPassCoef = coefficient(830.61f);
    m_fLevelCoef = coefficient(2.5752f);
    m_fLockCoef = coefficient(0.81114f);
    m_fResponseCoef = coefficient(m_fResponseHz);
    // The two filters set from parameters follow the new rate too.
    m_fSmoothCoef = coefficient(m_fSmoothHz);
    m_fAmpCoef = coefficient(m_fAmpCutoffHz);
    m_fBaseFreq = 0.0f;
    m_fIntegrator = 0.0f;
    m_bitstream0.setSampleRate(fRate);
    m_bitstream1.setSampleRate(fRate);
}

// Overwrites what the public setters stored, so a caller with its own settings must apply them
// afterwards, as PositionProducer::init does.
void Pll::init()
{
    m_fIntegralFactor = 0.35481f;
    m_fDynMin = 0.031623f;
    m_fDynMaxFactor = std::bit_cast<float>(0x3A2D602Cu);
    m_fResponseHz = 1.4456f;
    m_fResponseCoef = coefficient(m_fResponseHz);
    m_fRealLockThreshold = std::bit_cast<float>(0x3DFFFFFFu);
    m_fLoopGain = 1778.28f;
    setPllSmooth(0.75f);
    m_fAmpThreshold = 0.0098857f;
    m_fAmpThreshold2 = m_fAmpThreshold * m_fAmpThreshold;
    m_fAmpThreshold11 = 1.1f * m_fAmpThreshold;
    setAmpCompCutoff(0.75f);
    m_fHp0 = m_fHp1 = m_fPower = m_fPhase = m_fOscFreq = m_fIntegrator = 0.0f;
    m_fLockDet = m_fDynGain = m_fSmoothFreq = m_fSmoothAbs = 0.0f;
}

// Clears signal state only; coefficients and parameters stay. With m_fDynGain at 0 the first
// sample applies no correction.
void Pll::resume()
{
    m_fHp0 = m_fHp1 = m_fPower = m_fPhase = m_fOscFreq = m_fIntegrator = 0.0f;
    m_fLockDet = m_fDynGain = m_fSmoothFreq = m_fSmoothAbs = 0.0f;
    for (Channel& channel : m_aChannel)
    {
        channel.m_fAccumulator = channel.m_fMeasured = channel.m_fLevel = 0.0f;
        channel.m_fLowThreshold = channel.m_fHighThreshold = 0.0f;
    }
    m_bitstream0.resume();
    m_bitstream1.resume();
    m_abReady[0] = m_abReady[1] = 0;
    m_aiBit[0] = m_aiBit[1] = 0;
}

void Pll::setPllSmooth(float s)
{
    // 0.75 gives 150 steps, 2.5 octaves above 8.1758 Hz: about 46.2 Hz.
    m_fSmoothHz = expAt(200.0f * s + c_fHzOffset);
    m_fSmoothCoef = coefficient(m_fSmoothHz);
}

void Pll::setLockThreshold(float t)
{
    // The stored value is t squared / 2: 0.33 gives about 0.0545.
    const float f = 0.70710677f * t;
    m_fRealLockThreshold = f * f;
}

void Pll::setAmpCompThreshold(float a)
{
    // 0 to 1 spans -50 to -20 dB. The two derived values must change with it, since the power
    // floor and the gate in processSample depend on their ratio.
    m_fAmpThreshold = expAt((30.0f * a - 50.0f) * c_fDbSteps + 1200.0f);
    m_fAmpThreshold2 = m_fAmpThreshold * m_fAmpThreshold;
    m_fAmpThreshold11 = 1.1f * m_fAmpThreshold;
}

void Pll::setAmpCompCutoff(float c)
{
    // 80c - 40 counts semitones of 5 steps: 0.75 gives 20 semitones, about 26 Hz, and 0 gives
    // about 0.81 Hz.
    m_fAmpCutoffHz = expAt((80.0f * c - 40.0f) * 5.0f + c_fHzOffset);
    m_fAmpCoef = coefficient(m_fAmpCutoffHz);
}

void Pll::setPllCutoff(float k)
{
    m_fLoopGain = expAt((20.0f * k + 45.0f) * c_fDbSteps + 1200.0f);
}

void Pll::setDynamicCutoffMin(float m)
{
    m_fDynMin = expAt((50.0f * m - 50.0f) * c_fDbSteps + 1200.0f);
}

void Pll::setDynamicCutoffMax(float x)
{
    // The speed-dependent gain reaches 1 at 4x times 1200 Hz, so x = 0.5 means 2400 Hz. Zero
    // switches that part off instead of dividing by it.
    const float f = 4.0f * x;
    m_fDynMaxFactor = f == 0.0f ? 0.0f : 1.0f / f * 0.00083333335f;
}

void Pll::setDynamicCutoffResponse(float r)
{
    m_fResponseHz = expAt((120.0f * r - 80.0f) * 5.0f + c_fHzOffset);
    m_fResponseCoef = coefficient(m_fResponseHz);
}

void Pll::onBit(int iChannel, int iBit)
{
    m_abReady[iChannel] = 1;
    m_aiBit[iChannel] = iBit;
}

bool Pll::fetchBit(int iChannel, int& iBit)
{
    if (!m_abReady[iChannel])
        return false;
    m_abReady[iChannel] = 0;
    iBit = m_aiBit[iChannel];
    return true;
}

int Pll::processSample(float a, float b)
{
    // Input high-pass.
    const float ha = a - m_fHp0;
    m_fHp0 += ha * m_fHighPassCoef + c_fAntiDenormal;
    const float hb = b - m_fHp1;
    m_fHp1 += hb * m_fHighPassCoef + c_fAntiDenormal;

    // Amplitude normalisation and gate.
    m_fPower += (ha * ha + hb * hb + m_fAmpThreshold2 - m_fPower) * m_fAmpCoef + c_fAntiDenormal;
    float rms = 0.0f, na = 0.0f, nb = 0.0f;
    if (m_fPower > 0.0f)
    {
        rms = std::sqrt(m_fPower);
        na = ha / rms;
        nb = hb / rms;
    }
    // The squared threshold added to the power holds rms near the threshold in silence, so noise
    // is not blown up and the gate stays shut. As 1.1 squared is 1.21, the signal's power must
    // exceed 0.21 of that square.
    const int iGate = rms > m_fAmpThreshold11 ? 1 : 0;

    // Oscillator.
    const float fIncrement =
        std::clamp((m_fBaseFreq + m_fOscFreq) * m_fPhaseFactor, -0.5f * c_iSinSteps, 0.5f * c_iSinSteps);
    // 1200 Hz at 44100 advances about 6.97 units. The clamp to half a cycle makes a single wrap
    // sufficient.
    m_fPhase += fIncrement;
    if (fIncrement > 0.0f)
    {
        if (m_fPhase > c_iSinSteps)
            m_fPhase -= c_iSinSteps;
    }
    else if (m_fPhase < 0.0f)
        m_fPhase += c_iSinSteps;
    // Only a non-finite loop state gets here; the table must never be read outside.
    if (!(m_fPhase >= 0.0f && m_fPhase <= c_iSinSteps))
        m_fPhase = 0.0f;
    const float s = sinAt(m_fPhase);
    float fCosPhase = m_fPhase + 0.25f * c_iSinSteps;
    if (fCosPhase > c_iSinSteps)
        fCosPhase -= c_iSinSteps;
    const float c = sinAt(fCosPhase);

    // Lock detector and loop filter.
    m_fLockDet += ((s * nb - c * na) - m_fLockDet) * m_fLockCoef + c_fAntiDenormal;
    // With na as minus the cosine and nb as the sine of the record's phase, the detector averages
    // the cosine of the phase difference, and the error below is its sine.
    const float fUnlocked = m_fLockDet <= m_fRealLockThreshold ? 1.0f : 0.0f;
    const float fErr = (s * na + c * nb) * (m_fDynGain * m_fLoopGain);
    m_fIntegrator += fErr * m_fIntegralFactor * m_fSamplePeriodMs;
    m_fOscFreq = fErr + m_fIntegrator;

    // A closed gate feeds zeros, so the reported frequency decays in silence while the oscillator
    // keeps its own.
    const float g = m_fOscFreq * static_cast<float>(iGate);
    m_fSmoothFreq += (g - m_fSmoothFreq) * m_fSmoothCoef + c_fAntiDenormal;
    m_fSmoothAbs += (std::fabs(g) - m_fSmoothAbs) * m_fResponseCoef + c_fAntiDenormal;
    // Being unlocked adds 1 and so gives full gain for capture. Once locked, the gain falls with
    // speed down to m_fDynMin. It takes effect on the next sample.
    m_fDynGain = std::max(std::min(m_fSmoothAbs * m_fDynMaxFactor + fUnlocked, 1.0f), m_fDynMin);

    const int iBit0 = m_bitstream0.process(c, a * c, na * c, m_fSmoothFreq, m_fLevelCoef);
    if (iBit0 >= 0 && iGate)
        onBit(0, iBit0);
    const int iBit1 = m_bitstream1.process(s, b * s, nb * s, m_fSmoothFreq, m_fLevelCoef);
    if (iBit1 >= 0 && iGate)
        onBit(1, iBit1);
    return iGate;
}

void Pll::Bitstream::setSampleRate(float fRate)
{
    m_fSamplePeriodMs = 1000.0f / fRate;
    m_channel.m_fAccumulator = 0.0f;
    m_fPrevAccumulator = 0.0f;
}

void Pll::Bitstream::resume()
{
    m_channel.m_fAccumulator = m_channel.m_fMeasured = m_channel.m_fLevel = 0.0f;
    m_channel.m_fLowThreshold = m_channel.m_fHighThreshold = 0.0f;
    m_bSign = false;
    m_iCount = 0;
    m_fRecipDuration = 0.0f;
    m_fPrevAccumulator = 0.0f;
    m_bPrevBit = false;
}

int Pll::Bitstream::process(float u, float fFast, float fSlow, float fSmoothFreq, float fLevelCoef)
{
    Channel& ch = m_channel;
    const bool bSign = u > 0.0f;
    int iBit = -1;
    const bool bFast = fSmoothFreq > c_fFastModeHz;
    if (bSign != m_bSign)
    {
        if (bFast)
        {
            // Two half cycles, scaled by the frequency so the value does not depend on speed.
            ch.m_fMeasured = std::fabs(fSmoothFreq) * (ch.m_fAccumulator + m_fPrevAccumulator) * 0.001f;
            // Stored before the inversion below, so both halves of the next sum have the same sign
            // convention.
            m_fPrevAccumulator = ch.m_fAccumulator;
        }
        else
        {
            // Dividing by the half cycle's length gives its mean. A crossing on the first sample
            // after resume has n = 0; the old reciprocal then stands.
            const int n = m_iCount;
            m_iCount = 0;
            if (static_cast<float>(n) * m_fSamplePeriodMs > 0.0f)
                m_fRecipDuration = 1.0f / (static_cast<float>(n) * m_fSamplePeriodMs);
            ch.m_fMeasured = ch.m_fAccumulator * m_fRecipDuration;
        }
        ch.m_fAccumulator = 0.0f;
        if (m_bInvert)
            ch.m_fMeasured = -ch.m_fMeasured;
        // After a 0 the low threshold decides, after a 1 the high one. With level 0.4 and factors
        // 0.75 and 1.25, a measurement of 0.4 lies between 0.3 and 0.5: it reads 1 after a 0, but
        // 0 after a 1.
        const bool bBit =
            ch.m_fMeasured > ch.m_fLowThreshold && (ch.m_fMeasured > ch.m_fHighThreshold || !m_bPrevBit);
        m_bPrevBit = bBit;
        iBit = bBit ? 1 : 0;
        m_bSign = bSign;
    }
    // The crossing sample belongs to the new half cycle, so it is added only after the reset
    // above.
    if (bFast)
    {
        ch.m_fAccumulator += fFast * m_fSamplePeriodMs;
        ch.m_fLevel += (ch.m_fMeasured - ch.m_fLevel) * fLevelCoef + c_fAntiDenormal;
        ch.m_fLowThreshold = ch.m_fLowFactor * ch.m_fLevel;
        ch.m_fHighThreshold = ch.m_fHighFactor * ch.m_fLevel;
    }
    else
    {
        ch.m_fAccumulator += fSlow * m_fSamplePeriodMs;
        ++m_iCount;
        ch.m_fLevel += (ch.m_fMeasured - ch.m_fLevel) * fLevelCoef;
        ch.m_fLowThreshold = 0.65f * ch.m_fLevel;
        ch.m_fHighThreshold = 1.35f * ch.m_fLevel;
    }
    return iBit;
}
