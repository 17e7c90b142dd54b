#include "platform/midi/AlsaSeqMidi.h"

#include "platform/audio/MonotonicClock.h"
#include "platform/midi/SeqEventCodec.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat::midi
{

namespace
{
constexpr const char* c_szClientName = "Disqora MIDI";
constexpr const char* c_szDevice = "/dev/snd/seq";
constexpr unsigned c_uSourceCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned c_uDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
// An arrival stamp older than this is not believed (a queue that stopped or was reset).
constexpr int64_t c_iMaxAgeNs = 1000000000;

// A controller's ports repeat their client's name ("Pad" port "Pad MIDI 1"): the port's name
// alone then says it all; otherwise the client's name comes first.
std::string endpointName(const std::string& client, const std::string& port)
{
    if (port.compare(0, client.size(), client) == 0)
        return port;
    return client + " " + port;
}

// Two identical controllers have identical names: later ones get " (2)", " (3)"...
template <typename Named>
void makeNamesUnique(std::vector<Named>& list)
{
    std::vector<std::string> given;
    for (Named& e : list)
    {
        const auto same = std::count(given.begin(), given.end(), e.name);
        given.push_back(e.name);
        if (same > 0)
            e.name += " (" + std::to_string(same + 1) + ")";
    }
}
} // namespace

AlsaSeqMidi::AlsaSeqMidi() = default;

AlsaSeqMidi::~AlsaSeqMidi()
{
    close();
}

bool AlsaSeqMidi::open(InputSink* sink)
{
    if (m_pSeq != nullptr)
        return true;
    // Checked first because the library reports a failed open on standard error, and most
    // machines without a sound card (build machines, containers) have no sequencer.
    if (access(c_szDevice, R_OK | W_OK) != 0)
        return false;
    if (snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
    {
        m_pSeq = nullptr;
        return false;
    }
    snd_seq_set_client_name(m_pSeq, c_szClientName);
    m_iClient = snd_seq_client_id(m_pSeq);
    m_codec = std::make_unique<SeqEventCodec>();
    m_iWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    // Input is stamped by the sequencer as it arrives, in real time on a queue of ours; without
    // the queue, on reading.
    m_iQueue = snd_seq_alloc_named_queue(m_pSeq, c_szClientName);
    if (m_iQueue >= 0 && snd_seq_queue_status_malloc(&m_pQueueStatus) < 0)
        m_pQueueStatus = nullptr;
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, "Input");
    snd_seq_port_info_set_capability(info, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_port_info_set_type(info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_iQueue >= 0)
    {
        snd_seq_port_info_set_timestamping(info, 1);
        snd_seq_port_info_set_timestamp_real(info, 1);
        snd_seq_port_info_set_timestamp_queue(info, m_iQueue);
    }
    if (snd_seq_create_port(m_pSeq, info) >= 0)
        m_iInPort = snd_seq_port_info_get_port(info);
    // Output goes to each destination by address, so no one subscribes to this port.
    m_iOutPort = snd_seq_create_simple_port(m_pSeq, "Output", SND_SEQ_PORT_CAP_READ,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_iInPort < 0 || m_iOutPort < 0 || m_iWake < 0)
    {
        close();
        return false;
    }
    if (m_iQueue >= 0)
    {
        snd_seq_start_queue(m_pSeq, m_iQueue, nullptr);
        snd_seq_drain_output(m_pSeq);
    }

    listPorts();
    m_pSink = sink;
    m_sourceOn = std::make_unique<std::atomic<bool>[]>(m_sources.size());
    m_destinationOn = std::make_unique<std::atomic<bool>[]>(m_destinations.size());
    m_out = std::make_unique<OutgoingQueue>(c_uOutQueue);
    m_bStop.store(false);
    m_thread = std::thread([this] { run(); });
    return true;
}

void AlsaSeqMidi::close()
{
    if (m_pSeq == nullptr)
        return;
    if (m_thread.joinable())
    {
        m_bStop.store(true, std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_iWake, &one, sizeof one);
        m_thread.join();
    }
    // Closing the client ends its subscriptions, ports and queue with it.
    snd_seq_close(m_pSeq);
    m_pSeq = nullptr;
    if (m_iWake >= 0)
        ::close(m_iWake);
    m_iWake = -1;
    snd_seq_queue_status_free(m_pQueueStatus);
    m_pQueueStatus = nullptr;
    m_iClient = m_iInPort = m_iOutPort = m_iQueue = -1;
    m_pSink = nullptr;
    m_sources.clear();
    m_destinations.clear();
    m_sourceOn.reset();
    m_destinationOn.reset();
    m_codec.reset();
}

void AlsaSeqMidi::listPorts()
{
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(m_pSeq, client) >= 0)
    {
        const int id = snd_seq_client_info_get_client(client);
        // The system client's ports (timer, announcements) carry no music.
        if (id == SND_SEQ_CLIENT_SYSTEM || id == m_iClient)
            continue;
        const std::string clientName = snd_seq_client_info_get_name(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(m_pSeq, port) >= 0)
        {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                continue;
            const Endpoint e{id, snd_seq_port_info_get_port(port),
                             endpointName(clientName, snd_seq_port_info_get_name(port))};
            if ((caps & c_uSourceCaps) == c_uSourceCaps)
                m_sources.push_back(e);
            if ((caps & c_uDestinationCaps) == c_uDestinationCaps)
                m_destinations.push_back(e);
        }
    }
    makeNamesUnique(m_sources);
    makeNamesUnique(m_destinations);
}

std::string AlsaSeqMidi::getSourceName(int index) const
{
    return index >= 0 && index < getSourceCount() ? m_sources[index].name : std::string();
}

std::string AlsaSeqMidi::getDestinationName(int index) const
{
    return index >= 0 && index < getDestinationCount() ? m_destinations[index].name : std::string();
}

void AlsaSeqMidi::connectSource(int index, bool connect)
{
    if (m_pSeq == nullptr || index < 0 || index >= getSourceCount())
        return;
    const Endpoint& e = m_sources[index];
    // Subscribing is a request of its own to the sequencer, apart from the thread's reading and
    // writing, so it needs no hand-over to that thread.
    if (connect && !m_sourceOn[index].load())
    {
        // Busy: someone connected it to us already, and its input flows.
        const int result = snd_seq_connect_from(m_pSeq, m_iInPort, e.client, e.port);
        if (result >= 0 || result == -EBUSY)
            m_sourceOn[index].store(true, std::memory_order_release);
    }
    else if (!connect && m_sourceOn[index].load())
    {
        m_sourceOn[index].store(false, std::memory_order_release);
        snd_seq_disconnect_from(m_pSeq, m_iInPort, e.client, e.port);
    }
}

void AlsaSeqMidi::connectDestination(int index, bool connect)
{
    if (m_pSeq != nullptr && index >= 0 && index < getDestinationCount())
        m_destinationOn[index].store(connect, std::memory_order_release);
}

bool AlsaSeqMidi::send(int destination, const uint8_t* bytes, size_t count)
{
    if (m_pSeq == nullptr || destination < 0 || destination >= getDestinationCount() ||
        !m_destinationOn[destination].load(std::memory_order_acquire))
        return false;
    if (count == 0 || count > OutgoingQueue::c_uMaxBytes)
        return false;
    if (!m_out->push(destination, bytes, count))
    {
        m_uDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // An eventfd write never waits: its counter only saturates after 2^64 - 2 unread wakes.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_iWake, &one, sizeof one);
    return true;
}

int AlsaSeqMidi::sourceIndex(int client, int port) const
{
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].client == client && m_sources[i].port == port)
            return static_cast<int>(i);
    return -1;
}

