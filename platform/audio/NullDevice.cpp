/*
 * Simulates a sound device by calling a handler from a thread that sleeps until deadlines on the
 * monotonic clock. Starting lays out one sample block with a pointer per channel and launches the
 * loop, which uses both without a lock; stopping raises a flag and joins, so the handler must stay
 * valid until then. A joinable thread is what counts as running. Apart from that, a mutex guards
 * the process-wide list of scripted specs.
 */
#include "platform/audio/NullDevice.h"

#include "platform/audio/MonotonicClock.h"
#include "platform/audio/RealTimeThread.h"

#include <algorithm>
#include <mutex>
#include <time.h>

namespace plat::audio
{

namespace
{
constexpr unsigned int c_uMinPeriod = 32;
constexpr unsigned int c_uMaxPeriod = 8192;

std::mutex s_scriptMutex;
std::vector<NullSpec> s_scripted;

timespec toTimespec(uint64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000u);
    ts.tv_nsec = static_cast<long>(ns % 1000000000u);
    return ts;
}

uint64_t nowNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
} // namespace

bool addNullDevice(const NullSpec& spec)
{
    std::lock_guard lock(s_scriptMutex);
    // "Null" is refused because listNullDevices puts it in front by itself; this keeps the listed
    // names unique.
    if (spec.name == "Null" || spec.name.empty())
        return false;
    for (const NullSpec& s : s_scripted)
        if (s.name == spec.name)
            return false;
    s_scripted.push_back(spec);
    return true;
}

bool removeNullDevice(const std::string& name)
{
    std::lock_guard lock(s_scriptMutex);
    const auto it =
        std::find_if(s_scripted.begin(), s_scripted.end(), [&](const NullSpec& s) { return s.name == name; });
    if (it == s_scripted.end())
        return false;
    s_scripted.erase(it);
    return true;
}

std::vector<NullSpec> listNullDevices()
{
    std::lock_guard lock(s_scriptMutex);
    std::vector<NullSpec> all{NullSpec{}};
    all.insert(all.end(), s_scripted.begin(), s_scripted.end());
    return all;
}

NullDevice::NullDevice(NullSpec spec) : m_spec(std::move(spec))
{
    std::sort(m_spec.rates.begin(), m_spec.rates.end());
    m_spec.rates.erase(std::unique(m_spec.rates.begin(), m_spec.rates.end()), m_spec.rates.end());
    // The list must not be empty, as front() is read below and the pacing divides by the rate.
    if (m_spec.rates.empty())
        m_spec.rates.push_back(44100);
    // 44100 is preferred, else the lowest rate: 96000 and 48000 start at 48000.
    m_uRate = std::find(m_spec.rates.begin(), m_spec.rates.end(), 44100u) != m_spec.rates.end()
                  ? 44100u
                  : m_spec.rates.front();
    m_info.kind = Kind::Null;
    m_info.uid = "null:" + m_spec.name;
    m_info.name = m_spec.name;
}

NullDevice::~NullDevice()
{
    // Joins the thread; destroying a joinable std::thread would end the process.
    close();
}

std::vector<unsigned int> NullDevice::getSampleRates() const
{
    return m_spec.rates;
}

bool NullDevice::setSampleRate(unsigned int rate)
{
    if (std::find(m_spec.rates.begin(), m_spec.rates.end(), rate) == m_spec.rates.end())
        return false;
    m_uRate = rate;
    return true;
}

void NullDevice::getPeriodRange(unsigned int& minFrames, unsigned int& maxFrames) const
{
    minFrames = c_uMinPeriod;
    maxFrames = c_uMaxPeriod;
}

bool NullDevice::setPeriodFrames(unsigned int frames)
{
    // The buffers are sized from the period in start, so a longer one set while running would send
    // the loop past their end.
    if (frames < c_uMinPeriod || frames > c_uMaxPeriod || isRunning())
        return false;
    m_uPeriod = frames;
    return true;
}

bool NullDevice::open()
{
    m_bOpen = true;
    return true;
}

void NullDevice::close()
{
    stop();
    m_bOpen = false;
}

bool NullDevice::start(IOHandler* handler)
{
    if (!m_bOpen || handler == nullptr)
        return false;
    // A second start keeps the first handler; the new one is not used.
    if (isRunning())
        return true;
    const unsigned int channels = m_spec.inputChannels + m_spec.outputChannels;
    // Channels lie one after another, inputs first: with 2 inputs, 2 outputs and 512 frames, the
    // first output begins at sample 1024.
    m_samples.assign(static_cast<size_t>(channels) * m_uPeriod, 0.0f);
    m_pointers.resize(channels);
    for (unsigned int c = 0; c < channels; ++c)
        m_pointers[c] = m_samples.data() + static_cast<size_t>(c) * m_uPeriod;
    // Cleared before the thread exists, or the flag left by an earlier stop would end the loop at
    // once.
    m_bStop.store(false);
    m_thread = std::thread([this, handler] { run(handler); });
    return true;
}

void NullDevice::stop()
{
    if (!m_thread.joinable())
        return;
    m_bStop.store(true);
    // Waits out the current cycle and sleep. The handler must not call this, as the thread cannot
    // join itself.
    m_thread.join();
}

void NullDevice::run(IOHandler* handler)
{
    tryRealTimePriority(70);
    // Rounded down, and used only as the tolerance for lateness: 512 frames at 48000 give 10666666
    // ns. Three such periods would sum to 31999998 ns, while the deadline computed from 1536
    // frames is exactly 32000000 ns.
    const uint64_t periodNs = static_cast<uint64_t>(m_uPeriod) * 1000000000u / m_uRate;
    uint64_t next = nowNanos();
    uint64_t frameCount = 0;
    uint64_t startNs = next;
    const float* const* in = m_pointers.data();
    float* const* out = m_pointers.data() + m_spec.inputChannels;
    const size_t inputSamples = static_cast<size_t>(m_spec.inputChannels) * m_uPeriod;
    while (!m_bStop.load(std::memory_order_acquire))
    {
        // The handler may have written into the input buffers; every cycle starts silent.
        std::fill_n(m_samples.data(), inputSamples, 0.0f);
        handler->ioCycle(in, out, m_uPeriod, monotonicMicros());
        m_uCycles.fetch_add(1, std::memory_order_relaxed);
        frameCount += m_uPeriod;
        // Deadlines come from the frame count, so rounding never drifts.
        next = startNs + frameCount * 1000000000u / m_uRate;
        const uint64_t now = nowNanos();
        if (now > next + periodNs)
        {
            // Catching up would run cycles back to back; real time restarts from now instead.
            m_uLate.fetch_add(1, std::memory_order_relaxed);
            startNs = now;
            frameCount = 0;
            continue;
        }
        const timespec ts = toTimespec(next);
        // The deadline is absolute, so time spent in the handler does not lengthen the period, and
        // a deadline just missed returns at once.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
}

} // namespace plat::audio
