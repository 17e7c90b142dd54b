/*
 * Joins three MIDI backends behind one interface by laying their port indexes end to end. Calls go
 * down through locate(), which turns a combined index into a backend and that backend's own index.
 * Packets come up through one ShiftingSink per backend, which adds the offset worked out at open.
 * Both directions pass over a backend that did not open.
 */
#include "platform/midi/CombinedMidi.h"

namespace plat::midi
{

CombinedMidi::CombinedMidi() : m_apSystems{&VirtualMidi::instance(), &m_alsa, &m_jack}
{
    for (ShiftingSink& s : m_sinks)
        s.m_pOwner = this;
}

CombinedMidi::~CombinedMidi()
{
    close();
}

bool CombinedMidi::open(InputSink* sink)
{
    m_pSink = sink;
    bool any = false;
    int firstSource = 0;
    // With two virtual sources and three sequencer sources the shifts are 0, 2 and 5. A backend
    // that fails to open adds nothing, so the next one gets the same shift.
    for (int i = 0; i < c_iBackends; ++i)
    {
        // The shift is set before the backend opens: its input may flow from then on.
        m_sinks[i].m_iFirstSource = firstSource;
        m_abOpen[i] = m_apSystems[i]->open(&m_sinks[i]);
        if (m_abOpen[i])
            firstSource += m_apSystems[i]->getSourceCount();
        any = any || m_abOpen[i];
    }
    return any;
}

void CombinedMidi::close()
{
    for (int i = 0; i < c_iBackends; ++i)
    {
        if (m_abOpen[i])
            m_apSystems[i]->close();
        m_abOpen[i] = false;
    }
}

int CombinedMidi::getSourceCount() const
{
    int n = 0;
    for (int i = 0; i < c_iBackends; ++i)
        n += m_abOpen[i] ? m_apSystems[i]->getSourceCount() : 0;
    return n;
}

int CombinedMidi::getDestinationCount() const
{
    int n = 0;
    for (int i = 0; i < c_iBackends; ++i)
        n += m_abOpen[i] ? m_apSystems[i]->getDestinationCount() : 0;
    return n;
}

MidiSystem* CombinedMidi::locate(int& index, bool source) const
{
    if (index < 0)
        return nullptr;
    // Index 4 over counts of 2 and 3 becomes 2 after the first backend and falls within the
    // second. The caller's variable is changed in place.
    for (int i = 0; i < c_iBackends; ++i)
    {
        if (!m_abOpen[i])
            continue;
        const int count = source ? m_apSystems[i]->getSourceCount() : m_apSystems[i]->getDestinationCount();
        if (index < count)
            return m_apSystems[i];
        index -= count;
    }
    return nullptr;
}

std::string CombinedMidi::getSourceName(int index) const
{
    MidiSystem* s = locate(index, true);
    return s != nullptr ? s->getSourceName(index) : std::string();
}

std::string CombinedMidi::getDestinationName(int index) const
{
    MidiSystem* s = locate(index, false);
    return s != nullptr ? s->getDestinationName(index) : std::string();
}

void CombinedMidi::connectSource(int index, bool connect)
{
    if (MidiSystem* s = locate(index, true))
        s->connectSource(index, connect);
}

void CombinedMidi::connectDestination(int index, bool connect)
{
    if (MidiSystem* s = locate(index, false))
        s->connectDestination(index, connect);
}

bool CombinedMidi::send(int destination, const uint8_t* bytes, size_t count)
{
    MidiSystem* s = locate(destination, false);
    return s != nullptr && s->send(destination, bytes, count);
}

void CombinedMidi::ShiftingSink::onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs)
{
    // The lock is held through the sink's call, so a slow sink holds up the other backends' input
    // too.
    std::lock_guard lock(m_pOwner->m_sinkMutex);
    if (m_pOwner->m_pSink != nullptr)
        m_pOwner->m_pSink->onPacket(source + m_iFirstSource, bytes, count, stampUs);
}

} // namespace plat::midi