void AlsaSeqMidi::run()
{
    const int count = snd_seq_poll_descriptors_count(m_pSeq, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
    fds[0] = {m_iWake, POLLIN, 0};
    snd_seq_poll_descriptors(m_pSeq, fds.data() + 1, static_cast<unsigned>(count), POLLIN);
    while (!m_bStop.load(std::memory_order_acquire))
    {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        // A sequencer that failed would wake us at once, for ever: input ends there.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & (POLLERR | POLLNVAL))
                return;
        if (fds[0].revents & POLLIN)
        {
            uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t n = read(m_iWake, &wakes, sizeof wakes);
        }
        receive();
        transmit();
    }
}

uint64_t AlsaSeqMidi::arrivalStamp(const snd_seq_event_t& event, int queue, int64_t queueNowNs, uint64_t nowUs)
{
    if (queue < 0 || queueNowNs < 0 || event.queue != queue ||
        (event.flags & SND_SEQ_TIME_STAMP_MASK) != SND_SEQ_TIME_STAMP_REAL)
        return nowUs;
    const int64_t at = static_cast<int64_t>(event.time.time.tv_sec) * 1000000000 + event.time.time.tv_nsec;
    const int64_t age = queueNowNs - at;
    if (age < 0 || age > c_iMaxAgeNs || static_cast<uint64_t>(age / 1000) > nowUs)
        return nowUs;
    return nowUs - static_cast<uint64_t>(age / 1000);
}

int64_t AlsaSeqMidi::queueNowNs()
{
    if (m_pQueueStatus == nullptr || snd_seq_get_queue_status(m_pSeq, m_iQueue, m_pQueueStatus) < 0)
        return -1;
    const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(m_pQueueStatus);
    return static_cast<int64_t>(t->tv_sec) * 1000000000 + t->tv_nsec;
}

void AlsaSeqMidi::receive()
{
    // One reading of both clocks, at the first message, serves every message of a wake.
    bool haveClocks = false;
    int64_t queueNs = -1;
    uint64_t nowUs = 0;
    for (;;)
    {
        snd_seq_event_t* event = nullptr;
        const int result = snd_seq_event_input(m_pSeq, &event);
        if (result == -ENOSPC)
        {
            // The sequencer's buffer for us overflowed and dropped input; reading goes on.
            m_uDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (result < 0 || event == nullptr)
            return;
        const int source = sourceIndex(event->source.client, event->source.port);
        if (source < 0 || !m_sourceOn[source].load(std::memory_order_acquire))
            continue;
        const std::span<const uint8_t> bytes = m_codec->toBytes(*event);
        if (bytes.empty() || m_pSink == nullptr)
            continue;
        if (!haveClocks)
        {
            queueNs = queueNowNs();
            nowUs = plat::audio::monotonicMicros();
            haveClocks = true;
        }
        m_pSink->onPacket(source, bytes.data(), bytes.size(), arrivalStamp(*event, m_iQueue, queueNs, nowUs));
    }
}

void AlsaSeqMidi::transmit()
{
    m_out->drain(
        [this](int destination, const uint8_t* bytes, size_t count)
        {
            if (!m_destinationOn[destination].load(std::memory_order_acquire))
                return;
            snd_seq_event_t event;
            if (!m_codec->toEvent(bytes, count, event))
            {
                m_uDropped.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            snd_seq_ev_set_source(&event, m_iOutPort);
            snd_seq_ev_set_dest(&event, m_destinations[destination].client, m_destinations[destination].port);
            snd_seq_ev_set_direct(&event);
            if (snd_seq_event_output_direct(m_pSeq, &event) < 0)
                m_uDropped.fetch_add(1, std::memory_order_relaxed);
        });
}

} // namespace plat::midi
