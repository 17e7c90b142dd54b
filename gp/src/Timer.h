// The stopwatch on the system's up-time, in nanosecond ticks.
#pragma once

#include <cstdint>

namespace QV::GP
{

// Reading the clock is one vDSO call: safe on the audio thread.
class Timer
{
public:
    Timer() = default;

    // Both return the tick they stored.
    uint64_t doStart() { return m_start = getCurrentTicks(); }
    uint64_t doStop() { return m_stop = getCurrentTicks(); }
    uint64_t getStartTicks() const { return m_start; }
    uint64_t getStopTicks() const { return m_stop; }
    uint32_t getShortDurationAsMS() const { return getShortDurationAsMS(m_start, m_stop); }

    // Nanoseconds since boot, not counting suspend (the monotonic clock).
    static uint64_t getCurrentTicks();
    static uint64_t getTicksPerSec() { return 1000000000ULL; }
    static uint64_t getDuration(uint64_t start, uint64_t stop) { return stop - start; }
    // The low 32 bits of the span: spans over about 4.29 s wrap.
    static uint32_t getShortDuration(uint64_t start, uint64_t stop)
    {
        return static_cast<uint32_t>(stop - start);
    }
    // Whole milliseconds, truncated. Dividing by 1,000,000 rather than multiplying by 1,000 first
    // keeps the result right past 2^64 / 1,000 ticks (about 213 days of up-time).
    static uint32_t convertTicksToMS(uint64_t ticks) { return static_cast<uint32_t>(ticks / 1000000ULL); }
    static uint32_t getShortDurationAsMS(uint64_t start, uint64_t stop)
    {
        return convertTicksToMS(stop - start);
    }

private:
    uint64_t m_start = 0;
    uint64_t m_stop = 0;
};

} // namespace QV::GP
