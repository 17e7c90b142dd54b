/*
 * Keeps events in a doubly linked list sorted by frame position, built from records borrowed from
 * the pool. The typed inserts take a blank record, fill its payload and link it with insertEvent,
 * while insertEventsFrom links records collected on a stack. getNextEvent walks the list with a
 * cursor the caller holds. removeAndRecalc and removeAll give records back to the pool, so a
 * cursor kept across them may point at a returned record.
 */
#include "ab/src/EventBuffer.h"

#include "ab/src/InterfaceBase.h"

#include <cstring>

namespace QV::AB
{

// Walks from the front past positions up to and including the new one, so equal positions keep
// their arrival order: into 0, 64, 128 a second 64 goes just before 128. The record must not be
// listed already, as both its links are overwritten.
void EventBuffer::insertEvent(BufferedEvent* r)
{
    BufferedEvent* after = m_pFirst;
    while (after != nullptr && after->m_event.m_uPosition <= r->m_event.m_uPosition)
        after = after->m_pNext;
    // Covers the empty list as well as an append behind the last record.
    if (after == nullptr)
    {
        r->m_pPrev = m_pLast;
        r->m_pNext = nullptr;
        if (m_pLast != nullptr)
            m_pLast->m_pNext = r;
        else
            m_pFirst = r;
        m_pLast = r;
        return;
    }
    r->m_pNext = after;
    r->m_pPrev = after->m_pPrev;
    if (after->m_pPrev != nullptr)
        after->m_pPrev->m_pNext = r;
    else
        m_pFirst = r;
    after->m_pPrev = r;
}

void EventBuffer::insertEventsFrom(EventStack& stack, const InterfaceBase* host)
{
    BufferedEvent* newest = stack.takeAll();
    if (newest == nullptr)
        return;
    // Newest first through the stack links: reverse through the next links.
    BufferedEvent* oldest = nullptr;
    while (newest != nullptr)
    {
        BufferedEvent* next = newest->m_pStackLink;
        newest->m_pStackLink = nullptr;
        newest->m_pNext = oldest;
        oldest = newest;
        newest = next;
    }
    while (oldest != nullptr)
    {
        // Read first, because insertEvent rewrites the link that holds this temporary chain.
        BufferedEvent* next = oldest->m_pNext;
        // Converted before insertion, since insertEvent sorts by this position.
        if (host != nullptr)
            oldest->m_event.m_uPosition = host->toClientPosition(oldest->m_event.m_uPosition);
        insertEvent(oldest);
        oldest = next;
    }
}

// Returns true only for an exact match with position. With events at 0, 0 and 64, asking for 0
// gives true twice, then false with nextPosition 64; the caller goes on by asking for 64. A
// nextPosition of -1 means nothing is left.
bool EventBuffer::getNextEvent(BufferedEvent*& cursor, int position, Event* event, int* nextPosition) const
{
    if (nextPosition != nullptr)
        *nextPosition = -1;
    if (m_pFirst == nullptr)
        return false;
    // A null cursor means the start of the list, which is also what stepping back from the first
    // record yields.
    BufferedEvent* candidate = cursor == nullptr ? m_pFirst : cursor->m_pNext;
    // The cursor stays on the last record here, so an event appended later is still found.
    if (candidate == nullptr)
        return false;
    cursor = candidate;
    const auto candidatePosition = static_cast<int>(candidate->m_event.m_uPosition);
    if (nextPosition != nullptr)
        *nextPosition = candidatePosition;
    if (candidatePosition == position)
    {
        if (event != nullptr)
            *event = candidate->m_event;
        return true;
    }
    // Step back so that the next call meets the same candidate.
    cursor = candidate->m_pPrev;
    return false;
}

// With frames at 64, an event at 10 goes back to the pool, one at 64 moves to 0 and one at 100 to
// 36. Subtracting the same amount from all survivors keeps the list sorted.
void EventBuffer::removeAndRecalc(unsigned int frames)
{
    BufferedEvent* r = m_pFirst;
    while (r != nullptr)
    {
        // Taken before the record can go back to the pool, after which its links must not be read.
        BufferedEvent* next = r->m_pNext;
        if (r->m_event.m_uPosition < frames)
        {
            if (r->m_pPrev != nullptr)
                r->m_pPrev->m_pNext = r->m_pNext;
            else
                m_pFirst = r->m_pNext;
            if (r->m_pNext != nullptr)
                r->m_pNext->m_pPrev = r->m_pPrev;
            else
                m_pLast = r->m_pPrev;
            m_pool.give(r);
        }
        else
        {
            r->m_event.m_uPosition -= frames;
        }
        r = next;
    }
}

void EventBuffer::removeAll()
{
    BufferedEvent* r = m_pFirst;
    m_pFirst = nullptr;
    m_pLast = nullptr;
    while (r != nullptr)
    {
        BufferedEvent* next = r->m_pNext;
        m_pool.give(r);
        r = next;
    }
}

// Takes without growth, so it can return null. The record is not yet linked: the caller must
// insert it or it is lost to both list and pool.
BufferedEvent* EventBuffer::newRecord(unsigned int position)
{
    BufferedEvent* r = m_pool.take(false);
    if (r != nullptr)
        r->m_event.m_uPosition = position;
    return r;
}

BufferedEvent* EventBuffer::insertMidiEvent(unsigned int position, unsigned char status, unsigned char data1,
                                            unsigned char data2)
{
    BufferedEvent* r = newRecord(position);
    if (r == nullptr)
        return nullptr;
    r->m_event.setMidi(status, data1, data2);
    insertEvent(r);
    return r;
}

BufferedEvent* EventBuffer::insertMidiEvent(unsigned int position, unsigned int message)
{
    unsigned char bytes[4];
    // Copies in memory order, so on a little-endian machine 0x00643C90 becomes status 0x90, data
    // 0x3C and 0x64.
    std::memcpy(bytes, &message, 4);
    return insertMidiEvent(position, bytes);
}

BufferedEvent* EventBuffer::insertMidiEvent(unsigned int position, const unsigned char* bytes)
{
    BufferedEvent* r = newRecord(position);
    if (r == nullptr)
        return nullptr;
    r->m_event.setMidi(bytes[0], bytes[1], bytes[2]);
    // Must follow setMidi, which zeroes this byte.
    r->m_event.m_payload[3] = bytes[3];
    insertEvent(r);
    return r;
}

BufferedEvent* EventBuffer::insertTempoEvent(unsigned int position, double tempo, unsigned int numerator,
                                             unsigned int denominator)
{
    BufferedEvent* r = newRecord(position);
    if (r == nullptr)
        return nullptr;
    r->m_event.setTempo(static_cast<float>(tempo), static_cast<uint8_t>(numerator),
                        static_cast<uint8_t>(denominator));
    insertEvent(r);
    return r;
}

BufferedEvent* EventBuffer::insertPositionEvent(unsigned int position, unsigned char status,
                                                const BeatTickTime& time)
{
    BufferedEvent* r = newRecord(position);
    if (r == nullptr)
        return nullptr;
    // The song position counts sixteenths in 14 bits and wraps as MIDI's does.
    const uint32_t sixteenths =
        4u * static_cast<uint32_t>(time.m_iBeat) + time.m_uTick / BeatTickTime::c_uTicksPerSixteenth;
    // Low seven bits first, as in a MIDI song position: beat 40 at tick 0 is sixteenth 160, stored
    // as 32 and 1. The leftover ticks go in the payload's second word, where getTickRemainder
    // reads them.
    r->m_event.setMidi(status, static_cast<uint8_t>(sixteenths & 0x7F),
                       static_cast<uint8_t>((sixteenths >> 7) & 0x7F),
                       time.m_uTick % BeatTickTime::c_uTicksPerSixteenth);
    insertEvent(r);
    return r;
}

BufferedEvent* EventBuffer::insertClockEvent(unsigned int position, const BeatTickTime& time)
{
    return insertPositionEvent(position, 0xF8, time);
}

BufferedEvent* EventBuffer::insertSongPosEvent(unsigned int position, const BeatTickTime& time)
{
    return insertPositionEvent(position, 0xF2, time);
}

BufferedEvent* EventBuffer::insertAutomationEvent(unsigned int position, unsigned int parameter, float value)
{
    BufferedEvent* r = newRecord(position);
    if (r == nullptr)
        return nullptr;
    // Action 0 is none of touch, change or release.
    r->m_event.setAutomation(parameter, value, 0);
    insertEvent(r);
    return r;
}

} // namespace QV::AB
