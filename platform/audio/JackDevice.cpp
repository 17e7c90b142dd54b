#include "platform/audio/JackDevice.h"

#include "platform/audio/MonotonicClock.h"

#include <jack/jack.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string jackServerName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? name : "default";
}

bool isJackServerRunning(const std::string& server)
{
    // The server listens on <tmpdir>/jack_<server>_<uid>_0; a stale file refuses the connection.
    const char* dir = std::getenv("JACK_TMPDIR");
    char path[sizeof(sockaddr_un::sun_path)];
    const int n = std::snprintf(path, sizeof path, "%s/jack_%s_%u_0", dir != nullptr ? dir : "/dev/shm",
                                server.c_str(), static_cast<unsigned int>(getuid()));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

std::vector<unsigned int> JackDevice::getSampleRates() const
{
    const unsigned int rate = getSampleRate();
    return rate != 0 ? std::vector<unsigned int>{rate} : std::vector<unsigned int>{};
}

unsigned int JackDevice::getSampleRate() const
{
    return m_pClient != nullptr && isAlive() ? jack_get_sample_rate(m_pClient) : 0;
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
    return m_pClient != nullptr && isAlive() ? jack_get_buffer_size(m_pClient) : 0;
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
    jack_port_t* port = input ? m_apIn[0] : m_apOut[0];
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
    jack_status_t status{};
    m_pClient = jack_client_open("Disqora", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                 &status, m_server.c_str());
    if (m_pClient == nullptr)
        return false;
    char name[16];
    for (unsigned int i = 0; i < c_uInputPorts; ++i)
    {
        std::snprintf(name, sizeof name, "in_%u", i + 1);
        m_apIn[i] = jack_port_register(m_pClient, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    for (unsigned int i = 0; i < c_uOutputPorts; ++i)
    {
        std::snprintf(name, sizeof name, "out_%u", i + 1);
        m_apOut[i] = jack_port_register(m_pClient, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(m_pClient, processProc, this);
    jack_on_info_shutdown(m_pClient, shutdownProc, this);
    return true;
}

void JackDevice::close()
{
    stop();
    if (m_pClient == nullptr)
        return;
    jack_client_close(m_pClient);
    m_pClient = nullptr;
    for (auto& p : m_apIn)
        p = nullptr;
    for (auto& p : m_apOut)
        p = nullptr;
}

bool JackDevice::start(IOHandler* handler)
{
    if (m_pClient == nullptr || handler == nullptr || !isAlive())
        return false;
    m_pHandler.store(handler, std::memory_order_release);
    if (m_bActive)
        return true;
    if (jack_activate(m_pClient) != 0)
        return false;
    m_bActive = true;
    // Ports follow the physical ones in order, as a user expects of a fresh start.
    const char** playback =
        jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    for (unsigned int i = 0; playback != nullptr && playback[i] != nullptr && i < c_uOutputPorts; ++i)
        jack_connect(m_pClient, jack_port_name(m_apOut[i]), playback[i]);
    jack_free(playback);
    const char** capture =
        jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsOutput);
    for (unsigned int i = 0; capture != nullptr && capture[i] != nullptr && i < c_uInputPorts; ++i)
        jack_connect(m_pClient, capture[i], jack_port_name(m_apIn[i]));
    jack_free(capture);
    return true;
}

void JackDevice::stop()
{
    if (!m_bActive)
        return;
    // Deactivating waits for the server to finish a running cycle.
    if (isAlive())
        jack_deactivate(m_pClient);
    m_bActive = false;
    m_pHandler.store(nullptr, std::memory_order_release);
}

unsigned int JackDevice::getHardwareOutputChannels() const
{
    if (m_pClient == nullptr || !isAlive())
        return c_uOutputPorts;
    const char** playback =
        jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    unsigned int count = 0;
    while (playback != nullptr && playback[count] != nullptr && count < c_uOutputPorts)
        ++count;
    jack_free(playback);
    return count;
}

int JackDevice::processProc(unsigned int frames, void* arg)
{
    return static_cast<JackDevice*>(arg)->process(frames);
}

void JackDevice::shutdownProc(jack_status_t, const char*, void* arg)
{
    static_cast<JackDevice*>(arg)->m_bAlive.store(false, std::memory_order_release);
}

int JackDevice::process(unsigned int frames)
{
    IOHandler* handler = m_pHandler.load(std::memory_order_acquire);
    for (unsigned int i = 0; i < c_uInputPorts; ++i)
        m_apInBuf[i] = static_cast<const float*>(jack_port_get_buffer(m_apIn[i], frames));
    for (unsigned int i = 0; i < c_uOutputPorts; ++i)
        m_apOutBuf[i] = static_cast<float*>(jack_port_get_buffer(m_apOut[i], frames));
    if (handler == nullptr)
    {
        for (float* p : m_apOutBuf)
            std::memset(p, 0, sizeof(float) * frames);
        return 0;
    }
    // JACK's clock is the monotonic one in microseconds; only the offset to "now" is taken from it,
    // so the stamp stays on our clock whatever JACK's time base is.
    const jack_time_t cycleJack = jack_frames_to_time(m_pClient, jack_last_frame_time(m_pClient));
    const jack_time_t nowJack = jack_get_time();
    const uint64_t now = monotonicMicros();
    const uint64_t cycleUs = now - (nowJack > cycleJack ? nowJack - cycleJack : 0);
    handler->ioCycle(m_apInBuf, m_apOutBuf, frames, cycleUs);
    return 0;
}

} // namespace plat::audio
