/*
 * Carries MIDI between JACK's process callback and the rest of the program through two queues, so
 * that the callback never calls the sink itself. Input is stamped in process(), copied into a ring
 * of packets and handed to the sink by a receiver thread that a semaphore wakes. Output waits in
 * the outgoing queue from send() until the next cycle drains it. The port lists are taken once at
 * open and stay fixed until close; a slot in the port arrays tells the callback whether that
 * source or destination is in use.
 */
#include "platform/midi/JackMidi.h"

#include "platform/audio/JackCall.h"
#include "platform/audio/JackDevice.h"
#include "platform/audio/JackOpen.h"
#include "platform/audio/MonotonicClock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cstring>

namespace plat::midi
{

namespace
{
std::atomic<JackMidi::CycleMark> s_enterCycle{nullptr};
std::atomic<JackMidi::CycleMark> s_leaveCycle{nullptr};

// The flags describe the other client's port: its outputs are our sources and its inputs our
// destinations. Our own ports are left out by the "client:" prefix of their full names, so we
// never list ourselves.
std::vector<std::string> portNames(jack_client_t* client, unsigned long flags)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    for (size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i)
        if (std::strncmp(ports[i], own.c_str(), own.size()) != 0)
            names.emplace_back(ports[i]);
    jack_free(ports);
    return names;
}
} // namespace

JackMidi::JackMidi()
{
    sem_init(&m_wake, 0, 0);
}

JackMidi::~JackMidi()
{
    // The receiver waits on the semaphore, so it has to be joined before the semaphore is
    // destroyed.
    close();
    sem_destroy(&m_wake);
}

bool JackMidi::open(InputSink* sink)
{
    if (m_pClient != nullptr)
        return true;
    const std::string server = plat::audio::jackServerName();
    if (!plat::audio::isJackServerRunning(server))
        return false;
    m_pClient = plat::audio::openJackClient("Disqora MIDI", server);
    if (m_pClient == nullptr)
        return false;
    m_pSink = sink;
    m_sourceNames = portNames(m_pClient, JackPortIsOutput);
    m_destinationNames = portNames(m_pClient, JackPortIsInput);
    // The arrays are value-initialised, so each slot starts null, which means not connected.
    m_inPorts = std::make_unique<std::atomic<jack_port_t*>[]>(m_sourceNames.size());
    m_outPorts = std::make_unique<std::atomic<jack_port_t*>[]>(m_destinationNames.size());
    m_packets = std::make_unique<Packet[]>(c_uInQueue);
    m_out = std::make_unique<OutgoingQueue>(c_uOutQueue);
    m_uPacketRead.store(0);
    m_uPacketWrite.store(0);
    m_bStop.store(false);
    // Everything the two threads use is in place by now: the receiver starts here, and the process
    // callback can run once the client is activated. JACK wants the callback set before that.
    m_receiver = std::thread([this] { receiveLoop(); });
    jack_set_process_callback(m_pClient, processProc, this);
    if (jack_activate(m_pClient) != 0)
    {
        close();
        return false;
    }
    return true;
}

void JackMidi::close()
{
    if (m_pClient == nullptr)
        return;
    // A server that went away in the middle of the call can hold it for ever: the caller (the main
    // thread) waits a bounded time, and then leaves the client to the call's thread.
    jack_client_t* client = m_pClient;
    // The lambda holds its own copy of the client pointer, because it may still be running after
    // the wait has ended and m_pClient is null.
    plat::audio::callWithin(
        [client]
        {
            jack_deactivate(client);
            jack_client_close(client);
        });
    m_pClient = nullptr;
    // The flag is set before the post. The other way round, the receiver could wake, find the flag
    // still false and wait again with no further post to come, and the join would hang.
    m_bStop.store(true);
    sem_post(&m_wake);
    if (m_receiver.joinable())
        m_receiver.join();
    m_sourceNames.clear();
    m_destinationNames.clear();
    m_inPorts.reset();
    m_outPorts.reset();
}

std::string JackMidi::getSourceName(int index) const
{
    return index >= 0 && index < getSourceCount() ? m_sourceNames[index] : std::string();
}

std::string JackMidi::getDestinationName(int index) const
{
    return index >= 0 && index < getDestinationCount() ? m_destinationNames[index] : std::string();
}

void JackMidi::connectSource(int index, bool connect)
{
    if (m_pClient == nullptr || index < 0 || index >= getSourceCount())
        return;
    jack_port_t* port = m_inPorts[index].load();
    if (connect && port == nullptr)
    {
        const std::string name = "in_" + std::to_string(index + 1);
        port = jack_port_register(m_pClient, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port == nullptr)
            return;
        // The slot is filled after the port is connected, so the process thread does not use it
        // earlier. Index 0 gives the port "in_1".
        jack_connect(m_pClient, m_sourceNames[index].c_str(), jack_port_name(port));
        m_inPorts[index].store(port);
    }
    else if (!connect && port != nullptr)
    {
        m_inPorts[index].store(nullptr);
        // Unregistering waits for the server's cycle, after which no process call holds the port.
        jack_port_unregister(m_pClient, port);
    }
}

