// The time-ordered events of one processing pass.
#pragma once

#include "ab/src/Event.h"
#include "ab/src/EventPool.h"
#include "gp/src/AtomicStack.h"

#include <cstdint>

namespace QV::AB
{

class InterfaceBase;

using EventStack = GP::Atomic::Stack<BufferedEvent>;

// Audio thread only: filled, read and trimmed during a pass, emptied in the host's deInit. Its
// inserts never grow the pool: a dry pool drops the event and counts it (EventPool).
class EventBuffer
{
public:
    explicit EventBuffer(EventPool& pool) : m_pool(pool) {}
    // Records still listed are not returned; the owner empties the buffer first.
    ~EventBuffer() = default;
    EventBuffer(const EventBuffer&) = delete;
    EventBuffer& operator=(const EventBuffer&) = delete;

    // After the records already at its position.
    void insertEvent(BufferedEvent* record);
    // Moves every stacked record in, oldest first, scaling positions when the host converts rates.
    void insertEventsFrom(EventStack& stack, const InterfaceBase* host);
    // One step of the reading walk; see the drain loop in the tests.
    bool getNextEvent(BufferedEvent*& cursor, int position, Event* event, int* nextPosition) const;
    // Drops the events before frames and rebases the rest.
    void removeAndRecalc(unsigned int frames);
    void removeAll();

    // Each returns the inserted record, or null when the pool was dry.
    BufferedEvent* insertMidiEvent(unsigned int position, unsigned char status, unsigned char data1,
                                   unsigned char data2);
    BufferedEvent* insertMidiEvent(unsigned int position, unsigned int message);
    BufferedEvent* insertMidiEvent(unsigned int position, const unsigned char* bytes);
    BufferedEvent* insertTempoEvent(unsigned int position, double tempo, unsigned int numerator,
                                    unsigned int denominator);
    BufferedEvent* insertClockEvent(unsigned int position, const BeatTickTime& time);
    BufferedEvent* insertSongPosEvent(unsigned int position, const BeatTickTime& time);
    BufferedEvent* insertAutomationEvent(unsigned int position, unsigned int parameter, float value);

    bool isEmpty() const { return m_pFirst == nullptr; }
    const BufferedEvent* first() const { return m_pFirst; }
    EventPool& getPool() const { return m_pool; }

private:
    BufferedEvent* newRecord(unsigned int position);
    BufferedEvent* insertPositionEvent(unsigned int position, unsigned char status, const BeatTickTime& time);

    EventPool& m_pool;
    BufferedEvent* m_pFirst = nullptr;
    BufferedEvent* m_pLast = nullptr;
};

} // namespace QV::AB
