/*
 * Presents the machine's MIDI ports as one device, which a client lists and switches through a
 * property, and carries events both ways. Acquiring opens the backend and builds a zeroed state
 * per port, so a port stays silent until setPortDescription marks it active and enabled and
 * connects it. Input reaches onPacket, is cut into messages per source and goes to the event ring
 * and the client's procedure, while SysEx goes to the procedure alone. Output goes from WriteEvent
 * straight to the backend when the port's state allows it.
 */
#include "ab/src/vsa/VSAMidiDevice.h"

#include "foundation/Log.h"
#include "platform/midi/CombinedMidi.h"
#include "platform/midi/ShortMessage.h"

#include <algorithm>
#include <cstring>

namespace QV::AB
{

// midiProc is the address of the engine's procedure pointer, not the procedure itself, so a
// procedure set later takes effect without telling the device. The handlers put in the tables
// capture this, so the object must stay at its address.
VSAMidiDevice::VSAMidiDevice(long kind, const char* name, VSAMidiIOProc* midiProc,
                             std::unique_ptr<plat::midi::MidiSystem> system)
    : VSADevice(kind), m_pSystem(system ? std::move(system) : std::make_unique<plat::midi::CombinedMidi>()),
      m_name(name != nullptr ? name : ""), m_midiProc(midiProc)
{
    // The size counts the terminating zero: "MIDI" is reported as 5 bytes, and as not settable.
    m_infoTable["DeviceName"] = [this](long* s, long* w)
    {
        *s = static_cast<long>(m_name.size()) + 1;
        *w = 0;
        return 0L;
    };
    m_getTable["DeviceName"] = [this](void* value, long* size)
    {
        // The truncating branch below writes at *size - 1, so there must be room for at least the
        // terminator.
        if (*size <= 0)
            return static_cast<long>(kVSANotAcquired);
        auto* out = static_cast<char*>(value);
        if (*size >= static_cast<long>(m_name.size()) + 1)
        {
            std::memcpy(out, m_name.c_str(), m_name.size() + 1);
            *size = static_cast<long>(m_name.size()) + 1;
        }
        else
        {
            // A short buffer gets a cut but terminated name: with 3 bytes, "MIDI" comes out as
            // "MI" and a zero, and *size stays 3.
            std::memcpy(out, m_name.data(), static_cast<size_t>(*size - 1));
            out[*size - 1] = '\0';
        }
        return 0L;
    };
    m_infoTable["PortDescription"] = [this](long* s, long* w) { return getPortDescriptionInfo(s, w); };
    m_getTable["PortDescription"] = [this](void* v, long* s) { return getPortDescription(v, s); };
    m_setTable["PortDescription"] = [this](void* v, long s) { return setPortDescription(v, s); };
}

VSAMidiDevice::~VSAMidiDevice()
{
    // Closes the backend while the members its receive thread uses still exist; a device that was
    // not acquired is left as it is.
    doAcquire(false);
}

void VSAMidiDevice::report(const char* text)
{
    Log::log(Log::eWarning, String(text));
}

// Both directions can be repeated: acquiring an acquired device or releasing a released one
// returns 0 and changes nothing. A failed acquire leaves the device released, with the backend
// closed again if it had opened without finding a port.
long VSAMidiDevice::doAcquire(bool acquire)
{
    if (!acquire)
    {
        if (!m_acquired)
            return 0;
        // The backends' receive threads read the state below until close has stopped them.
        m_pSystem->close();
        m_acquired = false;
        m_iNumSources = 0;
        m_iNumDestinations = 0;
        m_inState.reset();
        m_outState.reset();
        m_sources.clear();
        return 0;
    }
    if (m_acquired)
        return 0;
    // Input flows from a source only once it is connected, after the state below is made.
    if (!m_pSystem->open(this))
        return kVSANoMidiClient;
    // The counts are taken once per acquire, and the arrays are sized by them. Later index checks
    // use the stored counts, so a port that appears afterwards is seen only after a release and a
    // new acquire.
    const int sources = m_pSystem->getSourceCount();
    const int destinations = m_pSystem->getDestinationCount();
    if (sources == 0 && destinations == 0)
    {
        m_pSystem->close();
        return kVSANoDevice;
    }
    // make_unique zeroes the array, so every port begins neither active nor enabled.
    m_inState = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(sources));
    m_outState = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(destinations));
    m_sources.clear();
    m_sources.resize(static_cast<size_t>(sources));
    // Each source gets its whole SysEx buffer here, so onPacket never allocates for one.
    for (SourceState& s : m_sources)
        s.sysEx = std::make_unique<uint8_t[]>(c_iSysExSize);
    m_iNumSources = sources;
    m_iNumDestinations = destinations;
    m_acquired = true;
    return 0;
}

