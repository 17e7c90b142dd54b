#include "platform/stretch/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace plat::stretch
{

using RubberBand::RubberBandStretcher;

std::unique_ptr<TimeStretcher> TimeStretcher::create(unsigned channels, unsigned sampleRate)
{
    if (channels < 1 || channels > 2 || sampleRate == 0)
        return nullptr;
    // The faster engine grows its buffers whenever the ratio rises above every ratio it has seen:
    // built at the largest factor, and taken through the smallest (warmUp), later changes of the
    // factor do not allocate.
    auto engine = std::unique_ptr<RubberBandStretcher>(new (std::nothrow) RubberBandStretcher(
        sampleRate, channels,
        // The short window spreads the engine's work more evenly over small engine blocks: a
        // block's worst case, not its mean, decides whether the audio thread keeps up.
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
            RubberBandStretcher::OptionWindowShort,
        c_maxFactor, 1.0));
    if (!engine)
        return nullptr;
    // The engine's output ring is its process size times twice the largest ratio times 16 and is
    // touched page by page on the audio thread as it first fills: sized for c_maxInput it held
    // some 38 MB a channel and faulted for minutes. A real-time engine takes a larger input in
    // pieces without allocating and with the same output, so the size here only has to keep the
    // ring well above the output one call leaves (its look-ahead at the largest factor, about
    // 40,000 frames, against 590,000 at this size).
    engine->setMaxProcessSize(c_engineProcessSize);
    warmUp(*engine);
    engine->setTimeRatio(1.0);
    auto stretcher = std::unique_ptr<TimeStretcher>(new (std::nothrow) TimeStretcher(std::move(engine), channels));
    if (!stretcher)
        return nullptr;
    for (unsigned c = 0; c < channels; ++c)
    {
        stretcher->m_queue[c].reset(new (std::nothrow) float[2 * c_maxInput]);
        if (!stretcher->m_queue[c])
            return nullptr;
    }
    stretcher->prime();
    return stretcher;
}

// The engine makes the windows, transforms and buffers of a ratio's configuration the first
// time the ratio is set (29 allocations, some 470 KB, on the first move to the smallest factor),
// so both extreme ratios are set here. Setting them is enough: streaming audio at them allocates
// nothing more, and would leave state that the engine's reset does not clear (its output would
// no longer match a fresh engine's).
// One allocation is left that this cannot remove: at rates up to 48 kHz the engine doubles its
// window below a ratio of about 0.375, and each crossing of that ratio reallocates its onset
// detector's spectrum (4 or 8 KB).
void TimeStretcher::warmUp(RubberBandStretcher& engine)
{
    engine.setTimeRatio(c_minFactor);
    engine.setTimeRatio(c_maxFactor);
}

TimeStretcher::TimeStretcher(std::unique_ptr<RubberBandStretcher> engine, unsigned channels)
    : m_engine(std::move(engine)), m_channels(channels)
{
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::prime()
{
    // The engine's own delay: a pad of silence in, as much output dropped, so that output frame 0
    // is input frame 0.
    static const float s_zeros[4096] = {};
    const float* pad[2] = {s_zeros, s_zeros};
    int padFrames = static_cast<int>(m_engine->getPreferredStartPad());
    while (padFrames > 0)
    {
        const int n = std::min(padFrames, 4096);
        m_engine->process(pad, static_cast<size_t>(n), false);
        padFrames -= n;
    }
    m_discard = static_cast<int>(m_engine->getStartDelay());
    m_inputDebt = 0.0;
    m_primed = false;
    m_queueStart = 0;
    m_queued = 0;
}

int TimeStretcher::lookAhead() const
{
    // Input the engine must hold beyond the output asked for before every block comes out whole:
    // measured as about 4,000 frames at factors of 1 and above, rising toward 10,000 at 0.2.
    return 4096 + static_cast<int>(std::ceil(1200.0f / m_factor));
}

int TimeStretcher::getFramesNeeded(int outFrames)
{
    m_outFrames = std::max(0, outFrames);
    m_inputDebt += m_outFrames / static_cast<double>(m_factor);
    int frames = static_cast<int>(m_inputDebt);
    m_inputDebt -= frames;
    if (!m_primed)
    {
        frames += lookAhead();
        m_primed = true;
    }
    return std::min(frames, c_maxInput);
}

// Gives the engine queued input, a step at a time, until it holds `wanted` output frames or the
// queue is empty; what it was given leaves the queue. Every call of the engine makes at most one
// chunk of output, so a call without input first turns what it already holds into output.
void TimeStretcher::feed(int wanted)
{
    constexpr int c_step = 128;
    int fed = 0;
    while (m_engine->available() < wanted)
    {
        const int before = m_engine->available();
        const int at = m_queueStart + fed;
        const float* in[2] = {m_queue[0].get() + at, m_queue[m_channels > 1 ? 1 : 0].get() + at};
        m_engine->process(in, 0, false);
        if (m_engine->available() > before)
            continue;
        if (fed == m_queued)
            break;
        const int n = std::min(c_step, m_queued - fed);
        m_engine->process(in, static_cast<size_t>(n), false);
        fed += n;
    }
    m_queueStart = fed == m_queued ? 0 : m_queueStart + fed;
    m_queued -= fed;
}

int TimeStretcher::processData(float* const* inOut, int inFrames)
{
    int in = std::clamp(inFrames, 0, c_maxInput);
    // A queue that cannot take the input (never expected) hands its oldest frames over first.
    if (m_queued + in > 2 * c_maxInput)
        feed(std::numeric_limits<int>::max());
    in = std::min(in, 2 * c_maxInput - m_queued);
    // The queue (some 5,000 frames after a reset) moves to the front of its buffers only when
    // the input would not fit behind it, not with every block.
    if (m_queueStart + m_queued + in > 2 * c_maxInput)
    {
        for (unsigned c = 0; c < m_channels; ++c)
            std::copy_n(m_queue[c].get() + m_queueStart, m_queued, m_queue[c].get());
        m_queueStart = 0;
    }
    for (unsigned c = 0; c < m_channels; ++c)
        std::copy_n(inOut[c], in, m_queue[c].get() + m_queueStart + m_queued);
    m_queued += in;
    feed(m_discard + m_outFrames);

    int available = std::max(0, m_engine->available());
    // The buffers hold the larger of the input and output counts; the dropped pad goes through them.
    const int room = std::max(std::min(inFrames, c_maxInput), m_outFrames);
    while (m_discard > 0 && available > 0 && room > 0)
    {
        const int n = std::min({m_discard, available, room});
        m_engine->retrieve(inOut, static_cast<size_t>(n));
        m_discard -= n;
        available -= n;
    }
    const int delivered = std::min(available, m_outFrames);
    if (delivered > 0)
        m_engine->retrieve(inOut, static_cast<size_t>(delivered));
    if (delivered < m_outFrames)
    {
        for (unsigned c = 0; c < m_channels; ++c)
            std::fill(inOut[c] + delivered, inOut[c] + m_outFrames, 0.0f);
        m_shortfalls.fetch_add(1, std::memory_order_relaxed);
    }
    return delivered;
}

void TimeStretcher::setStretchFactor(float& factor)
{
    factor = std::clamp(factor, c_minFactor, c_maxFactor);
    if (factor != m_factor)
    {
        m_factor = factor;
        m_engine->setTimeRatio(factor);
    }
}

void TimeStretcher::reset()
{
    m_engine->reset();
    prime();
}

} // namespace plat::stretch
