/*
 * Lists the playback PCMs of the sound cards and runs one PCM as a device whose own thread moves
 * audio one period at a time. Construction probes what the PCM can do, open takes the handles, and
 * start configures them, sizes the buffers and launches the thread. Each cycle reads interleaved
 * capture into per-channel buffers, calls the handler, then interleaves its output and writes it.
 * Rate and period can change only while the thread is stopped, because the buffers and the loop
 * depend on them.
 */
#include "platform/audio/AlsaDevice.h"

#include "platform/audio/MonotonicClock.h"
#include "platform/audio/RealTimeThread.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace plat::audio
{

namespace
{
constexpr unsigned int c_uMaxChannels = 32;
constexpr unsigned int c_candidateRates[] = {32000, 44100, 48000, 88200, 96000, 176400, 192000};

// A plug-in that takes any channel count reports a huge maximum: stereo is then the honest count.
unsigned int channelsOf(snd_pcm_t* pcm)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0)
        return 0;
    unsigned int lo = 0;
    unsigned int hi = 0;
    snd_pcm_hw_params_get_channels_min(hw, &lo);
    snd_pcm_hw_params_get_channels_max(hw, &hi);
    if (hi > c_uMaxChannels)
        return std::max(2u, lo);
    return hi;
}
} // namespace

std::vector<DeviceInfo> listAlsaDevices()
{
    std::vector<DeviceInfo> devices;
    // Starting at -1 asks for the first card; ALSA sets it back to -1 after the last one, which
    // ends the loop. The device loop below works the same way.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
    {
        char hw[32];
        std::snprintf(hw, sizeof hw, "hw:%d", card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, hw, 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        std::string cardName = snd_ctl_card_info(ctl, info) == 0 ? snd_ctl_card_info_get_name(info) : hw;
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0)
        {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned int>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            // Fails for a device without a playback stream, so capture-only devices are not
            // listed.
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                continue;
            char pcm[48];
            // The plughw plug-in converts sample formats and rates, so hardware without native
            // float can still accept the format that configure asks for.
            std::snprintf(pcm, sizeof pcm, "plughw:%d,%d", card, device);
            DeviceInfo d;
            d.kind = Kind::Alsa;
            d.uid = std::string("alsa:") + pcm;
            d.name = cardName + ": " + snd_pcm_info_get_name(pcmInfo) + " (hw:" + std::to_string(card) + "," +
                     std::to_string(device) + ")";
            devices.push_back(d);
        }
        snd_ctl_close(ctl);
    }
    if (!devices.empty())
        devices.insert(devices.begin(), DeviceInfo{Kind::Alsa, "alsa:default", "ALSA default"});
    return devices;
}