long VSAMidiDevice::getPortDescriptionInfo(long* size, long* settable) const
{
    if (!m_acquired)
    {
        *size = 0;
        *settable = 0;
        return kVSANotAcquired;
    }
    *size = 4 + 76L * (m_iNumSources + m_iNumDestinations);
    *settable = 1;
    return 0;
}

// Answers two kinds of request, told apart by size. A buffer of exactly the full size gets the
// whole list: with 2 sources and 1 destination that is 4 + 76 * 3 = 232 bytes. An 80-byte buffer
// otherwise asks about the one port named by the index and direction the caller has put in it.
long VSAMidiDevice::getPortDescription(void* value, long* size) const
{
    if (!m_acquired)
    {
        *size = 0;
        return kVSANotAcquired;
    }
    auto* bytes = static_cast<char*>(value);
    const int32_t total = m_iNumSources + m_iNumDestinations;
    if (*size == 4 + 76L * total)
    {
        std::memcpy(bytes, &total, 4);
        int k = 0;
        // Sources come first, then destinations. k runs on over both while i restarts, so with 2
        // sources destination 0 is entry 2, at byte 156.
        for (int dir = 0; dir < 2; ++dir)
            for (int i = 0; i < (dir ? m_iNumDestinations : m_iNumSources); ++i, ++k)
            {
                VSAPortEntry e;
                const uint8_t s = (dir ? m_outState : m_inState)[i].load();
                e.index = i;
                e.direction = static_cast<uint8_t>(dir);
                e.active = (s & sc_uPortActive) ? 1 : 0;
                e.enabled = (s & sc_uPortEnabled) ? 1 : 0;
                const std::string name = dir ? m_pSystem->getDestinationName(i) : m_pSystem->getSourceName(i);
                std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
                std::memcpy(bytes + 4 + 76 * k, &e, sizeof e);
            }
        return 0;
    }
    if (*size < 80)
        return kVSANotAcquired;
    int32_t count = 0;
    std::memcpy(&count, bytes, 4);
    // The count in the buffer must agree with the number of whole 76-byte entries that fit in it.
    if ((*size == 80 && count != 1) || count != (*size - 4) / 76)
        return kVSANotAcquired;
    if (count != 1)
        return 0;
    VSAPortEntry e;
    std::memcpy(&e, bytes + 4, sizeof e);
    const bool output = e.direction != 0;
    if (e.index < 0 || e.index >= (output ? m_iNumDestinations : m_iNumSources))
        return kVSANotAcquired;
    const uint8_t s = (output ? m_outState : m_inState)[e.index].load();
    // Only the active and enabled bytes of the caller's entry are written, at offsets 5 and 6
    // behind the 4-byte count; the name is not filled in.
    bytes[4 + 5] = (s & sc_uPortActive) ? 1 : 0;
    bytes[4 + 6] = (s & sc_uPortEnabled) ? 1 : 0;
    return 0;
}

void VSAMidiDevice::setInPort(int index, bool enabled, bool active)
{
    m_inState[index].store(static_cast<uint8_t>((enabled ? sc_uPortEnabled : 0) | (active ? sc_uPortActive : 0)));
    m_pSystem->connectSource(index, enabled && active);
}

void VSAMidiDevice::setOutPort(int index, bool enabled, bool active)
{
    // Connected before the state is stored: WriteEvent tests the state on other threads and must
    // not find an activated port open before its connection is made.
    m_pSystem->connectDestination(index, enabled && active);
    m_outState[index].store(static_cast<uint8_t>((enabled ? sc_uPortEnabled : 0) | (active ? sc_uPortActive : 0)));
}

// Applies each entry in turn. An entry whose index is out of range is skipped without an error,
// and the others still take effect.
long VSAMidiDevice::setPortDescription(void* value, long size)
{
    if (!m_acquired || value == nullptr || size < 80)
        return kVSANotAcquired;
    int32_t count = 0;
    std::memcpy(&count, value, 4);
    if ((size == 80 && count != 1) || count != (size - 4) / 76)
        return kVSANotAcquired;
    for (int32_t k = 0; k < count; ++k)
    {
        VSAPortEntry e;
        std::memcpy(&e, static_cast<const char*>(value) + 4 + 76 * k, sizeof e);
        if (e.direction != 0)
        {
            if (e.index >= 0 && e.index < m_iNumDestinations)
                setOutPort(e.index, e.enabled != 0, e.active != 0);
        }
        else if (e.index >= 0 && e.index < m_iNumSources)
        {
            setInPort(e.index, e.enabled != 0, e.active != 0);
        }
    }
    return 0;
}

