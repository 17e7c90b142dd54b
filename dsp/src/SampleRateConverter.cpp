/*
 * Keeps the position of a block-wise rate conversion and chooses the path that filters it. init
 * splits the rate ratio into whole source frames plus a remainder over a denominator, and picks a
 * mode. For a block, live channels are gathered with addChannel and runGathered hands them to the
 * mode's process method. m_iPending and m_fPhase carry the position from block to block, and the
 * frame-count queries start from them.
 */
#include "dsp/src/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QV::DSP
{

unsigned SampleRateConverter::s_uInstances = 0;
float* SampleRateConverter::s_pfZeroBuffer = nullptr;

void SampleRateConverter::DelayLine::init(unsigned uLength)
{
    // At least one slot, so that push always has a valid index; starting at the last slot makes
    // the first push wrap to 0.
    m_uLength = std::max(uLength, 1u);
    m_buffer.assign(2 * static_cast<size_t>(m_uLength), 0.0f);
    m_uPos = m_uLength - 1;
}

void SampleRateConverter::DelayLine::clear()
{
    std::fill(m_buffer.begin(), m_buffer.end(), 0.0f);
}

SampleRateConverter::SampleRateConverter()
{
    // The first instance creates the shared silence that stands in for null channel pointers; the
    // last one frees it.
    if (s_uInstances++ == 0)
        s_pfZeroBuffer = new float[c_uZeroFrames]();
}

SampleRateConverter::~SampleRateConverter()
{
    deInit();
    if (--s_uInstances == 0)
    {
        delete[] s_pfZeroBuffer;
        s_pfZeroBuffer = nullptr;
    }
}

void SampleRateConverter::init(float fSrcRate, float fDstRate, unsigned uChannels, eQuality quality)
{
    if (m_eMode != eModeIdle)
        deInit();
    // Rates that are not positive have no conversion; the converter stays idle.
    if (!(fSrcRate > 0.0f) || !(fDstRate > 0.0f))
        return;
    m_fSrcRate = fSrcRate;
    m_fDstRate = fDstRate;
    m_uChannels = uChannels;
    m_fRatio = fDstRate / fSrcRate;
    if (fDstRate <= fSrcRate)
    {
        // Division by repeated subtraction: 48000 to 44100 gives 1 whole frame and a remainder of
        // 3900.
        float fRest = fSrcRate;
        unsigned uWhole = 0;
        while (fRest >= fDstRate)
        {
            fRest -= fDstRate;
            ++uWhole;
        }
        m_uWhole = uWhole;
        m_fRemainder = fRest;
    }
    else
    {
        m_uWhole = 0;
        m_fRemainder = fSrcRate;
    }
    m_fDenominator = fDstRate;
    m_fPhase = 0.0f;
    // The first target frame needs one source frame to have arrived.
    m_iPending = 1;

    // Equal rates need no filter state or channel tables, so init stops here.
    if (m_fRatio == 1.0f)
    {
        m_eMode = eModePassThrough;
        return;
    }
    m_ppfSrc.assign(uChannels, nullptr);
    m_ppfDst.assign(uChannels, nullptr);
    m_auChannel.assign(uChannels, 0);
    const float fInverse = fSrcRate / fDstRate;
    if (m_fRatio == std::floor(m_fRatio))
    {
        m_eMode = m_fRatio == 2.0f ? eModeDouble : eModeUp;
        m_uFactor = static_cast<unsigned>(m_fRatio);
        // Same fraction in small numbers: for 44100 to 176400 the step becomes 1 over 4 instead of
        // 44100 over 176400.
        m_fRemainder = 1.0f;
        m_fDenominator = static_cast<float>(m_uFactor);
        initIntRatio();
    }
    else if (fInverse == std::floor(fInverse))
    {
        m_eMode = m_fRatio == 0.5f ? eModeHalf : eModeDown;
        m_uFactor = static_cast<unsigned>(fInverse);
        initIntRatio();
    }
    else
    {
        m_eMode = eModeGeneral;
        initGeneral(quality);
    }
}

// Idle mode makes the convert calls return at once; the rates and position stay until init sets
// them again.
void SampleRateConverter::deInit()
{
    m_ppfSrc.clear();
    m_ppfDst.clear();
    m_auChannel.clear();
    m_aState.clear();
    m_pfBreak.clear();
    m_pfPoly.clear();
    m_pfCoef.clear();
    m_pfHeld.clear();
    m_uTaps = m_uStateGroups = m_uOrder = m_uFactor = 0;
    m_uActive = 0;
    m_eMode = eModeIdle;
}

// Counts the target frames whose source frames have all arrived: 441 frames from 44100 to 48000 on
// a fresh converter make 480.
unsigned SampleRateConverter::getTargetFrames(unsigned uSrcFrames) const
{
    const double dD = m_fDenominator;
    const double c = std::ceil(((static_cast<double>(uSrcFrames) - m_iPending + 1.0) * dD - m_fPhase) /
                               (static_cast<double>(m_uWhole) * dD + m_fRemainder));
    // Also catches NaN, which a converter that was never initialised gets from 0 / 0.
    if (!(c > 0.0))
        return 0;
    return c >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(c);
}

// Works from the last target frame: for 480 frames at 44100 to 48000, frame 479 sits at source
// position 440.08, so 441 frames are needed.
unsigned SampleRateConverter::getTailSourceFrames(unsigned uDstFrames) const
{
    if (uDstFrames == 0)
        return 0;
    const double c = uDstFrames - 1.0;
    const double f = c * m_uWhole +
                     std::floor((m_fPhase + static_cast<double>(m_fRemainder) * c) / m_fDenominator) +
                     m_iPending;
    if (!(f > 0.0))
        return 0;
    return f >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned>(f);
}

void SampleRateConverter::advance(unsigned sourceFrames, unsigned targetFrames)
{
    m_uSrcFrames = sourceFrames;
    m_uDstFrames = targetFrames;
    updateStatus();
}

// Moves the position by the block's target frames, then subtracts the source frames supplied.
// After 441 in and 480 out at 44100 to 48000, phase is 0 and pending is 1 again. Products are
// taken in double to keep the phase accurate.
void SampleRateConverter::updateStatus()
{
    const double n = m_uDstFrames;
    const double l = static_cast<double>(m_fRemainder) * n;
    const double dU = std::clamp(std::trunc(l / m_fDenominator), 0.0, 4294967295.0);
    const unsigned u = static_cast<unsigned>(dU);
    m_fPhase = static_cast<float>(m_fPhase + (l - static_cast<double>(m_fDenominator) * u));
    int64_t w = static_cast<int64_t>(u) + static_cast<int64_t>(m_uDstFrames) * m_uWhole + m_iPending;
    // Old phase and new rest are each below the denominator, so one carry is enough.
    if (m_fDenominator <= m_fPhase)
    {
        m_fPhase -= m_fDenominator;
        ++w;
    }
    m_iPending = static_cast<int>(w - m_uSrcFrames);
}

// The size checks matter because pass-through and idle modes hold no per-channel state. The
// position is shared by all channels and stays.
void SampleRateConverter::resetChannel(unsigned uChannel)
{
    if (uChannel < m_aState.size())
        m_aState[uChannel].clear();
    if (uChannel < m_pfHeld.size())
        m_pfHeld[uChannel] = 0.0f;
}

void SampleRateConverter::resetAllChannels()
{
    for (unsigned c = 0; c < m_uChannels; ++c)
        resetChannel(c);
    m_fPhase = 0.0f;
    m_iPending = 1;
}

void SampleRateConverter::beginGather()
{
    m_uActive = 0;
}

// Live channels are packed: if only 0 and 2 are live, they fill entries 0 and 1, and m_auChannel
// leads back to their state. The tables are sized in init, so no more than that many may be added
// per gather.
void SampleRateConverter::addChannel(unsigned uChannel, const float* pfSrc, float* pfDst)
{
    m_ppfSrc[m_uActive] = pfSrc;
    m_ppfDst[m_uActive] = pfDst;
    m_auChannel[m_uActive] = uChannel;
    ++m_uActive;
}

void SampleRateConverter::runGathered()
{
    // With every channel silent the position must still move, or later blocks would be out of
    // step.
    if (m_uActive == 0)
    {
        updateStatus();
        return;
    }
    switch (m_eMode)
    {
    case eModeGeneral:
        processGeneral();
        break;
    case eModeUp:
    case eModeDouble:
        processUp();
        break;
    case eModeDown:
    case eModeHalf:
        processDown();
        break;
    default:
        break;
    }
}

void SampleRateConverter::passThroughChannel(const float* pfSrc, float* pfDst, unsigned uFrames)
{
    // In-place conversion needs no copy, and memmove tolerates partly overlapping buffers.
    if (pfSrc != pfDst && uFrames != 0)
        std::memmove(pfDst, pfSrc, sizeof(float) * uFrames);
}

} // namespace QV::DSP