AlsaDevice::AlsaDevice(const std::string& pcm, const std::string& name) : m_pcm(pcm)
{
    m_info.kind = Kind::Alsa;
    m_info.uid = "alsa:" + pcm;
    m_info.name = name;
    snd_pcm_t* probe = nullptr;
    // Non-blocking, so a PCM in use elsewhere fails at once instead of holding up the constructor.
    // The output count then stays 0, no rates are recorded, and open skips playback.
    if (snd_pcm_open(&probe, pcm.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
    {
        m_uOutChannels = channelsOf(probe);
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_any(probe, hw) >= 0)
        {
            // Direction 0 tests for exactly this rate. The candidates ascend, so m_rates does too,
            // as Device requires.
            for (unsigned int r : c_candidateRates)
                if (snd_pcm_hw_params_test_rate(probe, hw, r, 0) == 0)
                    m_rates.push_back(r);
            snd_pcm_uframes_t lo = 0;
            snd_pcm_uframes_t hi = 0;
            int dir = 0;
            snd_pcm_hw_params_get_period_size_min(hw, &lo, &dir);
            snd_pcm_hw_params_get_period_size_max(hw, &hi, &dir);
            m_uMinPeriod = std::clamp<unsigned int>(static_cast<unsigned int>(lo), 32, 8192);
            // The maximum is cut to 8192 before the cast, since ALSA's frame type is wider and
            // could be truncated. Using m_uMinPeriod as the lower bound keeps the range from
            // inverting: a PCM reporting 1 to 1048576 ends up with 32 to 8192.
            m_uMaxPeriod = std::clamp<unsigned int>(
                static_cast<unsigned int>(std::min<snd_pcm_uframes_t>(hi, 8192)), m_uMinPeriod, 8192);
        }
        snd_pcm_close(probe);
    }
    if (snd_pcm_open(&probe, pcm.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) == 0)
    {
        m_uInChannels = channelsOf(probe);
        snd_pcm_close(probe);
    }
    // 44100 stays the default where the PCM runs it; otherwise the lowest supported rate replaces
    // it.
    if (!m_rates.empty() && std::find(m_rates.begin(), m_rates.end(), 44100u) == m_rates.end())
        m_uRate = m_rates.front();
    m_uPeriod = std::clamp(m_uPeriod, m_uMinPeriod, m_uMaxPeriod);
}

AlsaDevice::~AlsaDevice()
{
    close();
}

bool AlsaDevice::setSampleRate(unsigned int rate)
{
    if (std::find(m_rates.begin(), m_rates.end(), rate) == m_rates.end() || isRunning())
        return false;
    m_uRate = rate;
    return true;
}

void AlsaDevice::getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const
{
    minFrames = m_uMinPeriod;
    maxFrames = m_uMaxPeriod;
}

bool AlsaDevice::setPeriodFrames(unsigned int frames)
{
    if (frames < m_uMinPeriod || frames > m_uMaxPeriod || isRunning())
        return false;
    m_uPeriod = frames;
    return true;
}

unsigned int AlsaDevice::getLatencyFrames(bool input) const
{
    if (input)
        return 0;
    // The queue measured in the last cycle (snd_pcm_delay), beyond the period being written.
    const int64_t delay = m_iDelay.load(std::memory_order_relaxed);
    // With a period of 512, a measured delay of 700 gives 188 frames, and 512 or less gives 0.
    return delay > static_cast<int64_t>(m_uPeriod) ? static_cast<unsigned int>(delay - m_uPeriod) : 0;
}

// The rate must match exactly, but the period may move to the nearest one the PCM offers.
// m_uPeriod takes the accepted value only after the parameters are installed, so callers must read
// it again afterwards.
bool AlsaDevice::configure(snd_pcm_t* pcm, unsigned int channels)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_FLOAT) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, m_uRate, 0) < 0)
        return false;
    snd_pcm_uframes_t period = m_uPeriod;
    int dir = 0;
    if (snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) < 0)
        return false;
    snd_pcm_uframes_t buffer = period * 2;
    if (snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) < 0 || snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    m_uPeriod = static_cast<unsigned int>(period);
    return true;
}

