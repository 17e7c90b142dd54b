/*
 * Turns a buffer's MIDI clock, transport and song position messages into tempo, running state and
 * position for the host's clock. Each buffer begins with setBufferStart, then takes its messages
 * in offset order and ends with updateMasterClock. m_framesDone holds how far the inherited count
 * has run in the buffer, so no frame is counted twice.
 */
#include "ab/src/MidiClock.h"

#include "ab/src/ClockVSA.h"
#include "ab/src/VSATypes.h"

namespace QV::AB
{

void MidiClock::setSampleRate(double rate)
{
    m_clockChanged = true;
    m_sampleRate = rate;
    m_secondsPerSample = static_cast<float>(1.0 / rate);
    setIncrements(static_cast<float>(1.0 / rate) * m_bpm * 0.4f);
}

void MidiClock::setBufferStart(int frames)
{
    m_framesDone = 0;
    m_lastEventOffset = -1;
    m_clockChanged = false;
    m_clockTotalAtBufferStart = m_clockTotal;
    m_bufferFrames = frames;
}

void MidiClock::scanMidiTC(const VSAEvent& event, int offset)
{
    DoMidiSysEx(event.data.bytes[0], event.data.bytes[1], event.data.bytes[2], offset);
}

void MidiClock::DoMidiSysEx(unsigned char status, unsigned char data1, unsigned char data2, int offset)
{
    // Messages at the offset of the one before add no time.
    if (offset != m_lastEventOffset)
    {
        m_lastEventOffset = offset;
        if (m_framesDone < offset + 1)
        {
            // Runs up to and including the message's frame: in a 64-frame buffer, messages at
            // offsets 9 and 19 run 10 frames each, and updateMasterClock runs the last 44.
            doAudioDoTheClocks(static_cast<unsigned int>(offset + 1 - m_framesDone));
            m_framesDone = offset + 1;
        }
    }
    switch (status)
    {
    case 0xF2:
    {
        // Sixteenths, six clocks each.
        const float clocks = static_cast<float>((data2 * 128 + data1) * 6);
        // Count and fraction still add up to the total, but a fraction of 1 makes the next running
        // advance step onto the located clock: 8 sixteenths give total 48 and count 47.
        m_clockFraction = 1.0f;
        m_clockTotal = m_clockTotalAtBufferStart = clocks;
        m_clockCount = clocks - 1.0f;
        break;
    }
    case 0xF8:
        if (m_externalSync)
            smoothClock();
        break;
    case 0xFA:
        if (m_externalSync)
        {
            m_clockCount = -1.0f;
            m_clockFraction = 1.0f;
            m_clockTotal = m_clockTotalAtBufferStart = 0.0f;
            if (!m_running)
                start();
        }
        break;
    case 0xFB:
        if (m_externalSync && !m_running)
            start();
        break;
    case 0xFC:
        if (m_externalSync && m_running)
        {
            m_running = false;
            m_startFlag = false;
        }
        break;
    default:
        break;
    }
}

void MidiClock::updateMasterClock(ClockVSA& clock)
{
    if (m_bufferFrames > m_framesDone)
        doAudioDoTheClocks(static_cast<unsigned int>(m_bufferFrames - m_framesDone));
    m_framesDone = m_bufferFrames;
    // The position sent is that of the buffer's start, not the count after its frames. Song
    // position and start messages overwrite it, so they take effect in this buffer.
    const BeatTickTime position = BeatTickTime::fromBeats(m_clockTotalAtBufferStart / 24.0);
    float tempo;
    if (m_clockChanged)
    {
        // Inverts the factor 0.4: 0.001 clocks per sample at 48000 Hz give 120.
        tempo = 2.5f * m_clockIncrement / m_secondsPerSample;
    }
    else
    {
        tempo = clock.getTempo();
        if (!checkIfClockPhaseError_IsReasonable())
        {
            // Lost: restart the loop from the clock's own tempo.
            m_bpm = tempo;
            m_clockChanged = true;
            setIncrements(m_secondsPerSample * tempo * 0.4f);
        }
    }
    clock.setTempo(tempo);
    if (m_running)
    {
        clock.doStart();
        clock.doLocate(position);
    }
    else
    {
        clock.doStop(false);
    }
}

} // namespace QV::AB
