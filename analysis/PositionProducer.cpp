/*
 * Turns blocks of two-channel samples into a mean speed and a position in milliseconds. Each
 * sample is gained and passed to the loop, whose frequency gives the speed and whose bits go to
 * the decoder for a position index. Until the state is locked, the decoder's failures decide
 * whether the present wiring is kept or the next of four is tried. Needle-lift detection runs
 * beside this on the gained levels. init must put the rate into the loop before any parameter.
 */
#include "analysis/PositionProducer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float c_fPllSmoothDefault = 0.75f;
constexpr float c_fPllLockThresholdDefault = 0.33f;
constexpr float c_fAmpCutoffSkipless = 0.0f;
constexpr float c_fAmpCutoffNormal = 0.75f;
constexpr float c_fCarrierHz = 1200.0f;
constexpr int32_t c_iQuietMax = 1024;
// Counted from zero, 769 quiet samples last about 17 ms at 44100. Loud samples halve the counter,
// so even a full 1024 is back at 0 after 11 of them.
constexpr int32_t c_iQuietLost = 769;

float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}
} // namespace

void PositionProducer::staticInit()
{
    position_lookup::staticInit();
    Pll::staticInit();
}

void PositionProducer::staticDeinit()
{
    Pll::staticDeinit();
    position_lookup::staticDeinit();
}

PositionProducer::PositionProducer()
{
    // The loop reads the shared sine table from its first sample on.
    Pll::staticInit();
    init(44100);
    setDefaultLevels();
}

void PositionProducer::init(unsigned uSampleRate)
{
    m_fSampleRate = static_cast<float>(uSampleRate);
    // One bit per half cycle of the 1200 Hz carrier: 18.375 samples at 44100.
    m_fSamplesPerBit = m_fSampleRate * 0.00041666668f; // rate / 2400
    const float fDrop = m_fSampleRate * 0.06f;         // 60 ms
    m_uDropTime = fDrop > 0.0f ? static_cast<uint32_t>(fDrop) : 0;
    m_pll.setSampleRate(m_fSampleRate);
    // This resets the loop's parameters to its own defaults, so the stored ones are applied again
    // below.
    m_pll.init();
    m_pll.setPllSmooth(m_fPllSmooth);
    m_pll.setLockThreshold(m_fPllLockThreshold);
    m_pll.setAmpCompThreshold(m_fPllAmpThreshold);
    if (!m_bInitialised)
        m_pll.setAmpCompCutoff(m_bSkiplessPlayMode ? c_fAmpCutoffSkipless : c_fAmpCutoffNormal);
    m_pll.resume();
    m_bInitialised = true;
}

// Keeping the wiring goes straight to locked and leaves the decoder's history alone. Otherwise a
// new trial starts with the present wiring, and its settling bits come first.
void PositionProducer::set_state_on(bool bKeepWiring)
{
    m_state = pp_state_on;
    setDefaultLevels();
    if (bKeepWiring)
        m_state = pp_state_locked;
    else
    {
        m_bTrialSettling = true;
        m_decoder.resetQualityStatistic();
        m_decoder.reset();
    }
}

void PositionProducer::setDefaultLevels()
{
    m_iLastBit0 = 0;
    m_iLastBit1 = 0;
    m_fSpeed = 0.0f;
    m_bPositionValid = false;
    m_iPositionIndex = 0;
}

void PositionProducer::setPllDefaults()
{
    setPllSmooth(c_fPllSmoothDefault);
    setPllLockThreshold(c_fPllLockThresholdDefault);
    setPllAmpCompThreshold(0.0f);
}

void PositionProducer::setPllSmooth(float f)
{
    m_fPllSmooth = f;
    if (m_bInitialised)
        m_pll.setPllSmooth(f);
}

void PositionProducer::setPllLockThreshold(float f)
{
    m_fPllLockThreshold = f;
    if (m_bInitialised)
        m_pll.setLockThreshold(f);
}

void PositionProducer::setPllAmpCompThreshold(float f)
{
    m_fPllAmpThreshold = f;
    if (m_bInitialised)
        m_pll.setAmpCompThreshold(f);
}

void PositionProducer::setPllSkiplessPlayMode(bool bOn)
{
    if (m_bInitialised && bOn == m_bSkiplessPlayMode)
        return;
    m_bSkiplessPlayMode = bOn;
    m_pll.setAmpCompCutoff(bOn ? c_fAmpCutoffSkipless : c_fAmpCutoffNormal);
}

