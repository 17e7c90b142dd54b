// Musical and clock time: beats and ticks (240,000 per beat, 10,000 per MIDI clock).
#pragma once

#include <cstdint>

namespace QV::AB
{

struct BeatTickTime
{
    static constexpr uint32_t c_uTicksPerBeat = 240000;
    static constexpr uint32_t c_uTicksPerClock = 10000;
    static constexpr uint32_t c_uTicksPerSixteenth = 60000;

    int32_t m_iBeat = 0;
    uint32_t m_uTick = 0;
    double m_dBeats = 0.0;

    BeatTickTime() = default;
    BeatTickTime(int32_t beat, uint32_t tick);
    // Beat truncated, tick rounded to the nearest and then normalised; the real beats keep r.
    static BeatTickTime fromBeats(double r);

    // Beat difference plus tick difference in beats.
    double beatsSince(const BeatTickTime& earlier) const;
    bool samePlace(const BeatTickTime& other) const
    {
        return m_iBeat == other.m_iBeat && m_uTick == other.m_uTick;
    }
    bool isZero() const { return m_iBeat == 0 && m_uTick == 0; }
    // The first position at or after this one whose tick is a multiple of step.
    BeatTickTime roundedUpTo(uint32_t step) const;
    // The position step ticks further on.
    BeatTickTime plusTicks(uint32_t step) const;
    // Real beats recomputed from beat and tick.
    void updateBeats() { m_dBeats = m_iBeat + static_cast<double>(m_uTick) / c_uTicksPerBeat; }
    // Position in ticks from beat 0 (64-bit, signed).
    int64_t totalTicks() const { return static_cast<int64_t>(m_iBeat) * c_uTicksPerBeat + m_uTick; }
    static BeatTickTime fromTicks(int64_t ticks);

    friend bool operator<(const BeatTickTime& a, const BeatTickTime& b)
    {
        return a.m_iBeat < b.m_iBeat || (a.m_iBeat == b.m_iBeat && a.m_uTick < b.m_uTick);
    }
    friend bool operator<=(const BeatTickTime& a, const BeatTickTime& b) { return !(b < a); }
};

// A tagged time value: kind 2 a sample position, kind 4 a position in MIDI clocks.
struct AnyTime
{
    enum eKind : int32_t
    {
        eSamples = 2,
        eMidiClocks = 4,
    };
    int32_t m_iKind = eSamples;
    uint64_t m_uSamples = 0;
    double m_dMidiClocks = 0.0;
};

struct SMPTETime
{
    uint8_t m_reserved[4] = {};
    uint32_t m_uHours = 0;
    uint32_t m_uMinutes = 0;
    uint32_t m_uSeconds = 0;
    uint32_t m_uFrames = 0;
};

} // namespace QV::AB