void JackMidi::connectDestination(int index, bool connect)
{
    if (m_pClient == nullptr || index < 0 || index >= getDestinationCount())
        return;
    jack_port_t* port = m_outPorts[index].load();
    if (connect && port == nullptr)
    {
        const std::string name = "out_" + std::to_string(index + 1);
        port = jack_port_register(m_pClient, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (port == nullptr)
            return;
        // jack_connect takes the sending port first, so the arguments are the reverse of those for
        // a source.
        jack_connect(m_pClient, jack_port_name(port), m_destinationNames[index].c_str());
        m_outPorts[index].store(port);
    }
    else if (!connect && port != nullptr)
    {
        // As for sources, the slot is emptied before the port goes, so that later cycles skip it.
        m_outPorts[index].store(nullptr);
        jack_port_unregister(m_pClient, port);
    }
}

bool JackMidi::send(int destination, const uint8_t* bytes, size_t count)
{
    if (m_pClient == nullptr || destination < 0 || destination >= getDestinationCount() || count == 0 ||
        count > OutgoingQueue::c_uMaxBytes || m_outPorts[destination].load(std::memory_order_acquire) == nullptr)
        return false;
    // No wake is needed, as the next process cycle drains the queue. Only a full queue counts as a
    // drop; a message refused above does not.
    if (m_out->push(destination, bytes, count))
        return true;
    m_uDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void JackMidi::setCycleMarks(CycleMark enter, CycleMark leave)
{
    s_enterCycle.store(enter, std::memory_order_release);
    s_leaveCycle.store(leave, std::memory_order_release);
}

int JackMidi::processProc(unsigned int frames, void* arg)
{
    // Both marks are read before the cycle, so one changed while it runs takes effect in a later
    // cycle.
    const CycleMark enter = s_enterCycle.load(std::memory_order_acquire);
    const CycleMark leave = s_leaveCycle.load(std::memory_order_acquire);
    if (enter != nullptr)
        enter();
    const int result = static_cast<JackMidi*>(arg)->process(frames);
    if (leave != nullptr)
        leave();
    return result;
}

// Single-writer side of the input ring. The caller keeps count within c_uPacketBytes, as the copy
// does not check it. When the ring is full the new packet is dropped and those already waiting are
// kept.
void JackMidi::pushPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs)
{
    // The counters run on without wrapping to the ring's size, so their difference is the number
    // of packets waiting. With write at 1030 and read at 10, 1020 wait and the packet goes to slot
    // 6; at write 1034 the ring is full.
    const size_t write = m_uPacketWrite.load(std::memory_order_relaxed);
    if (write - m_uPacketRead.load(std::memory_order_acquire) >= c_uInQueue)
    {
        m_uDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Packet& p = m_packets[write % c_uInQueue];
    p.source = source;
    p.count = static_cast<uint32_t>(count);
    p.stampUs = stampUs;
    std::memcpy(p.bytes, bytes, count);
    // Published last, with release order, so the receiver sees the whole packet once it sees the
    // new count.
    m_uPacketWrite.store(write + 1, std::memory_order_release);
}

int JackMidi::process(unsigned int frames)
{
    const jack_nframes_t cycleStart = jack_last_frame_time(m_pClient);
    // JACK's clock and the monotonic clock are read side by side, so the gap between them can
    // carry event times from one to the other.
    const jack_time_t nowJack = jack_get_time();
    const uint64_t now = plat::audio::monotonicMicros();
    bool received = false;
    for (int i = 0; i < getSourceCount(); ++i)
    {
        jack_port_t* port = m_inPorts[i].load(std::memory_order_acquire);
        if (port == nullptr)
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        const uint32_t n = jack_midi_get_event_count(buffer);
        for (uint32_t e = 0; e < n; ++e)
        {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, e) != 0)
                continue;
            // An event's time is its frame offset within the cycle. With JACK's clock at 5000, the
            // monotonic clock at 90000 and the event at 4200, the stamp is 89200; an event at 5300
            // gives 90300. The two branches keep the unsigned subtractions from going below zero.
            const jack_time_t at = jack_frames_to_time(m_pClient, cycleStart + event.time);
            const uint64_t stamp = at <= nowJack ? now - (nowJack - at) : now + (at - nowJack);
            // Long messages (System Exclusive) go in pieces; the parser joins them.
            for (size_t done = 0; done < event.size; done += c_uPacketBytes)
                pushPacket(i, event.buffer + done, std::min(c_uPacketBytes, event.size - done), stamp);
            received = true;
        }
    }
    // JACK needs the MIDI buffer of an output port cleared in each cycle before anything is
    // written to it, even when there is nothing to send.
    for (int i = 0; i < getDestinationCount(); ++i)
    {
        jack_port_t* port = m_outPorts[i].load(std::memory_order_acquire);
        if (port != nullptr)
            jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
    }
    // Messages sent since the last cycle go out at its start, in the order they were sent.
    m_out->drain(
        [&](int destination, const uint8_t* bytes, size_t count)
        {
            // The destination may have been disconnected since send() queued the message; the
            // message is then discarded.
            jack_port_t* port = m_outPorts[destination].load(std::memory_order_acquire);
            if (port != nullptr)
                jack_midi_event_write(jack_port_get_buffer(port, frames), 0, bytes, count);
        });
    // One post per cycle is enough, since the receiver empties the whole ring each time it wakes.
    if (received)
        sem_post(&m_wake);
    // A non-zero result would make JACK take the client out of its processing.
    return 0;
}

void JackMidi::receiveLoop()
{
    while (!m_bStop.load(std::memory_order_acquire))
    {
        // A wake that finds the ring already emptied by an earlier one does no harm: the inner
        // loop ends at once.
        sem_wait(&m_wake);
        for (;;)
        {
            const size_t read = m_uPacketRead.load(std::memory_order_relaxed);
            if (read == m_uPacketWrite.load(std::memory_order_acquire))
                break;
            const Packet& p = m_packets[read % c_uInQueue];
            if (m_pSink != nullptr)
                m_pSink->onPacket(p.source, p.bytes, p.count, p.stampUs);
            // The slot is given back only after the sink returns, because the sink reads the bytes
            // in place and the process thread may then overwrite them.
            m_uPacketRead.store(read + 1, std::memory_order_release);
        }
    }
}

} // namespace plat::midi
