#include "platform/audio/JackDevice.h"

#include "platform/audio/JackCall.h"
#include "platform/audio/JackOpen.h"
#include "platform/audio/MonotonicClock.h"

#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat::audio
{

namespace
{
void quiet(const char*) {}

void silenceJackInfo()
{
    // The library prints every failed server probe; our callers report failures themselves.
    static const bool done = []
    {
        jack_set_info_function(quiet);
        jack_set_error_function(quiet);
        return true;
    }();
    (void)done;
}

} // namespace

struct JackDevice::Client
{
    jack_client_t* client = nullptr;
    jack_port_t* in[c_uInputPorts] = {};
    jack_port_t* out[c_uOutputPorts] = {};
    const float* inBuf[c_uInputPorts] = {};
    float* outBuf[c_uOutputPorts] = {};
    std::atomic<IOHandler*> handler{nullptr};
    // Set by the process callback while it runs a cycle, so that a stop whose deactivation did not
    // return waits out the cycle under way before the handler may go.
    std::atomic<bool> inCycle{false};
    std::atomic<bool> alive{true};
    // A library call on this client did not return within its bound: nothing else may call it.
    bool stuck = false;

    int process(unsigned int frames);
};

std::string jackServerName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? name : "default";
}

bool isJackServerRunning(const std::string& server)
{
    // The server listens on <tmpdir>/jack_<server>_<uid>_0; a stale file refuses the connection, and
    // a server that stopped taking connections (its queue full) is not waited for.
    const char* dir = std::getenv("JACK_TMPDIR");
    char path[sizeof(sockaddr_un::sun_path)];
    const int n = std::snprintf(path, sizeof path, "%s/jack_%s_%u_0", dir != nullptr ? dir : "/dev/shm",
                                server.c_str(), static_cast<unsigned int>(getuid()));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, static_cast<size_t>(n) + 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

JackDevice::JackDevice(const std::string& server) : m_server(server)
{
    m_info.kind = Kind::Jack;
    m_info.uid = "jack:" + server;
    m_info.name = server == "default" ? "JACK" : "JACK (" + server + ")";
}

JackDevice::~JackDevice()
{
    close();
}

bool JackDevice::isAlive() const
{
    return !m_bLost && (m_pClient == nullptr || m_pClient->alive.load(std::memory_order_acquire));
}

std::vector<unsigned int> JackDevice::getSampleRates() const
{
    const unsigned int rate = getSampleRate();
    return rate != 0 ? std::vector<unsigned int>{rate} : std::vector<unsigned int>{};
}

unsigned int JackDevice::getSampleRate() const
{
    return m_pClient != nullptr && isAlive() ? jack_get_sample_rate(m_pClient->client) : 0;
}

bool JackDevice::setSampleRate(unsigned int rate)
{
    return rate != 0 && rate == getSampleRate();
}

void JackDevice::getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const
{
    minFrames = maxFrames = getPeriodFrames();
}

unsigned int JackDevice::getPeriodFrames() const
{
    return m_pClient != nullptr && isAlive() ? jack_get_buffer_size(m_pClient->client) : 0;
}

bool JackDevice::setPeriodFrames(unsigned int frames)
{
    // The period is the server's, shared by every client: it is not ours to change.
    return frames != 0 && frames == getPeriodFrames();
}

unsigned int JackDevice::getLatencyFrames(bool input) const
{
    if (m_pClient == nullptr || !isAlive())
        return 0;
    jack_latency_range_t range{};
    jack_port_t* port = input ? m_pClient->in[0] : m_pClient->out[0];
    if (port == nullptr)
        return 0;
    jack_port_get_latency_range(port, input ? JackCaptureLatency : JackPlaybackLatency, &range);
    const unsigned int period = getPeriodFrames();
    return range.max > period ? range.max - period : 0;
}

bool JackDevice::open()
{
    if (m_pClient != nullptr)
        return true;
    if (!isAlive())
        return false;
    silenceJackInfo();
    jack_client_t* client = openJackClient("Disqora", m_server);
    if (client == nullptr)
    {
        // A server that did not answer is lost as one that stopped: the device check removes the
        // device, and adds a new one once the server answers and is listed again.
        if (isJackOpenPending(m_server))
            m_bLost = true;
        return false;
    }
    m_pClient = std::make_shared<Client>();
    m_pClient->client = client;
    char name[16];
    for (unsigned int i = 0; i < c_uInputPorts; ++i)
    {
        std::snprintf(name, sizeof name, "in_%u", i + 1);
        m_pClient->in[i] = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    for (unsigned int i = 0; i < c_uOutputPorts; ++i)
    {
        std::snprintf(name, sizeof name, "out_%u", i + 1);
        m_pClient->out[i] = jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(client, processProc, m_pClient.get());
    jack_on_info_shutdown(client, shutdownProc, m_pClient.get());
    return true;
}

void JackDevice::close()
{
    stop();
    if (m_pClient == nullptr)
        return;
    std::shared_ptr<Client> client = std::move(m_pClient);
    if (!client->alive.load(std::memory_order_acquire))
        m_bLost = true;
    // Closing the client of a server that went away can hang inside the library: the window never
    // waits on it longer than the bound.
    if (!client->stuck)
        callWithin([client] { jack_client_close(client->client); });
}

bool JackDevice::start(IOHandler* handler)
{
    if (m_pClient == nullptr || handler == nullptr || !isAlive())
        return false;
    m_pClient->handler.store(handler, std::memory_order_release);
    if (m_bActive)
        return true;
    // A server that stopped since the open (SIGSTOP, a debugger) never answers the activation: the
    // window waits for it no longer than for an open, and the device then counts as lost.
    std::shared_ptr<Client> client = m_pClient;
    auto activated = std::make_shared<std::atomic<bool>>(false);
    const bool answered = callWithin(
        [client, activated]
        {
            if (jack_activate(client->client) != 0)
                return;
            activated->store(true);
            // Ports follow the physical ones in order, as a user expects of a fresh start.
            const char** playback = jack_get_ports(client->client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                   JackPortIsPhysical | JackPortIsInput);
            for (unsigned int i = 0; playback != nullptr && playback[i] != nullptr && i < c_uOutputPorts; ++i)
                jack_connect(client->client, jack_port_name(client->out[i]), playback[i]);
            jack_free(playback);
            const char** capture = jack_get_ports(client->client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                  JackPortIsPhysical | JackPortIsOutput);
            for (unsigned int i = 0; capture != nullptr && capture[i] != nullptr && i < c_uInputPorts; ++i)
                jack_connect(client->client, capture[i], jack_port_name(client->in[i]));
            jack_free(capture);
        },
        c_uJackOpenBoundMs);
    if (!answered)
    {
        client->stuck = true;
        m_bLost = true;
        // An activation that returns late may run cycles: none reaches the handler.
        client->handler.store(nullptr);
        while (client->inCycle.load())
            std::this_thread::yield();
        return false;
    }
    if (!activated->load())
        return false;
    m_bActive = true;
    return true;
}

void JackDevice::stop()
{
    if (!m_bActive)
        return;
    m_bActive = false;
    // Deactivating waits for the server to finish a running cycle; a server that goes away in the
    // middle may never answer.
    std::shared_ptr<Client> client = m_pClient;
    if (isAlive() && !callWithin([client] { jack_deactivate(client->client); }))
        client->stuck = true;
    // No cycle calls the handler once stop returns: one under way (only when the deactivation did
    // not return) ends first; a cycle never waits.
    client->handler.store(nullptr);
    while (client->inCycle.load())
        std::this_thread::yield();
}

unsigned int JackDevice::getHardwareOutputChannels() const
{
    if (m_pClient == nullptr || !isAlive())
        return c_uOutputPorts;
    const char** playback = jack_get_ports(m_pClient->client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                           JackPortIsPhysical | JackPortIsInput);
    unsigned int count = 0;
    while (playback != nullptr && playback[count] != nullptr && count < c_uOutputPorts)
        ++count;
    jack_free(playback);
    return count;
}

int JackDevice::processProc(unsigned int frames, void* arg)
{
    return static_cast<Client*>(arg)->process(frames);
}

void JackDevice::shutdownProc(jack_status_t, const char*, void* arg)
{
    static_cast<Client*>(arg)->alive.store(false, std::memory_order_release);
}

int JackDevice::Client::process(unsigned int frames)
{
    inCycle.store(true);
    IOHandler* current = handler.load();
    for (unsigned int i = 0; i < c_uInputPorts; ++i)
        inBuf[i] = static_cast<const float*>(jack_port_get_buffer(in[i], frames));
    for (unsigned int i = 0; i < c_uOutputPorts; ++i)
        outBuf[i] = static_cast<float*>(jack_port_get_buffer(out[i], frames));
    if (current == nullptr)
    {
        for (float* p : outBuf)
            std::memset(p, 0, sizeof(float) * frames);
        inCycle.store(false);
        return 0;
    }
    // JACK's clock is the monotonic one in microseconds; only the offset to "now" is taken from it,
    // so the stamp stays on our clock whatever JACK's time base is.
    const jack_time_t cycleJack = jack_frames_to_time(client, jack_last_frame_time(client));
    const jack_time_t nowJack = jack_get_time();
    const uint64_t now = monotonicMicros();
    const uint64_t cycleUs = now - (nowJack > cycleJack ? nowJack - cycleJack : 0);
    current->ioCycle(inBuf, outBuf, frames, cycleUs);
    inCycle.store(false);
    return 0;
}

} // namespace plat::audio
