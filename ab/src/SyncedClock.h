// The musical clock state (tempo, meter, loop, position) that follows a position given from
// outside, and writes the buffer's tempo, song-position and MIDI-clock events.
#pragma once

#include "ab/src/BeatTickTime.h"
#include "ab/src/Event.h"

#include <cstdint>

namespace QV::AB
{

class EventBuffer;
class InterfaceBase;

class Transport
{
public:
    virtual ~Transport() = default;
    virtual int convertBeatTickTimeToAnyTime(const BeatTickTime& time, AnyTime& any) = 0;
    virtual int convertAnyTimeToBeatTickTime(const AnyTime& any, BeatTickTime& time) = 0;
    virtual void onSampleRateChanged() {}
};

// Audio thread, inside the host's buffer preparation; takes no lock and allocates nothing.
class SyncedClock : public Transport
{
public:
    enum eChangeFlags : uint32_t
    {
        eTempoChanged = 1,
        eMeterChanged = 2,
        eStartStop = 4,
        eLoopChanged = 8,
        ePositionJumped = 16,
    };
    enum eEventOptions : uint32_t
    {
        eTempoEvents = 4,
        eClockEvents = 8,
    };

    SyncedClock(InterfaceBase* host, float tempo);

    int convertBeatTickTimeToAnyTime(const BeatTickTime&, AnyTime&) override { return 0; }
    int convertAnyTimeToBeatTickTime(const AnyTime&, BeatTickTime&) override { return 0; }

    void setTempo(float tempo);
    void setMeter(unsigned int numerator, unsigned int denominator);
    void doStart();
    // Stopping a stopped clock rewinds it.
    void doStop(bool rewind);
    void doLocate(const BeatTickTime& position);
    void setLoopActive(bool active);
    void setLoopBegin(const BeatTickTime& position) { m_loopBegin = position; }
    void setLoopEnd(const BeatTickTime& position) { m_loopEnd = position; }

    void syncTo(const BeatTickTime& position, unsigned int frames) { syncToPosition(position, frames); }
    // processingRate false: frames are device frames, turned into client frames under conversion.
    void syncTo(const TimeInfo& info, unsigned int frames, bool processingRate);
    void createEvents(EventBuffer& buffer, uint32_t options);

    float getTempo() const { return m_tempo; }
    unsigned int getMeterNumerator() const { return m_meterNumerator; }
    unsigned int getMeterDenominator() const { return m_meterDenominator; }
    bool isRunning() const { return m_running; }
    bool isLoopActive() const { return m_loopActive; }
    const BeatTickTime& getPosition() const { return m_position; }
    const BeatTickTime& getLoopBegin() const { return m_loopBegin; }
    const BeatTickTime& getLoopEnd() const { return m_loopEnd; }
    const BeatTickTime& getBufferEnd() const { return m_bufferEnd; }
    const BeatTickTime& getExpectedStart() const { return m_expectedStart; }
    uint32_t getChangeFlags() const { return m_changeFlags; }

protected:
    // Returns how many times the buffer was folded into the loop.
    int syncToPosition(const BeatTickTime& position, unsigned int frames);
    unsigned int toProcessingFrames(unsigned int frames, bool processingRate) const;
    bool foldsAt(const BeatTickTime& start, const BeatTickTime& end) const;
    void insertClocks(EventBuffer& buffer, BeatTickTime from, const BeatTickTime& below,
                      const BeatTickTime& segmentStart, double fpb, unsigned int segmentFrames,
                      unsigned int base) const;

    float m_tempo;
    unsigned int m_meterNumerator = 4;
    unsigned int m_meterDenominator = 4;
    bool m_running = false;
    bool m_loopActive = false;
    BeatTickTime m_position;
    BeatTickTime m_loopBegin;
    BeatTickTime m_loopEnd;
    BeatTickTime m_bufferEnd;
    unsigned int m_bufferFrames = 0;
    InterfaceBase* m_interface;
    BeatTickTime m_expectedStart;
    uint32_t m_changeFlags = 0;
};

} // namespace QV::AB
