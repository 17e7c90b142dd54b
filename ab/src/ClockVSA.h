// The host's tempo clock with a request layer: setters record, the buffer start applies.
#pragma once

#include "ab/src/Clock.h"

namespace QV::AB
{

// Requests and checkChangeRequestFlags run on the audio thread in this system (the MIDI clock
// follower and the host's preparation write them there).
class ClockVSA : public Clock
{
public:
    enum eRequestFlags : uint32_t
    {
        eRequestTempo = 1,
        eRequestMeter = 2,
        eRequestStartStop = 4,
        eRequestLoop = 8,
        eRequestPosition = 16,
    };

    ClockVSA(InterfaceBase* host, float tempo);

    void setTempo(float tempo);
    void setMeter(unsigned int numerator, unsigned int denominator);
    void doStart();
    void doStop(bool rewind);
    void doLocate(const BeatTickTime& position);
    void setLoopActive(bool active);
    void setLoopBegin(const BeatTickTime& position);
    void setLoopEnd(const BeatTickTime& position);

    // Applies every pending request, in a fixed order, so that they reach this buffer's events.
    void checkChangeRequestFlags();
    float getRequestedTempo_Or_CurrentTempo() const;
    uint32_t getRequestFlags() const { return m_requestFlags; }

private:
    uint32_t m_requestFlags = 0;
    float m_requestedTempo;
    unsigned int m_requestedNumerator = 4;
    unsigned int m_requestedDenominator = 4;
    bool m_requestedRunning = false;
    bool m_requestedLoopActive = false;
    BeatTickTime m_requestedPosition;
    BeatTickTime m_requestedLoopBegin;
    BeatTickTime m_requestedLoopEnd;
};

} // namespace QV::AB