void PositionProducer::setPositionErrorCorrection(float x)
{
    // The 0.5 rounds and the 2 is the lowest threshold: x = 0.5 gives 13.5, cut to 13. The getter
    // reverses it, (13 - 2) / 22 = 0.5.
    m_decoder.setValidLookUpThreshold(static_cast<int32_t>(22.0f * x + 2.5f));
}

float PositionProducer::getPositionErrorCorrection() const
{
    const float f = static_cast<float>(m_decoder.getValidLookUpThreshold() - 2) * 0.045454547f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Bit 0 inverts channel 0 and bit 1 swaps the channels, so 3 does both. The swap comes first: the
// sign applies to whichever buffer then serves as channel 0.
void PositionProducer::set_fix_params(int32_t iFix)
{
    m_iInvert = iFix & 1;
    m_iSwap = iFix & 2;
}

float PositionProducer::getQuality() const
{
    // While calibrating this is progress, not quality: 300 of 600 bits read as 0.5.
    if (m_state == pp_state_calibrating)
        return static_cast<float>(m_decoder.getBitCount()) * 0.0016666667f;
    if (m_state == pp_state_locked)
        return m_decoder.getQuality();
    return 0.0f;
}

float PositionProducer::getGainAdjust(int iChannel) const
{
    if (iChannel == 0)
        return m_fGain0;
    if (iChannel == 1)
        return m_fGain1;
    return 0.5f * (m_fGain0 + m_fGain1);
}

bool PositionProducer::fetchNeedleLiftedEvent()
{
    return std::exchange(m_bNeedleLifted, false);
}

void PositionProducer::process(float* apBuffers[2], int iCount, double& dPosition, double& dSpeed)
{
    dPosition = -1.0;
    dSpeed = 0.0;
    // The caller must set both pointers anew for each block; an array passed again unchanged would
    // be swapped back.
    if (m_iSwap)
        std::swap(apBuffers[0], apBuffers[1]);
    const float fSign = m_iInvert ? -1.0f : 1.0f;
    const float* pf0 = apBuffers[0];
    const float* pf1 = apBuffers[1];

    double dSpeedSum = 0.0;
    for (int i = 0; i < iCount; ++i)
    {
        // A sample that is not a number would poison every recursive state for good.
        float a = fSign * finiteOrZero(pf0[i]);
        float b = finiteOrZero(pf1[i]);

        // Gains follow the peaks only at about normal speed: a scratch or a stop would
        // otherwise pull them far off.
        if (m_bSignalPresent && m_fSpeed > 0.8f && m_fSpeed < 1.2f)
        {
            // The peak decays slowly and the gain moves only when a sample exceeds it, which also
            // rules out a division by zero. The gain settles where 0.005 x gain = 0.0019 / peak,
            // so at 0.38 / peak: a peak of 0.1 leads to 3.8.
            m_fPeak0 *= 0.9999f;
            if (std::fabs(a) > m_fPeak0)
            {
                m_fPeak0 = std::fabs(a);
                m_fGain0 = 0.995f * m_fGain0 + 0.0018999982f / m_fPeak0;
            }
            m_fPeak1 *= 0.9999f;
            if (std::fabs(b) > m_fPeak1)
            {
                m_fPeak1 = std::fabs(b);
                m_fGain1 = 0.995f * m_fGain1 + 0.0018999982f / m_fPeak1;
            }
        }
        a *= m_fGain0;
        b *= m_fGain1;

        m_pll.processSample(a, b);
        m_fSpeed = m_pll.getSmoothedFrequency() * (1.0f / c_fCarrierHz);

        // Signal detection: a sudden drop after a strong signal, then a run of quiet
        // samples, means the needle was lifted.
        const float fAbsA = std::fabs(a);
        const float fAbsB = std::fabs(b);
        m_fEnvelope = std::max(fAbsA + fAbsB, 0.99f * m_fEnvelope);
        m_fCorrelation = std::max(fAbsA * fAbsB, 0.95f * m_fCorrelation);
        // Grows with the cube of the amplitude, so falling below 0.2 of the remembered level means
        // both channels dropped to about 58 percent.
        const float fProduct = m_fCorrelation * m_fEnvelope;
        if (fProduct >= 0.001f || m_fCorrelation >= 0.002f)
            m_iQuietCounter /= 2;
        else if (m_iQuietCounter < c_iQuietMax)
            ++m_iQuietCounter;
        if (!m_bSignalPresent && m_iQuietCounter == 0)
            m_bSignalPresent = true;
        // State 0 waits for a strong signal, 1 watches for a sudden drop, 2 times it, 3 waits for
        // the signal to return, and 4 is a drop that ran out of time without a lift.
        switch (m_iDetectionState)
        {
        case 0:
            if (fProduct > 0.02f)
            {
                m_fRememberedLevel = fProduct;
                m_iDetectionState = 1;
            }
            break;
        case 1:
            if (fProduct < 0.2f * m_fRememberedLevel)
            {
                m_iDropCountdown = static_cast<int32_t>(m_uDropTime);
                m_iDetectionState = 2;
            }
            break;
        case 2:
            // The order of these three tests matters: a recovered level overrides the timeout, and
            // a long enough quiet run overrides both.
            if (m_iDropCountdown-- <= 1)
                m_iDetectionState = 4;
            if (fProduct > 0.02f)
                m_iDetectionState = 1;
            if (m_iQuietCounter >= c_iQuietLost)
            {
                m_bSignalPresent = false;
                m_bNeedleLifted = true;
                m_iDetectionState = 3;
            }
            break;
        case 3:
            if (m_bSignalPresent)
                m_iDetectionState = 0;
            break;
        default: // 4
            if (m_fCorrelation < 0.02f)
                m_iDetectionState = 0;
            break;
        }

        dSpeedSum += m_fSpeed;

        int iBit = 0;
        // Fetching after each sample keeps the one-deep mailbox from losing bits. iBit is left
        // alone when nothing waits, so it is read only on true.
        const bool bBit0 = m_pll.fetchBit(0, iBit);
        if (bBit0)
            m_iLastBit0 = iBit;
        const bool bBit1 = m_pll.fetchBit(1, iBit);
        if (bBit1)
            m_iLastBit1 = iBit;

        if (bBit0 || bBit1)
        {
            if (m_state != pp_state_locked)
                m_state = pp_state_calibrating;
            m_bPositionValid =
                m_decoder.decodeBits(m_fSpeed, bBit0, m_iLastBit0, bBit1, m_iLastBit1, m_iPositionIndex);
            if (m_state == pp_state_calibrating && m_bTrialSettling && m_decoder.getBitCount() >= c_uSettleBits)
            {
                // The loop has locked onto the wiring on trial and its slicers have learnt the
                // levels: the trial's failures count from here.
                m_bTrialSettling = false;
                m_decoder.reset();
            }
            else if (m_state == pp_state_calibrating && !m_bTrialSettling &&
                     m_decoder.getBitCount() > c_uCalibrationBits)
            {
                // Exactly 180 failures still pass; 181 reject the wiring. Once locked, nothing in
                // this function starts another trial; set_state_on(false) does.
                if (m_decoder.getFailureCount() > c_iCalibrationFailures)
                {
                    // Tries 0, 1, 2, 3 and then 0 again. The buffer pointers and the sign were
                    // read before the loop, so the rest of this block still runs with the old
                    // wiring.
                    m_iFix = (m_iFix + 1) % 4;
                    set_fix_params(m_iFix);
                    // Each wiring starts the loop afresh: slicers that learnt the levels of
                    // another wiring would fail the right one.
                    m_pll.resume();
                    m_bTrialSettling = true;
                    m_fSpeed = 0.0f;
                    m_bPositionValid = false;
                    m_iPositionIndex = 0;
                    m_iLastBit0 = 0;
                    m_iLastBit1 = 0;
                    m_decoder.reset();
                }
                else
                    m_state = pp_state_locked;
            }
        }
        if (m_bPositionValid)
        {
            // dSpeedSum is the distance travelled in this block, in samples at normal speed;
            // subtracting it leads back to the block's start. At 44100, index 2400 is 44100
            // samples, and a sum of 100 leaves 44000, about 997.7 ms. Backward play has a negative
            // sum, which adds instead.
            const double dMs = (1000.0 / m_fSampleRate) *
                               (static_cast<double>(m_iPositionIndex) * m_fSamplesPerBit - dSpeedSum);
            dPosition = dMs < 0.0 ? 0.0 : dMs;
        }
    }
    m_decoder.updateQuality(iCount);
    dSpeed = iCount > 0 ? dSpeedSum / iCount : 0.0;
}
