// The master clock sent to other equipment as MIDI clock and as the network clock, switched by
// the application's "Master Tempo Clock Send": both start on a beat of the master phase, tempo
// changes go out, and a remote clock's start, stop and tempo are followed.
#pragma once

class Control;
class MidiOut;

namespace engine::sync
{

class MasterClock;
class NetClockPort;

// Audio thread only, once per engine block from the application's per-block pass.
class ClockOutput
{
public:
    // clockSend: "Master Tempo Clock Send"; net may be none (no port manager: state 0). All
    // outlive the clock output.
    ClockOutput(MasterClock& clock, Control* clockSend, MidiOut& midi, NetClockPort* net);

    // The clock section of one block: the switch, the remote clock, the pending starts, the
    // tempo, the port manager's tick and the MIDI clock.
    void run(float ms, unsigned long blockFrames, double sampleRate);

    // The master tempo update's network part: while sending or following with the switch on and
    // no network start pending, the master phase is the network clock's (plus the offset); true
    // then, and the engine's own clock update is skipped for the block.
    bool followNetworkPhase();

    bool isMidiStartPending() const { return m_midiClockStartPending; }
    bool isNetStartPending() const { return m_oscClockStartPending; }

private:
    int netState() const;

    MasterClock& m_clock;
    Control* m_clockSend;
    MidiOut& m_midi;
    NetClockPort* m_net;
    bool m_midiClockStartPending = false;
    bool m_oscClockStartPending = false;
    float m_oscClockPhaseOffset = 0.0f;
    float m_lastSentOscTempo = 0.0f;
};

} // namespace engine::sync
