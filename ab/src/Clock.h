// The free-running tempo clock: advances itself by frames, sends MIDI clock and feeds its own
// position to the synced clock.
#pragma once

#include "ab/src/SyncedClock.h"

#include <cstdint>

namespace QV::AB
{

// Audio thread, inside the host's buffer preparation (onSampleRateChanged on the configuring
// thread while the host keeps the audio thread out).
class Clock : public SyncedClock
{
public:
    enum eMidiOutOptions : uint32_t
    {
        eSendMidiClock = 1,
    };

    Clock(InterfaceBase* host, float tempo);

    void onSampleRateChanged() override;

    // Starting also sends MIDI start at the next tick.
    void doStart();
    // processingRate false: device frames, turned into client frames under conversion.
    void tick(unsigned int frames, bool processingRate);
    void AnyToSmpteTime(const AnyTime& time, SMPTETime& smpte) const;
    void midiClockOut(unsigned int offset, unsigned char status);

    void setMidiOut(uint32_t options, int port)
    {
        m_midiOutOptions = options;
        m_midiOutPort = port;
    }
    void setSmpteFrameRate(float rate) { m_smpteFrameRate = rate; }
    double getSamplesPerClock() const { return m_samplesPerClock; }
    double getClockPosition() const { return m_clockPosition; }
    int32_t getClocksCounted() const { return m_clocksCounted; }

protected:
    void updateRates();

    bool m_startPending = false;
    double m_clockPhase = 0.0;
    int32_t m_clocksCounted = 0;
    double m_clockPosition = 0.0;
    double m_samplesPerClock = 0.0;
    double m_clocksPerSample = 0.0;
    float m_smpteFrameRate = 24.0f;
    uint32_t m_midiOutOptions = 0;
    int32_t m_midiOutPort = -1;
};

} // namespace QV::AB