// One direction is enough to count as open. The handles are in blocking mode, which is what paces
// the loop in run.
bool AlsaDevice::open()
{
    if (isOpen())
        return true;
    if (m_uOutChannels != 0 && snd_pcm_open(&m_pPlayback, m_pcm.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0)
        m_pPlayback = nullptr;
    if (m_uInChannels != 0 && snd_pcm_open(&m_pCapture, m_pcm.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0)
        m_pCapture = nullptr;
    return isOpen();
}

void AlsaDevice::close()
{
    // The thread uses both handles, so it must have ended before they are closed.
    stop();
    if (m_pPlayback != nullptr)
        snd_pcm_close(m_pPlayback);
    if (m_pCapture != nullptr)
        snd_pcm_close(m_pCapture);
    m_pPlayback = nullptr;
    m_pCapture = nullptr;
}

bool AlsaDevice::start(IOHandler* handler)
{
    if (!isOpen() || handler == nullptr)
        return false;
    if (isRunning())
        return true;
    if ((m_pPlayback != nullptr && !configure(m_pPlayback, m_uOutChannels)) ||
        (m_pCapture != nullptr && !configure(m_pCapture, m_uInChannels)))
        return false;
    // Sized only now, because configure may have changed m_uPeriod. Inputs whose capture did not
    // open still get buffers here, and these stay zero, so the handler sees silence.
    const unsigned int channels = m_uInChannels + m_uOutChannels;
    m_interleaved.assign(static_cast<size_t>(m_uOutChannels) * m_uPeriod, 0.0f);
    m_captured.assign(static_cast<size_t>(m_uInChannels) * m_uPeriod, 0.0f);
    m_planar.assign(static_cast<size_t>(channels) * m_uPeriod, 0.0f);
    m_pointers.resize(channels);
    // Inputs come first, then outputs, each channel one period long: with 2 inputs, 2 outputs and
    // a period of 512, entry 2 is the first output and starts at sample 1024.
    for (unsigned int c = 0; c < channels; ++c)
        m_pointers[c] = m_planar.data() + static_cast<size_t>(c) * m_uPeriod;
    if (m_pPlayback != nullptr)
    {
        snd_pcm_prepare(m_pPlayback);
        // One period of silence ahead keeps the first cycle from running dry.
        snd_pcm_writei(m_pPlayback, m_interleaved.data(), m_uPeriod);
    }
    if (m_pCapture != nullptr)
    {
        snd_pcm_prepare(m_pCapture);
        snd_pcm_start(m_pCapture);
    }
    m_bStop.store(false);
    // The handler must stay alive until stop returns, as the thread keeps calling it until then.
    m_thread = std::thread([this, handler] { run(handler); });
    return true;
}

void AlsaDevice::stop()
{
    if (!m_thread.joinable())
        return;
    m_bStop.store(true);
    // The flag is checked once per cycle, so this waits for the current cycle to finish. Calling
    // stop from the handler would make the thread join itself. The PCMs are dropped only once
    // nothing reads or writes them.
    m_thread.join();
    if (m_pPlayback != nullptr)
        snd_pcm_drop(m_pPlayback);
    if (m_pCapture != nullptr)
        snd_pcm_drop(m_pCapture);
}

void AlsaDevice::run(IOHandler* handler)
{
    tryRealTimePriority(70);
    const unsigned int n = m_uPeriod;
    float* const* in = m_pointers.data();
    float* const* out = m_pointers.data() + m_uInChannels;
    while (!m_bStop.load(std::memory_order_acquire))
    {
        const uint64_t cycleUs = monotonicMicros();
        if (m_pCapture != nullptr)
        {
            // Capture has a buffer of its own, so a short read never passes on played samples.
            std::fill(m_captured.begin(), m_captured.end(), 0.0f);
            snd_pcm_sframes_t got = snd_pcm_readi(m_pCapture, m_captured.data(), n);
            if (got < 0)
            {
                m_uXruns.fetch_add(1, std::memory_order_relaxed);
                snd_pcm_recover(m_pCapture, static_cast<int>(got), 1);
                // A negative count cast to unsigned would turn huge and pass the test below for
                // every frame. With 0 the whole period is silent; a short read of 300 out of 512
                // silences frames 300 to 511.
                got = 0;
            }
            for (unsigned int c = 0; c < m_uInChannels; ++c)
                for (unsigned int i = 0; i < n; ++i)
                    in[c][i] = i < static_cast<unsigned int>(got) ? m_captured[i * m_uInChannels + c] : 0.0f;
        }
        handler->ioCycle(in, out, n, cycleUs);
        // Without playback, the blocking capture read alone sets the pace.
        if (m_pPlayback == nullptr)
            continue;
        // Frame i of channel c lands at i * channels + c, so in stereo frame 3 of channel 1 is
        // sample 7.
        for (unsigned int c = 0; c < m_uOutChannels; ++c)
            for (unsigned int i = 0; i < n; ++i)
                m_interleaved[i * m_uOutChannels + c] = out[c][i];
        // Taken before the write, so it counts what is already queued ahead of this period.
        // getLatencyFrames reads it from other threads, hence the atomic.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(m_pPlayback, &delay) == 0)
            m_iDelay.store(delay, std::memory_order_relaxed);
        const snd_pcm_sframes_t put = snd_pcm_writei(m_pPlayback, m_interleaved.data(), n);
        if (put < 0)
        {
            m_uXruns.fetch_add(1, std::memory_order_relaxed);
            snd_pcm_recover(m_pPlayback, static_cast<int>(put), 1);
        }
    }
}

} // namespace plat::audio