// Takes only messages of 1 to 4 bytes, which are held in the event itself. A port in range gets
// the event alone; any other port number, such as -1, sends it to every destination that is active
// and enabled. Refused events return 0 too, so the result does not tell whether anything was sent.
long VSAMidiDevice::WriteEvent(VSAEvent* event)
{
    if (event == nullptr || !m_acquired || event->length < 1 || event->length > 4)
        return 0;
    const auto send = [&](int i)
    {
        if (m_outState[i].load(std::memory_order_relaxed) == (sc_uPortActive | sc_uPortEnabled))
            m_pSystem->send(i, event->data.bytes, static_cast<size_t>(event->length));
    };
    if (event->port >= 0 && event->port < m_iNumDestinations)
        send(event->port);
    else
        for (int i = 0; i < m_iNumDestinations; ++i)
            send(i);
    return 0;
}

// The event points into the source's own buffer, which the next SysEx overwrites, so the procedure
// must use or copy the bytes before it returns. The event is not put in the ring for the same
// reason.
void VSAMidiDevice::deliverSysEx(int source, SourceState& state)
{
    VSAEvent event;
    event.length = state.sysExLength;
    event.port = source;
    event.data.sysEx = state.sysEx.get();
    if (m_midiProc != nullptr && *m_midiProc != nullptr)
        (*m_midiProc)(event, 0, m_user1, m_user2);
}

void VSAMidiDevice::onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs)
{
    if (m_eventRing == nullptr || !m_acquired || source < 0 || source >= m_iNumSources)
        return;
    // The state outlives the call, so a SysEx split over several packets is continued where the
    // last one ended.
    SourceState& state = m_sources[static_cast<size_t>(source)];
    for (size_t i = 0; i < count;)
    {
        const uint8_t byte = bytes[i];
        if (state.sysExActive)
        {
            // A status byte other than a real-time one ends a message that lost its 0xF7: the
            // broken message is dropped and the byte starts the next one.
            const bool opening = state.sysExEntered;
            state.sysExEntered = false;
            if (!opening && byte >= 0x80 && byte < 0xF8 && byte != 0xF7)
            {
                state.sysExActive = false;
                state.sysExLength = 0;
                continue;
            }
            // The highest index written is 65534. When the buffer is full, collection restarts at
            // index 1, which keeps the opening 0xF0 and overwrites the rest.
            if (state.sysExLength > c_iSysExSize - 2)
            {
                report("  QV::MacOSXMidi: SysEx buffer overflow!");
                state.sysExLength = 1;
            }
            state.sysEx[state.sysExLength++] = byte;
            ++i;
            if (byte == 0xF7)
            {
                deliverSysEx(source, state);
                state.sysExLength = 0;
                state.sysExActive = false;
            }
            continue;
        }
        if (byte == 0xF0)
        {
            // The index is not advanced: the next turn reads this 0xF0 again with sysExEntered
            // set, which stores it as byte 0 instead of taking it for the start of another
            // message. F0 7E F7 is thus delivered with length 3.
            state.sysExActive = true;
            state.sysExEntered = true;
            state.sysExLength = 0;
            continue;
        }
        const int length = plat::midi::shortMessageLength(byte);
        if (length == 0)
        {
            report(byte < 0x80 ? "  QV::MacOSXMidi: Unknown Midi message!"
                               : "  QV::MacOSXMidi: Unknown Midi Realtime message!");
            // Skipping one byte at a time finds the next status byte again after stray data.
            ++i;
            continue;
        }
        // A message cut off by the end of its packet is dropped; nothing past the packet is read.
        if (i + static_cast<size_t>(length) > count)
            break;
        VSAEvent event;
        event.length = length;
        event.port = source;
        std::memcpy(event.data.bytes, bytes + i, static_cast<size_t>(length));
        event.timeStamp = stampUs;
        event.type = 2;
        m_eventRing->push(event);
        if (m_midiProc != nullptr && *m_midiProc != nullptr)
            (*m_midiProc)(event, 0, m_user1, m_user2);
        i += static_cast<size_t>(length);
    }
}

} // namespace QV::AB
