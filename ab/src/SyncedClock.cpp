/*
 * Follows a musical position given for each buffer and writes the matching tempo, song position
 * and MIDI clock events. The syncTo calls settle the buffer's start, its end and the start
 * expected next; createEvents reads that state, so it comes after them. Changes of tempo, meter,
 * running state, loop activity and position gather in m_changeFlags, which createEvents uses to
 * choose events and then clears. A stopped clock writes nothing and keeps its flags for the next
 * running buffer. Where a buffer crosses the loop end, both steps fold it back to the loop begin
 * in the same way.
 */
#include "ab/src/SyncedClock.h"

#include "ab/src/EventBuffer.h"
#include "ab/src/InterfaceBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace QV::AB
{

namespace
{
// One MIDI clock and 99 ticks: closer than that to the expected start is rounding, not a jump.
constexpr int64_t c_iSyncTolerance = 10099;

// Offset of x in a segment, nearest frame, kept inside the segment.
unsigned int offsetIn(const BeatTickTime& x, const BeatTickTime& start, double fpb, unsigned int frames)
{
    const double offset = std::nearbyint(x.beatsSince(start) * fpb);
    if (offset < 0.0)
        return 0;
    if (frames != 0 && offset >= frames)
        return frames - 1;
    return static_cast<unsigned int>(offset);
}

BeatTickTime add(const BeatTickTime& base, int64_t ticks)
{
    return BeatTickTime::fromTicks(base.totalTicks() + ticks);
}
} // namespace

SyncedClock::SyncedClock(InterfaceBase* host, float tempo) : m_tempo(tempo), m_interface(host) {}

void SyncedClock::setTempo(float tempo)
{
    if (tempo == m_tempo)
        return;
    m_tempo = tempo;
    m_changeFlags |= eTempoChanged;
}

void SyncedClock::setMeter(unsigned int numerator, unsigned int denominator)
{
    if (numerator == m_meterNumerator && denominator == m_meterDenominator)
        return;
    m_meterNumerator = numerator;
    m_meterDenominator = denominator;
    m_changeFlags |= eMeterChanged;
}

void SyncedClock::doStart()
{
    if (m_running)
        return;
    m_running = true;
    m_changeFlags |= eStartStop;
}

void SyncedClock::doStop(bool rewind)
{
    // With rewind false a running clock stops where it is; with true it also goes to zero. A clock
    // already stopped goes to zero either way.
    if (m_running)
    {
        m_running = false;
        m_changeFlags |= eStartStop;
        if (!rewind)
            return;
    }
    if (!m_position.isZero())
    {
        m_position = BeatTickTime(0, 0);
        m_changeFlags |= ePositionJumped;
    }
}

void SyncedClock::doLocate(const BeatTickTime& position)
{
    if (position.samePlace(m_position))
        return;
    m_position = position;
    m_changeFlags |= ePositionJumped;
}

void SyncedClock::setLoopActive(bool active)
{
    if (active == m_loopActive)
        return;
    m_loopActive = active;
    m_changeFlags |= eLoopChanged;
}

unsigned int SyncedClock::toProcessingFrames(unsigned int frames, bool processingRate) const
{
    if (processingRate || !m_interface->isSRC())
        return frames;
    return InterfaceBase::clientFramesOf(m_interface->getInputConverter(), frames);
}

bool SyncedClock::foldsAt(const BeatTickTime& start, const BeatTickTime& end) const
{
    // A buffer ending exactly on the loop end does not fold. The start must lie inside the loop,
    // so the loop has a positive length here, and the folding loops, which take off one length per
    // turn, come to an end.
    return m_loopActive && m_loopBegin <= start && start < m_loopEnd && m_loopEnd < end;
}

int SyncedClock::syncToPosition(const BeatTickTime& position, unsigned int frames)
{
    m_bufferFrames = frames;
    if (m_running)
    {
        // A position that differs only by rounding is replaced by the expected start, so
        // consecutive buffers join without gap or overlap. A larger difference is a jump, unless
        // the same position is merely given again.
        if (std::llabs(position.totalTicks() - m_expectedStart.totalTicks()) <= c_iSyncTolerance)
        {
            m_position = m_expectedStart;
        }
        else if (!position.samePlace(m_position))
        {
            m_position = position;
            m_changeFlags |= ePositionJumped;
        }
    }
    else
    {
        m_running = true;
        m_changeFlags |= eStartStop;
        if (!position.samePlace(m_position))
        {
            m_position = position;
            m_changeFlags |= ePositionJumped;
        }
    }
    const double rate = m_interface->getSampleRate();
    // Counted from the given position, so the small differences dropped above do not add up over
    // many buffers. At 120 beats per minute, 480 frames at 48000 Hz span 0.02 beats.
    m_bufferEnd = BeatTickTime::fromBeats(m_tempo * frames / (rate * 60.0) + position.m_dBeats);

    int folds = 0;
    if (foldsAt(m_position, m_bufferEnd))
    {
        BeatTickTime start = m_position;
        BeatTickTime end = m_bufferEnd;
        while (start < m_loopEnd && m_loopEnd < end)
        {
            // With a loop from beat 0 to 4 and a buffer from 3.5 to 4.25, a quarter beat lies
            // beyond, so the next start is 0.25 after one fold. m_bufferEnd stays at 4.25, because
            // createEvents repeats the folding from there.
            const int64_t beyond = end.totalTicks() - m_loopEnd.totalTicks();
            start = m_loopBegin;
            end = add(m_loopBegin, beyond);
            ++folds;
        }
        m_expectedStart = end;
        m_expectedStart.updateBeats();
    }
    else
    {
        m_expectedStart = m_bufferEnd;
    }
    return folds;
}

void SyncedClock::syncTo(const TimeInfo& info, unsigned int frames, bool processingRate)
{
    frames = toProcessingFrames(frames, processingRate);
    setTempo(info.m_fTempo);
    if (info.m_uFlags & TimeInfo::eMeterValid)
        setMeter(info.m_uNumerator, info.m_uDenominator);
    // The loop is taken over before syncToPosition, which needs it to fold this buffer.
    if (info.m_uFlags & TimeInfo::eLoopValid)
    {
        m_loopBegin = info.m_loopBegin;
        m_loopEnd = info.m_loopEnd;
        setLoopActive((info.m_uFlags & TimeInfo::eLoopActive) != 0);
    }
    if (info.m_uFlags & TimeInfo::eTransportPlaying)
    {
        syncToPosition(info.m_position, frames);
        return;
    }
    if (m_running)
    {
        m_running = false;
        m_changeFlags |= eStartStop;
    }
    doLocate(info.m_position);
}

// The end is exclusive: a clock exactly on it is not written here, so adjoining buffers do not
// both write it. Clocks at negative beats are skipped.
void SyncedClock::insertClocks(EventBuffer& buffer, BeatTickTime c, const BeatTickTime& below,
                               const BeatTickTime& segmentStart, double fpb, unsigned int segmentFrames,
                               unsigned int base) const
{
    for (; c < below; c = c.plusTicks(BeatTickTime::c_uTicksPerClock))
        if (c.m_iBeat >= 0)
            buffer.insertClockEvent(base + offsetIn(c, segmentStart, fpb, segmentFrames), c);
}

void SyncedClock::createEvents(EventBuffer& buffer, uint32_t options)
{
    if (!m_running)
        return;
    const BeatTickTime start = m_position;
    const BeatTickTime end = m_bufferEnd;
    const unsigned int frames = m_bufferFrames;
    const double span = end.beatsSince(start);
    // Without frames or without a positive span the factor is 0, which puts the events at offset 0
    // and avoids a division by zero.
    const double fpb = (frames == 0 || !(span > 0.0)) ? 0.0 : frames / span;

    if ((options & eTempoEvents) && (m_changeFlags & (eTempoChanged | eMeterChanged)))
        buffer.insertTempoEvent(0, m_tempo, m_meterNumerator, m_meterDenominator);
    if (!(options & eClockEvents))
    {
        m_changeFlags = 0;
        return;
    }
    if (m_changeFlags & (eStartStop | ePositionJumped))
    {
        // MIDI song position counts in sixteenths, so the event belongs to the first sixteenth at
        // or after the start.
        const BeatTickTime p = start.roundedUpTo(BeatTickTime::c_uTicksPerSixteenth);
        if (p.m_iBeat >= 0 && p < end)
            buffer.insertSongPosEvent(offsetIn(p, start, fpb, frames), p);
    }
    const BeatTickTime c = start.roundedUpTo(BeatTickTime::c_uTicksPerClock);
    if (!foldsAt(start, end))
    {
        insertClocks(buffer, c, end, start, fpb, frames, 0);
        m_changeFlags = 0;
        return;
    }
    insertClocks(buffer, c, m_loopEnd, start, fpb, frames, 0);
    BeatTickTime segStart = start;
    BeatTickTime segEnd = end;
    unsigned int segFrames = frames;
    double segFpb = fpb;
    while (segStart < m_loopEnd && m_loopEnd < segEnd)
    {
        // In the example of beats 3.5 to 4.25 with 300 frames, 400 frames per beat put the loop
        // end at frame 200. The last 100 frames then run from beat 0 to 0.25, and their clocks get
        // base 200.
        const double before = std::nearbyint(m_loopEnd.beatsSince(segStart) * segFpb);
        // Rounding must not leave a negative count, which could not be converted to unsigned
        // below.
        const double remaining = std::max(0.0, segFrames - before);
        const double beyondBeats = segEnd.beatsSince(m_loopEnd);
        const int64_t beyondTicks = segEnd.totalTicks() - m_loopEnd.totalTicks();
        segStart = m_loopBegin;
        segEnd = add(m_loopBegin, beyondTicks);
        segFrames = static_cast<unsigned int>(remaining);
        segFpb = segFrames == 0 ? 0.0 : segFrames / beyondBeats;
        // If this segment reaches the loop end as well, its clocks stop there and the next turn
        // carries on from the loop begin.
        const BeatTickTime& below = segEnd < m_loopEnd ? segEnd : m_loopEnd;
        insertClocks(buffer, m_loopBegin.roundedUpTo(BeatTickTime::c_uTicksPerClock), below, segStart, segFpb,
                     segFrames, frames - segFrames);
    }
    m_changeFlags = 0;
}

} // namespace QV::AB
