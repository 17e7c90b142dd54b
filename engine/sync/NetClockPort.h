// What the clock output needs of the OSC port manager: its net sync state, what it received of a
// remote clock, the network clock's tempo and phase, the clock messages it queues and its
// per-block tick. The port manager implements it; it belongs to the mapping library.
#pragma once

namespace engine::sync
{

// Audio thread (the per-block pass). The reads and fetches are single loads and stores; tick
// sends what was queued, swallows its own errors and never blocks.
class NetClockPort
{
public:
    virtual ~NetClockPort() = default;

    // 0 off; 1 and 3 this application sends its clock; 2 and 4 it follows a remote clock.
    virtual int getNetSyncState() = 0;
    // The flags set on reception in the follow states; each call reads and clears one.
    virtual bool fetchTempoReceived() = 0;
    virtual bool fetchStartReceived() = 0;
    virtual bool fetchContinueReceived() = 0;
    virtual bool fetchStopReceived() = 0;
    // The network clock: its tempo (BPM) and its beat phase (beats).
    virtual double getClockTempo() = 0;
    virtual double getClockTempoPhase() = 0;
    // Queue "/__REALTIME" 250 (clock running from 0), 252 (stopped), "/__BPM" with the tempo.
    virtual void sendClockStart() = 0;
    virtual void sendClockStop() = 0;
    virtual void sendTempo(double bpm) = 0;
    // Broadcasts what was queued, ticks the network clock and takes in received packets.
    virtual void tick(unsigned long frames, double sampleRate) = 0;
};

} // namespace engine::sync
