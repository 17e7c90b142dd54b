/*
 * Turns the send switch, the remote clock's messages and the master phase into MIDI and network
 * clock output. In each block run first takes a switch change, then remote commands, and only then
 * tests the pending starts, so a start can go out in the very block that switched it on.
 * followNetworkPhase works the other way and writes the network's phase into the master clock once
 * no network start is pending.
 */
#include "engine/sync/ClockOutput.h"

#include "ab/src/vsa/MidiOut.h"
#include "controls/Control.h"
#include "engine/sync/MasterClock.h"
#include "engine/sync/NetClockPort.h"

#include <cmath>

namespace engine::sync
{

namespace
{

// Half the width of the window around a beat in which a start goes out.
constexpr float c_startWindow = 0.003f;

bool isSending(int state)
{
    return state == 1 || state == 3;
}

bool isFollowing(int state)
{
    return state == 2 || state == 4;
}

} // namespace

ClockOutput::ClockOutput(MasterClock& clock, Control* clockSend, MidiOut& midi, NetClockPort* net)
    : m_clock(clock), m_clockSend(clockSend), m_midi(midi), m_net(net)
{
}

int ClockOutput::netState() const
{
    // State 0 stands for no port manager, so a non-zero state proves m_net is set; the sending and
    // following branches use it without a test.
    return m_net ? m_net->getNetSyncState() : 0;
}

void ClockOutput::run(float ms, unsigned long blockFrames, double sampleRate)
{
    const int state = netState();
    bool switchedOn = false;
    if (m_clockSend->testAndClearDirty(0, Control::eDirtyEngine))
    {
        if (m_clockSend->getValue(0) != 0)
        {
            // Switching on only arms the starts; they go out later, when the phase reaches the
            // window around a beat.
            m_midiClockStartPending = true;
            m_oscClockStartPending = true;
            m_oscClockPhaseOffset = 0.0f;
            switchedOn = true;
        }
        else
        {
            m_midiClockStartPending = false;
            m_oscClockStartPending = false;
            m_midi.stopClock();
            if (isSending(state))
                m_net->sendClockStop();
        }
    }

    if (isFollowing(state))
    {
        if (m_net->fetchStopReceived())
        {
            if (m_clockSend->getValue(0) != 0)
                m_clockSend->setValue(0, 0);
            m_clockSend->setDirty(0, Control::eDirtyGUI);
        }
        // Both fetches run before the loop body, continue first, so a continue does not keep the
        // start from being fetched.
        for (bool received : {m_net->fetchContinueReceived(), m_net->fetchStartReceived()})
        {
            if (!received)
                continue;
            if (m_clockSend->getValue(0) != 1)
                m_clockSend->setValue(0, 1);
            m_clockSend->setDirty(0, Control::eDirtyGUI);
        }
        // While the switch is off the tempo stays pending for when it comes on.
        if (m_clockSend->getValue(0) != 0 && m_net->fetchTempoReceived())
            m_clock.setInternalClockTempo(static_cast<float>(m_net->getClockTempo()));
    }

    const float tempo = m_clock.getInternalClockTempo();
    if (m_clockSend->getValue(0) != 0)
    {
        const float phase = m_clock.getPhase();
        // The MIDI start goes out ahead of a beat by the start offset (seconds): its beats, taken
        // within half a beat either way, so a lead of a beat or more still finds a beat.
        float lead = m_midi.getStartOffset() * tempo * (1.0f / 60.0f);
        // Keeps the part of the lead within half a beat: 0.6 s at 120 BPM is 1.2 beats, which
        // leaves 0.2, so the start goes out near phase -0.2.
        lead -= std::round(lead);
        if (!m_midi.isEnabled())
            m_midiClockStartPending = false;
        else if (m_midiClockStartPending && std::fabs(lead + phase) < c_startWindow)
        {
            m_midi.startClock();
            m_midiClockStartPending = false;
        }
        bool netStartDue = false;
        // The network start waits until the MIDI start is out; disabled MIDI has cleared its flag
        // above and does not hold it up. The flag is cleared even when nothing is sent, which lets
        // followNetworkPhase begin.
        if (!m_midiClockStartPending && m_oscClockStartPending && std::fabs(phase) < c_startWindow)
        {
            m_oscClockStartPending = false;
            netStartDue = true;
        }
        if (isSending(state))
        {
            // Switching on sends the tempo even if it is unchanged, and before any start in the
            // same block.
            if (switchedOn || tempo != m_lastSentOscTempo)
            {
                m_lastSentOscTempo = tempo;
                m_net->sendTempo(tempo);
            }
            if (netStartDue)
                m_net->sendClockStart();
        }
    }

    if (m_net)
        m_net->tick(blockFrames, sampleRate);
    m_midi.updateClock(ms, tempo);
}

bool ClockOutput::followNetworkPhase()
{
    if (netState() == 0 || m_clockSend->getValue(0) == 0 || m_oscClockStartPending)
        return false;
    float phase = static_cast<float>(m_net->getClockTempoPhase()) + m_oscClockPhaseOffset;
    while (phase < -0.5f)
        phase += 1.0f;
    while (phase > 0.5f)
        phase -= 1.0f;
    m_clock.setPhase(phase);
    return true;
}

} // namespace engine::sync
