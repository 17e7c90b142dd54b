/*
 * Converts between beat and tick pairs, total ticks and real beats, carrying or borrowing whole
 * beats so that the tick stays within 0 to 239,999. Stepping and rounding go through fromTicks,
 * which does that carrying.
 */
#include "ab/src/BeatTickTime.h"

#include <cmath>

namespace QV::AB
{

BeatTickTime::BeatTickTime(int32_t beat, uint32_t tick) : m_iBeat(beat), m_uTick(tick)
{
    updateBeats();
}

BeatTickTime BeatTickTime::fromTicks(int64_t ticks)
{
    int64_t beat = ticks / c_uTicksPerBeat;
    int64_t tick = ticks % c_uTicksPerBeat;
    // Division truncates towards zero, so -1 tick arrives as beat 0, tick -1 and becomes beat -1,
    // tick 239,999.
    if (tick < 0)
    {
        tick += c_uTicksPerBeat;
        --beat;
    }
    return BeatTickTime(static_cast<int32_t>(beat), static_cast<uint32_t>(tick));
}

BeatTickTime BeatTickTime::fromBeats(double r)
{
    const double whole = std::trunc(r);
    int64_t beat = static_cast<int64_t>(whole);
    int64_t tick = std::llround((r - whole) * c_uTicksPerBeat);
    // Rounding can reach a full beat: 1.9999999 gives tick 240,000, which becomes beat 2, tick 0.
    while (tick >= static_cast<int64_t>(c_uTicksPerBeat))
    {
        tick -= c_uTicksPerBeat;
        ++beat;
    }
    while (tick < 0)
    {
        tick += c_uTicksPerBeat;
        --beat;
    }
    BeatTickTime t;
    t.m_iBeat = static_cast<int32_t>(beat);
    t.m_uTick = static_cast<uint32_t>(tick);
    t.m_dBeats = r;
    return t;
}

double BeatTickTime::beatsSince(const BeatTickTime& earlier) const
{
    int64_t beats = static_cast<int64_t>(m_iBeat) - earlier.m_iBeat;
    int64_t ticks = static_cast<int64_t>(m_uTick) - earlier.m_uTick;
    if (ticks < 0)
    {
        ticks += c_uTicksPerBeat;
        --beats;
    }
    return static_cast<double>(beats) + static_cast<double>(ticks) / c_uTicksPerBeat;
}

BeatTickTime BeatTickTime::roundedUpTo(uint32_t step) const
{
    // step must not be 0. Tick 200,000 with step 60,000 has rest 20,000, so 40,000 are added and
    // the next beat starts.
    const uint32_t rest = m_uTick % step;
    if (rest == 0)
        return BeatTickTime(m_iBeat, m_uTick);
    return fromTicks(totalTicks() + (step - rest));
}

BeatTickTime BeatTickTime::plusTicks(uint32_t step) const
{
    return fromTicks(totalTicks() + step);
}

} // namespace QV::AB
