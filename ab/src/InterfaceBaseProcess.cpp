// The per-buffer pass and the choice of the client's sample rate.
#include "ab/src/Clock.h"
#include "ab/src/InterfaceBase.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/Timer.h"

#include <algorithm>
#include <cmath>

namespace QV::AB
{

namespace
{
// A ratio to try, as client rate over device rate; 2 and 3 turn 48,000 Hz into 32,000 Hz. The
// division drops any remainder.
struct Candidate
{
    unsigned int multiplier;
    unsigned int divisor;
};
// Rates at or below the asked one first: a too-high device rate is halved rather than doubled.
constexpr Candidate c_candidates[] = {{1, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 3}, {1, 4},
                                      {2, 1}, {3, 2}, {4, 3}, {3, 1}, {4, 1}};
} // namespace

// Counts the converter steps that fit into the frames at hand, in units of one denominator-th of a
// device frame. With whole 1, remainder 13, denominator 147, pending 1, phase 0 and n = 480, the
// numerator is 480 × 147 = 70,560 and the step 160, which gives 441 frames. The converter's state
// is only read.
unsigned int InterfaceBase::clientFramesOf(const DSP::SampleRateConverter& src, unsigned int n)
{
    const auto head = static_cast<int32_t>(n - static_cast<uint32_t>(src.getPending()) + 1u);
    const double numerator = static_cast<double>(head) * static_cast<double>(src.getDenominator()) -
                             static_cast<double>(src.getPhase());
    const float divisor = static_cast<float>(src.getWhole()) * src.getDenominator() + src.getRemainder();
    const double c = std::ceil(numerator / static_cast<double>(divisor));
    // More pending frames than n + 1 make head negative, and no frames come out. The negated test
    // also catches not-a-number, which must not reach the integer cast.
    if (!(c > 0.0))
        return 0;
    return c >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned int>(c);
}

unsigned int InterfaceBase::getClientFrames(unsigned int deviceFrames) const
{
    return m_bSRC ? clientFramesOf(m_srcIn, deviceFrames) : deviceFrames;
}

unsigned int InterfaceBase::scalePosition(unsigned int position, double ratio)
{
    // Computed in double and cut off, not rounded: position 100 at ratio 0.91875 is 91.875 and
    // becomes 91.
    const double scaled = position * ratio;
    if (!(scaled > 0.0))
        return 0;
    return scaled >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<unsigned int>(scaled);
}

// Call it before processAudio in the same pass: events still on the stack when the client runs
// have to wait for a later buffer. The frame count is not used.
void InterfaceBase::prepareProcessAudio(unsigned int)
{
    RealTimeScope scope;
    m_eventBuffer.insertEventsFrom(m_eventStack, this);
}

// Runs one device buffer through the client. It needs a successful init and the device layer's
// frame counts already set on the device blocks. Pending bus states come first, then conversion to
// the client's rate, the client itself, conversion back, clipping and the load figure.
void InterfaceBase::processAudio()
{
    RealTimeScope scope;
    GP::Timer timer;
    timer.doStart();
    const unsigned int n = m_pDeviceOutputBlocks->m_uNumFrames;

    // Does the work of the parameterless applyInputBusStates without the virtual call, so a
    // subclass override does not run on the audio thread. The counter is cleared before the masks
    // are read, for the same reason as there.
    if (m_inputStateChanges.get() != 0)
    {
        m_inputStateChanges.exchange(0);
        applyInputBusStates(*m_pInstrumentInputBlocks);
        if (&m_deviceInputBlocks != m_pInstrumentInputBlocks)
            applyInputBusStates(m_deviceInputBlocks);
    }
    if (m_outputStateChanges.get() != 0)
    {
        m_outputStateChanges.exchange(0);
        applyOutputBusStates(*m_pInstrumentOutputBlocks);
        if (&m_deviceOutputBlocks != m_pInstrumentOutputBlocks)
            applyOutputBusStates(m_deviceOutputBlocks);
    }

    if (!m_bSRC)
    {
        m_pInstrument->processAudio();
    }
    else
    {
        // Must be worked out before the input converter runs, since converting moves the pending
        // count and phase it depends on.
        const unsigned int c = clientFramesOf(m_srcIn, n);
        // The input side may carry a different frame count from the output side, so it is taken
        // from the first input block, or from n when there is none.
        const unsigned int deviceIn = m_pDeviceInputBlocks->m_uNumBlocks != 0
                                          ? m_pDeviceInputBlocks->m_ppBlocks[0]->m_uNumFrames
                                          : n;
        const unsigned int cIn = m_uNumInputChannels != 0 ? clientFramesOf(m_srcIn, deviceIn) : 0;
        if (c > m_pInstrumentOutputBlocks->m_uCapacity || cIn > m_pInstrumentInputBlocks->m_uCapacity)
        {
            // Set-up sized the client's blocks for the largest device block; growing them here
            // would allocate on the audio thread.
            m_oversizedBlocks.record();
            // The client is not run and neither converter advances in such a pass.
            silenceDeviceOutputs();
        }
        else
        {
            m_pInstrumentOutputBlocks->setNumFrames(c);
            if (m_uNumInputChannels != 0)
            {
                m_pInstrumentInputBlocks->setNumFrames(cIn);
                m_srcIn.convert(*m_pDeviceInputBlocks, *m_pInstrumentInputBlocks);
            }
            else
            {
                // Without inputs the input converter still decides the client's frame count.
                m_srcIn.advance(n, c);
            }
            m_pInstrument->processAudio();
            m_srcOut.convert(*m_pInstrumentOutputBlocks, *m_pDeviceOutputBlocks);
        }
    }
    // Also done after an oversized block, so that events are not delivered a second time with the
    // next buffer.
    m_eventBuffer.removeAll();

    // After the output conversion, because that is what writes the device's samples when rates
    // differ.
    if (m_bClipping)
        clampOutputs();

    timer.doStop();
    const auto d =
        static_cast<int32_t>(GP::Timer::getShortDuration(timer.getStartTicks(), timer.getStopTicks()));
    // Without a measurable duration or without frames there is nothing to divide, and the previous
    // load stands.
    if (d <= 0 || n == 0)
        return;
    // Two milliseconds of work for 480 frames at 48,000 Hz, which last ten, give 22 and not 20
    // because of the headroom. With a previous load of 10 the smoothed value is 0.3 × 22 + 0.7 ×
    // 10 = 13.6.
    const float instant = (static_cast<float>(d) / static_cast<float>(n)) * m_fLoadScale;
    float load = 0.3f * instant + 0.7f * m_fProcessorLoad.load(std::memory_order_relaxed);
    if (load > 100.0f)
        load = 100.0f;
    m_fProcessorLoad.store(load, std::memory_order_relaxed);
}

// Unlike clampOutputs this also writes to silent blocks and switched-off channels, so no old
// samples remain in any device channel that has a buffer.
void InterfaceBase::silenceDeviceOutputs()
{
    const AudioBlockArray& out = *m_pDeviceOutputBlocks;
    for (uint32_t b = 0; b < out.m_uNumBlocks; ++b)
    {
        const ConstAudioBlock& block = *out.m_ppBlocks[b];
        for (uint32_t c = 0; block.m_ppChannels != nullptr && c < block.m_uNumChannels; ++c)
            if (float* p = block.m_ppChannels[c])
                std::fill_n(p, block.m_uNumFrames, 0.0f);
    }
}

uint32_t InterfaceBase::reportAudioFaults()
{
    return m_oversizedBlocks.report("Audio host: device blocks larger than set-up provided for") +
           RealTimeScope::reportFaults();
}

void InterfaceBase::clampOutputs()
{
    const AudioBlockArray& out = *m_pDeviceOutputBlocks;
    for (uint32_t b = 0; b < out.m_uNumBlocks; ++b)
    {
        const ConstAudioBlock& block = *out.m_ppBlocks[b];
        if (block.m_bSilent || block.m_ppChannels == nullptr)
            continue;
        for (uint32_t c = 0; c < block.m_uNumChannels; ++c)
        {
            float* p = block.m_ppChannels[c];
            if (block.isChannelOff(c) || p == nullptr)
                continue;
            for (uint32_t i = 0; i < block.m_uNumFrames; ++i)
            {
                // Written so that a not-a-number sample fails the test and becomes -1.
                if (p[i] > 1.0f)
                    p[i] = 1.0f;
                else if (!(p[i] >= -1.0f))
                    p[i] = -1.0f;
            }
        }
    }
}

// The first ratio that gives a rate the client accepts wins. A 96,000 Hz device with a client that
// only takes 48,000 Hz ends at 1/2. If none fits it returns 0 and leaves multiplier and divisor
// untouched.
unsigned int InterfaceBase::findSampleRateFactor(unsigned int rate, unsigned int& multiplier,
                                                 unsigned int& divisor)
{
    for (const Candidate& k : c_candidates)
    {
        const unsigned int candidate = rate * k.multiplier / k.divisor;
        if (m_pInstrument->doesSupportSampleRate(candidate))
        {
            multiplier = k.multiplier;
            divisor = k.divisor;
            return candidate;
        }
    }
    return 0;
}

bool InterfaceBase::supportedDirectlyOrByRatio(unsigned int rate)
{
    if (m_pInstrument->doesSupportSampleRate(rate))
        return true;
    for (const Candidate& k : c_candidates)
    {
        const unsigned int candidate = rate * k.multiplier / k.divisor;
        // Dividing a very small rate can give 0, which is not offered to the client.
        if (candidate != 0 && m_pInstrument->doesSupportSampleRate(candidate))
            return true;
    }
    return false;
}

bool InterfaceBase::doesSupportSampleRate(unsigned int rate)
{
    if (m_pInstrument == nullptr)
        return false;
    if (supportedDirectlyOrByRatio(rate))
        return true;
    if (rate == 48000)
        return supportedDirectlyOrByRatio(44100);
    if (rate == 44100)
        return supportedDirectlyOrByRatio(48000);
    return false;
}

// Chooses the client's rate for a new device rate and resizes everything that depends on it.
// Processing goes off first and comes back on only if a client rate was found; the early returns
// leave it off, though the device rate is already stored.
void InterfaceBase::notifySampleRateChange(unsigned int deviceRate)
{
    m_bProcessing.store(false);
    enterIOConfig();
    m_uHWSampleRate = deviceRate;
    // Same scale as in the constructor, where 44,100 × 110 is written as 4,851,000.
    m_fLoadScale = static_cast<float>(deviceRate) * 110.0f / static_cast<float>(GP::Timer::getTicksPerSec());
    // A device without a rate cannot be converted from: processing stays off.
    if (m_pInstrument == nullptr || deviceRate == 0)
    {
        leaveIOConfig();
        return;
    }
    if (m_pInstrument->doesSupportSampleRate(deviceRate))
    {
        // Forced factors count only when the client accepts the device's own rate. Device factor 2
        // and client factor 1 turn 48,000 into 24,000 Hz; the product is formed in 64 bits so that
        // it cannot wrap.
        if (m_bForceSRC && m_uForceDeviceFactor != m_uForceClientFactor)
            m_uSampleRate = static_cast<unsigned int>(static_cast<uint64_t>(m_uForceClientFactor) *
                                                      deviceRate / m_uForceDeviceFactor);
        else
            m_uSampleRate = deviceRate;
    }
    else
    {
        unsigned int multiplier = 1;
        unsigned int divisor = 1;
        m_uSampleRate = findSampleRateFactor(deviceRate, multiplier, divisor);
        // Reached for a 48,000 Hz device and a client that only takes 44,100 Hz, for example.
        // 44,100 is preferred when both qualify.
        if (m_uSampleRate == 0)
            m_uSampleRate = supportedDirectlyOrByRatio(44100)   ? 44100
                            : supportedDirectlyOrByRatio(48000) ? 48000
                                                                : 0;
    }
    if (m_uSampleRate == 0)
    {
        leaveIOConfig();
        return;
    }
    m_bSRC = m_uSampleRate != m_uHWSampleRate;
    m_dRateRatio = static_cast<double>(m_uSampleRate) / static_cast<double>(m_uHWSampleRate);
    if (m_bSRC)
        initConverters();
    // Before init there are no client blocks yet, and setupIO does this later. The conversion flag
    // and ratio above must be current, because the block size is derived from them.
    if (m_pInstrumentInputBlocks != nullptr)
        setupAudioBlocks();
    if (m_pClock != nullptr)
        m_pClock->onSampleRateChanged();
    // Clock and client hear of the new rate while the lock is still held, so no pass can run
    // between the resizing and their reaction.
    m_pInstrument->onSampleRateChanged(m_uSampleRate);
    leaveIOConfig();
    m_bProcessing.store(true);
}

// Stores the factors and, once the client is ready, has the rates chosen again at once; before
// that they wait for the next rate change. Equal factors are stored as 1 and 1, which ends the
// forced conversion.
void InterfaceBase::doForceSRC(unsigned int deviceFactor, unsigned int clientFactor)
{
    if (clientFactor == m_uForceClientFactor && deviceFactor == m_uForceDeviceFactor)
        return;
    enterIOConfig();
    m_bForceSRC = true;
    m_bSRC = deviceFactor != clientFactor;
    if (deviceFactor != clientFactor)
    {
        m_uForceDeviceFactor = deviceFactor;
        m_uForceClientFactor = clientFactor;
    }
    else
    {
        m_uForceDeviceFactor = 1;
        m_uForceClientFactor = 1;
    }
    // This enters the IO lock a second time. Although it may switch processing back on,
    // tryEnterPass refuses until the outer leave below.
    if (m_bInstrumentReady)
        notifySampleRateChange(m_uHWSampleRate);
    leaveIOConfig();
}

// Both factors are written even when the result is false; they are then 1 and 1. Once factors have
// been forced the result stays true, even after a return to equal ones.
bool InterfaceBase::getForceSRC(unsigned int& deviceFactor, unsigned int& clientFactor) const
{
    deviceFactor = m_uForceDeviceFactor;
    clientFactor = m_uForceClientFactor;
    return m_bForceSRC;
}

} // namespace QV::AB
