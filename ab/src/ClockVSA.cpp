/*
 * Holds tempo, meter, transport and loop changes back until a buffer starts. A setter compares the
 * wanted value with the clock's live state, stores it in a requested field and raises a bit in
 * m_requestFlags; the clock itself does not move yet. checkChangeRequestFlags later passes the
 * flagged values to the base clock and clears the bits.
 */
#include "ab/src/ClockVSA.h"

namespace QV::AB
{

ClockVSA::ClockVSA(InterfaceBase* host, float tempo) : Clock(host, tempo), m_requestedTempo(tempo) {}

void ClockVSA::setTempo(float tempo)
{
    // Compared with the clock, not with a pending request: asking for the current tempo leaves an
    // earlier different request in place.
    if (tempo == m_tempo)
        return;
    m_requestedTempo = tempo;
    m_requestFlags |= eRequestTempo;
}

void ClockVSA::setMeter(unsigned int numerator, unsigned int denominator)
{
    bool changed = false;
    if (numerator != m_meterNumerator)
    {
        m_requestedNumerator = numerator;
        changed = true;
    }
    if (denominator != m_meterDenominator)
    {
        m_requestedDenominator = denominator;
        changed = true;
    }
    if (changed)
        m_requestFlags |= eRequestMeter;
}

void ClockVSA::doStart()
{
    if (m_running)
        return;
    m_requestedRunning = true;
    m_requestFlags |= eRequestStartStop;
}

// While running, a plain stop requests only the halt. While standing still, it requests a return
// to beat 0, tick 0, so two plain stops with a buffer start between them halt and then rewind.
void ClockVSA::doStop(bool rewind)
{
    if (m_running)
    {
        m_requestedRunning = false;
        m_requestFlags |= eRequestStartStop;
    }
    if ((rewind || !m_running) && !m_position.isZero())
    {
        m_requestedPosition = BeatTickTime(0, 0);
        m_requestFlags |= eRequestPosition;
    }
}

void ClockVSA::doLocate(const BeatTickTime& position)
{
    if (position.samePlace(m_position))
        return;
    m_requestedPosition = position;
    m_requestFlags |= eRequestPosition;
}

void ClockVSA::setLoopActive(bool active)
{
    if (active == m_loopActive)
        return;
    m_requestedLoopActive = active;
    m_requestedLoopBegin = m_loopBegin;
    m_requestedLoopEnd = m_loopEnd;
    m_requestFlags |= eRequestLoop;
}

void ClockVSA::setLoopBegin(const BeatTickTime& position)
{
    if (position.samePlace(m_loopBegin))
        return;
    // The loop is applied as a whole, so the first loop request copies the untouched parts from
    // the clock. With a request pending the copy is skipped, or setLoopEnd followed by
    // setLoopBegin would lose the new end.
    if (!(m_requestFlags & eRequestLoop))
    {
        m_requestedLoopActive = m_loopActive;
        m_requestedLoopEnd = m_loopEnd;
    }
    m_requestedLoopBegin = position;
    m_requestFlags |= eRequestLoop;
}

void ClockVSA::setLoopEnd(const BeatTickTime& position)
{
    if (position.samePlace(m_loopEnd))
        return;
    if (!(m_requestFlags & eRequestLoop))
    {
        m_requestedLoopActive = m_loopActive;
        m_requestedLoopBegin = m_loopBegin;
    }
    m_requestedLoopEnd = position;
    m_requestFlags |= eRequestLoop;
}

void ClockVSA::checkChangeRequestFlags()
{
    if (m_requestFlags == 0)
        return;
    // The base versions are called by qualified name: unqualified calls would only record again,
    // and clearing the flags below would discard them.
    if (m_requestFlags & eRequestTempo)
        SyncedClock::setTempo(m_requestedTempo);
    if (m_requestFlags & eRequestMeter)
        SyncedClock::setMeter(m_requestedNumerator, m_requestedDenominator);
    if (m_requestFlags & eRequestStartStop)
    {
        // The stop passes false because doStop has already turned a rewind into a position
        // request.
        if (m_requestedRunning)
            Clock::doStart();
        else
            SyncedClock::doStop(false);
    }
    if (m_requestFlags & eRequestLoop)
    {
        SyncedClock::setLoopActive(m_requestedLoopActive);
        SyncedClock::setLoopBegin(m_requestedLoopBegin);
        SyncedClock::setLoopEnd(m_requestedLoopEnd);
    }
    // Applied last, so the locate meets the new meter and loop.
    if (m_requestFlags & eRequestPosition)
        SyncedClock::doLocate(m_requestedPosition);
    m_requestFlags = 0;
}

float ClockVSA::getRequestedTempo_Or_CurrentTempo() const
{
    return (m_requestFlags & eRequestTempo) ? m_requestedTempo : m_tempo;
}

} // namespace QV::AB
