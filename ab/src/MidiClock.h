// A MIDI clock slave: fed with each buffer's system messages at their offsets, it drives the
// host's tempo clock with tempo, running state and position.
#pragma once

#include "ab/src/PulsaroClock.h"

namespace QV::AB
{

class ClockVSA;
struct VSAEvent;

// Audio thread, in the host's buffer preparation (setSampleRate on the configuring thread).
class MidiClock : public PulsaroClock
{
public:
    MidiClock() = default;

    void setSampleRate(double rate);
    void setBufferStart(int frames);
    // One system message (status 0xF0 to 0xFF) at its sample offset in the buffer, in offset order.
    void DoMidiSysEx(unsigned char status, unsigned char data1, unsigned char data2, int offset);
    // A system message of the device layer at its offset in device frames: its first three bytes.
    void scanMidiTC(const VSAEvent& event, int offset);
    // After the buffer's messages: requests tempo, running state and position on the clock.
    void updateMasterClock(ClockVSA& clock);

    float getBPMSmoothed() const { return m_bpm; }
    float getBPMUnSmoothed() const { return 2.5f * m_clockIncrement / m_secondsPerSample; }

private:
    double m_sampleRate = 44100.0;
    int m_bufferFrames = 0;
    int m_framesDone = 0;
    int m_lastEventOffset = -1;
};

} // namespace QV::AB
