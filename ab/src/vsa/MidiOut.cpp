/*
 * Sends transport and clock bytes through the host's sendMidiEvent, and does nothing while
 * unlinked; startClock clears the phase that updateClock advances.
 */
#include "ab/src/vsa/MidiOut.h"

#include "ab/src/vsa/InterfaceVSA.h"

bool MidiOut::linkVSAInterface(QV::AB::InterfaceVSA* host, int port)
{
    m_pInterface = host;
    m_iPort = port;
    return port != -1;
}

void MidiOut::send(unsigned char status)
{
    QV::AB::MidiEvent event;
    event.setMidi(status, 0, 0, 0);
    event.m_uPosition = 0;
    event.m_iWord = m_iPort;
    m_pInterface->sendMidiEvent(&event);
}

void MidiOut::startClock()
{
    if (!isLinked())
        return;
    m_dPhase = 0.0;
    send(0xFA);
}

void MidiOut::continueClock()
{
    if (isLinked())
        send(0xFB);
}

void MidiOut::stopClock()
{
    if (isLinked())
        send(0xFC);
}

void MidiOut::updateClock(double ms, double tempo)
{
    if (!isLinked())
        return;
    // At 120 beats per minute a 10 ms block adds 0.02; the third reaches 0.06, sends a clock and
    // keeps about 0.018.
    m_dPhase += tempo * ms * (1.0 / 60000.0);
    constexpr double clock = 1.0 / 24.0;
    if (m_dPhase >= clock)
    {
        m_dPhase -= clock;
        send(0xF8);
    }
}
