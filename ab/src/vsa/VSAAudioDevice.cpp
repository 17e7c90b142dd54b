/*
 * Puts one platform audio device behind name-keyed properties and a real-time cycle. The
 * constructor fills the property tables; acquiring opens the device and lays out one buffer per
 * port, and priming starts the cycles. Each running cycle gathers the ready input ports into
 * packed buffers, calls the host's procedure and scatters the result to the output channels. The
 * main thread and the cycle share the port states under m_portMutex and the run state under
 * m_ioMutex, and the cycle only ever tries these locks. Acquire must come before prime, and
 * releasing stops I/O before it drops the buffers.
 */
#include "ab/src/vsa/VSAAudioDevice.h"

#include "foundation/RealTimeScope.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace QV::AB
{

namespace
{
// The interface type ("DeviceDescription") by backend: the host library's numbers for ALSA (9) and
// JACK (12); the Null device, which no driver stands behind, is 0.
long interfaceType(plat::audio::Kind kind)
{
    switch (kind)
    {
    case plat::audio::Kind::Alsa:
        return 9;
    case plat::audio::Kind::Jack:
        return 12;
    case plat::audio::Kind::Null:
        break;
    }
    return 0;
}

// One ready port in the "StreamDescription" answer. getStreamDescription copies entries out as raw
// bytes at a stride of 16, so the layout must keep exactly that size.
struct StreamEntry
{
    uint8_t direction;
    uint8_t reserved[3];
    int32_t position;
    int32_t port;
    int32_t reserved2;
};
static_assert(sizeof(StreamEntry) == 16, "stream entries are 16 bytes");

// Copies a fixed-size answer out only when the caller's size matches it exactly; a larger buffer
// is refused too. T may be an array: a record of three int32_t needs *size == 12.
template <typename T> long put(void* value, long* size, const T& v)
{
    if (*size != static_cast<long>(sizeof(T)))
        return kVSANotAcquired;
    std::memcpy(value, &v, sizeof(T));
    return 0;
}
} // namespace

// The channel counts and the name are read through m_pDevice, which works because m_pDevice is
// declared before them in the class and so is initialised first. The device must not be null.
VSAAudioDevice::VSAAudioDevice(long kind, std::unique_ptr<plat::audio::Device> device)
    : VSADevice(kind), m_pDevice(std::move(device)),
      m_numInChannels(static_cast<int32_t>(m_pDevice->getInputChannels())),
      m_numOutChannels(static_cast<int32_t>(m_pDevice->getOutputChannels())),
      m_name(m_pDevice->getInfo().name)
{
    registerProperties();
}

// I/O has to end while the buffers, the mutexes and m_pDevice still exist, so the device is
// stopped and closed here and not left to the members' destructors.
VSAAudioDevice::~VSAAudioDevice()
{
    doPrime(false);
    doAcquire(false);
}

// Both directions can be repeated: acquiring an acquired device or releasing a released one
// answers 0 and changes nothing. A fresh acquire starts with all port states at zero, so no port
// carries audio until the host has set both its bits through setPorts.
long VSAAudioDevice::doAcquire(bool acquire)
{
    if (!acquire)
    {
        // The cycle reads the port states and buffers released below, so I/O must have stopped
        // first.
        if (m_primed)
            doPrime(false);
        if (!m_acquired)
            return 0;
        m_pDevice->close();
        m_inPortState.reset();
        m_outPortState.reset();
        m_samples = {};
        m_acquired = false;
        return 0;
    }
    if (m_acquired)
        return 0;
    if (!m_pDevice->open())
        return kVSANotAcquired;
    m_uSampleRate = m_pDevice->getSampleRate();
    // When the device refuses the wanted buffer size, its own period is taken over, so that
    // latency and stream answers match what really runs.
    if (!m_pDevice->setPeriodFrames(static_cast<unsigned int>(m_bufferFrames)))
        m_bufferFrames = static_cast<int32_t>(m_pDevice->getPeriodFrames());
    m_numInPorts = m_numInChannels;
    m_numOutPorts = m_numOutChannels;
    m_inPortState = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(m_numInPorts));
    m_outPortState = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(m_numOutPorts));
    // Every port gets a buffer of the largest cycle the procedure is called with, so no frame
    // count a device delivers can run past one.
    const size_t ports = static_cast<size_t>(m_numInPorts + m_numOutPorts);
    // One block holds the inputs first, then the outputs, each c_uMaxFrames long. With 2 inputs
    // and 2 outputs that is 32768 floats, and output 0 begins at float 16384.
    m_samples.assign(ports * c_uMaxFrames, 0.0f);
    m_inBuffers.resize(static_cast<size_t>(m_numInPorts));
    m_outBuffers.resize(static_cast<size_t>(m_numOutPorts));
    for (int32_t p = 0; p < m_numInPorts; ++p)
        m_inBuffers[p] = m_samples.data() + static_cast<size_t>(p) * c_uMaxFrames;
    for (int32_t p = 0; p < m_numOutPorts; ++p)
        m_outBuffers[p] = m_samples.data() + static_cast<size_t>(m_numInPorts + p) * c_uMaxFrames;
    m_inIndex.assign(static_cast<size_t>(m_numInPorts), 0);
    m_outIndex.assign(static_cast<size_t>(m_numOutPorts), 0);
    // The stream keeps raw pointers into these vectors, so they must not be resized while the
    // device is acquired.
    m_ioStream = VSAIOStream{};
    m_ioStream.numFrames = m_bufferFrames;
    m_ioStream.in.buffers = m_inBuffers.data();
    m_ioStream.in.portIndex = m_inIndex.data();
    m_ioStream.out.buffers = m_outBuffers.data();
    m_ioStream.out.portIndex = m_outIndex.data();
    m_acquired = true;
    return 0;
}

// Starting needs an acquired device; starting twice or stopping twice answers 0. The state goes
// from eIOStopped to eIOStarting here, and the first cycle that gets m_ioMutex moves it on to
// eIORunning.
long VSAAudioDevice::doPrime(bool start)
{
    if (start)
    {
        if (!m_acquired)
            return kVSANotAcquired;
        if (m_primed)
            return 0;
        // Set before start(), because the first cycle may arrive before start() returns and must
        // already find eIOStarting to move the state on.
        m_ioState.store(eIOStarting, std::memory_order_release);
        if (!m_pDevice->start(this))
        {
            m_ioState.store(eIOStopped);
            return kVSANotAcquired;
        }
        m_primed = true;
        return 0;
    }
    if (!m_primed)
        return 0;
    {
        // Waits for a running cycle; from here on a cycle only writes silence.
        std::lock_guard lock(m_ioMutex);
        m_ioState.store(eIOStopped, std::memory_order_release);
    }
    // Called after the lock is released: cycles that still arrive until the device has stopped can
    // take it, find eIOStopped and put out silence.
    m_pDevice->stop();
    m_primed = false;
    return 0;
}

// Clears the device's output channels from frame "from" up to the end of the cycle, and leaves
// earlier frames as they are.
void VSAAudioDevice::silence(float* const* out, unsigned int from, unsigned int frames) const
{
    for (int32_t c = 0; c < m_numOutChannels; ++c)
        std::fill_n(out[c] + from, frames - from, 0.0f);
}

// Runs on the device's real-time thread, so it must not wait for a lock. Whatever keeps it from
// calling the host's procedure ends in silence, so the output buffers are written on every path.
void VSAAudioDevice::ioCycle(const float* const* in, float* const* out, unsigned int frames, uint64_t cycleUs)
{
    QV::RealTimeScope realTime;
    // Held until the cycle returns, the host's procedure included; this is what makes
    // doPrime(false) wait for a running cycle.
    std::unique_lock io(m_ioMutex, std::try_to_lock);
    if (!io.owns_lock() || m_ioState.load(std::memory_order_acquire) != eIORunning)
    {
        // The first cycle after a start moves no audio, as a stopping device outputs silence.
        if (io.owns_lock() && m_ioState.load(std::memory_order_acquire) == eIOStarting)
            m_ioState.store(eIORunning, std::memory_order_release);
        silence(out, 0, frames);
        return;
    }
    for (unsigned int done = 0; done < frames;)
    {
        // A cycle of 10000 frames becomes one piece of 8192 and one of 1808, so no piece outgrows
        // a port buffer.
        const unsigned int n = std::min(frames - done, c_uMaxFrames);
        std::unique_lock ports(m_portMutex, std::try_to_lock);
        if (!ports.owns_lock())
        {
            // Pieces already delivered stay; only the frames from "done" on are silenced.
            silence(out, done, frames);
            return;
        }
        int32_t k = 0;
        // Ready ports are packed without gaps. If inputs 0 and 2 are ready, their samples land in
        // buffers 0 and 1, and m_inIndex holds 0 and 2 to tell the procedure which ports these
        // are.
        for (int32_t p = 0; p < m_numInPorts; ++p)
            if (m_inPortState[p].load(std::memory_order_relaxed) == sc_uPortReady)
            {
                std::copy_n(in[p] + done, n, m_inBuffers[k]);
                m_inIndex[k++] = p;
            }
        int32_t j = 0;
        for (int32_t p = 0; p < m_numOutPorts; ++p)
            if (m_outPortState[p].load(std::memory_order_relaxed) == sc_uPortReady)
                m_outIndex[j++] = p;
        // The ready ports are now fixed in the index lists for this piece, so the lock is dropped
        // before the host's procedure runs and setPorts need not wait for it.
        ports.unlock();

        m_ioStream.numFrames = static_cast<int32_t>(n);
        m_ioStream.sampleRate = static_cast<int32_t>(m_uSampleRate);
        m_ioStream.in.numFrames = static_cast<int32_t>(n);
        m_ioStream.in.numChannels = k;
        m_ioStream.in.flags = 2;
        m_ioStream.in.hostTime = cycleUs;
        m_ioStream.out.numFrames = static_cast<int32_t>(n);
        m_ioStream.out.numChannels = j;
        // Moves the cycle's time on by the frames already done: the second piece at 44100 Hz
        // starts 8192 * 1000000 / 44100 = 185759 microseconds later. A rate of 0 is replaced by 1
        // to avoid dividing by zero.
        const uint64_t pieceUs =
            cycleUs + static_cast<uint64_t>(done) * 1000000u / (m_uSampleRate ? m_uSampleRate : 1);
        if (m_eventRing != nullptr)
        {
            m_eventRing->now.store(pieceUs, std::memory_order_release);
            m_ioStream.events = m_eventRing;
        }
        // Without a procedure nobody fills the output buffers, and they would repeat what an
        // earlier piece left there.
        if (m_audioProc != nullptr)
            m_audioProc(&m_ioStream, m_id, m_user1, m_user2);
        else
            for (int32_t i = 0; i < j; ++i)
                std::fill_n(m_outBuffers[i], n, 0.0f);
        m_ioStream.in.numChannels = 0;
        m_ioStream.in.numFrames = 0;
        m_ioStream.out.flags = 2;
        m_ioStream.out.hostTime = pieceUs;

        // All channels are cleared first, so that channels whose port is not ready stay silent;
        // the packed buffers are then copied to the channels named in m_outIndex.
        for (int32_t c = 0; c < m_numOutChannels; ++c)
            std::fill_n(out[c] + done, n, 0.0f);
        for (int32_t i = 0; i < j; ++i)
            if (m_outIndex[i] < m_numOutChannels)
                std::copy_n(m_outBuffers[i], n, out[m_outIndex[i]] + done);
        done += n;
    }
}

// Does no checking: the device must be acquired, as the arrays do not exist otherwise, and the
// port must be in range for its direction.
uint8_t VSAAudioDevice::state(bool output, int port) const
{
    return (output ? m_outPortState : m_inPortState)[port].load(std::memory_order_relaxed);
}

// Replaces only the bits in the mask. A state of 3 with bits = 2 and value = 0 becomes 1. The load
// and the store are separate steps, so writers must hold m_portMutex, as setPorts does.
void VSAAudioDevice::setState(bool output, int port, uint8_t bits, uint8_t value)
{
    auto& s = (output ? m_outPortState : m_inPortState)[port];
    s.store(static_cast<uint8_t>((s.load() & ~bits) | (value & bits)), std::memory_order_relaxed);
}

// Counts two buffers on top of the device's own latency: 100 frames from the device and a buffer
// of 512 give 1124.
unsigned int VSAAudioDevice::totalLatency(bool input) const
{
    return m_pDevice->getLatencyFrames(input) + 2u * static_cast<unsigned int>(m_bufferFrames);
}

// Fractions are cut off: 1124 frames at 44100 Hz are 25.5 ms and give 25.
long VSAAudioDevice::framesToMs(unsigned int frames) const
{
    return m_uSampleRate == 0 ? 0 : static_cast<long>(static_cast<float>(frames) / m_uSampleRate * 1000.0);
}

// Narrows the device's period range to what the layer offers: the lower end is kept within 32 to
// 8192 and the upper end is capped at 8192, the size of a port buffer.
void VSAAudioDevice::getFrameSizeRange(unsigned int& minFrames, unsigned int& maxFrames) const
{
    unsigned int lo = 0;
    unsigned int hi = 0;
    m_pDevice->getPeriodRange(lo, hi);
    minFrames = std::max(std::min(8192u, lo), 32u);
    maxFrames = std::min(8192u, hi);
}

// A port record is a 4-byte count followed by entries of 76 bytes, so two entries need 156 bytes.
// The count must equal the number of whole entries that fit, which keeps the loops over it inside
// the caller's buffer.
long VSAAudioDevice::portRecordFits(const void* value, long size) const
{
    if (value == nullptr || size <= 79)
        return kVSANotAcquired;
    int32_t count = 0;
    std::memcpy(&count, value, 4);
    if ((size == 80 && count != 1) || count != (size - 4) / 76)
        return kVSANotAcquired;
    return 0;
}

// Serves three properties, which differ only in "bits": "PortDescription" writes both flags of a
// port, while the other two write one each and leave the other alone.
long VSAAudioDevice::setPorts(void* value, long size, uint8_t bits)
{
    if (!m_acquired || portRecordFits(value, size) != 0)
        return kVSANotAcquired;
    int32_t count = 0;
    std::memcpy(&count, value, 4);
    // Held over the whole list, so a cycle sees either none or all of the changes; one that meets
    // the lock puts out silence instead.
    std::lock_guard lock(m_portMutex);
    for (int32_t k = 0; k < count; ++k)
    {
        VSAPortEntry e;
        std::memcpy(&e, static_cast<const char*>(value) + 4 + 76 * k, sizeof e);
        const bool output = e.direction != 0;
        // Entries for ports that do not exist are passed over without failing the call.
        if (e.index < 0 || e.index >= (output ? m_numOutPorts : m_numInPorts))
            continue;
        const uint8_t v = static_cast<uint8_t>((e.active ? sc_uPortActive : 0) | (e.enabled ? sc_uPortEnabled : 0));
        setState(output, e.index, bits, v);
    }
    return 0;
}

// The size picks the form. The exact size for all ports, 308 bytes for 2 inputs and 2 outputs,
// returns the full list with inputs first; any other size must be a valid port record, whose index
// and direction say which port is meant.
long VSAAudioDevice::getPortDescription(void* value, long* size)
{
    if (!m_acquired)
    {
        *size = 0;
        return kVSANotAcquired;
    }
    const int32_t n = m_numInPorts + m_numOutPorts;
    auto* bytes = static_cast<char*>(value);
    const auto fill = [&](VSAPortEntry& e, bool output, int32_t p, bool withName)
    {
        e.index = p;
        e.direction = output ? 1 : 0;
        e.active = (state(output, p) & sc_uPortActive) ? 1 : 0;
        e.enabled = (state(output, p) & sc_uPortEnabled) ? 1 : 0;
        if (withName)
        {
            e.latency = totalLatency(!output);
            // Names count from 1, so input port 0 ends in "In 1". A long device name is cut to fit
            // the field, terminator included.
            std::snprintf(e.name, sizeof e.name, output ? "%s Out %d" : "%s In %d", m_name.c_str(), p + 1);
        }
    };
    if (*size == 4 + 76L * n)
    {
        std::memcpy(bytes, &n, 4);
        int k = 0;
        for (int dir = 0; dir < 2; ++dir)
            for (int32_t p = 0; p < (dir ? m_numOutPorts : m_numInPorts); ++p, ++k)
            {
                VSAPortEntry e;
                fill(e, dir == 1, p, true);
                std::memcpy(bytes + 4 + 76 * k, &e, sizeof e);
            }
        return 0;
    }
    if (portRecordFits(value, *size) != 0)
        return kVSANotAcquired;
    int32_t count = 0;
    std::memcpy(&count, value, 4);
    for (int32_t k = 0; k < count; ++k)
    {
        VSAPortEntry e;
        std::memcpy(&e, bytes + 4 + 76 * k, sizeof e);
        const bool output = e.direction != 0;
        if (e.index < 0 || e.index >= (output ? m_numOutPorts : m_numInPorts))
            return kVSANotAcquired;
        fill(e, output, e.index, true);
        std::memcpy(bytes + 4 + 76 * k, &e, sizeof e);
        return 0;
    }
    return 0;
}

// The answer has a 12-byte header, then 16 bytes per ready port, then 16 bytes left at zero. Two
// ready ports make 60 bytes, with entries at 12 and 28.
long VSAAudioDevice::getStreamDescription(void* value, long* size)
{
    if (!m_acquired)
    {
        *size = 0;
        return kVSANotAcquired;
    }
    int32_t count = 0;
    for (int dir = 0; dir < 2; ++dir)
        for (int32_t p = 0; p < (dir ? m_numOutPorts : m_numInPorts); ++p)
            count += state(dir == 1, p) == sc_uPortReady ? 1 : 0;
    // The size depends on which ports are ready now, so a size asked for before a port change may
    // no longer fit; ask the info operation again after one.
    if (*size != 28 + 16L * count)
        return kVSANotAcquired;
    auto* bytes = static_cast<char*>(value);
    std::memset(bytes, 0, static_cast<size_t>(*size));
    const int32_t header[3] = {count, m_bufferFrames, static_cast<int32_t>(m_uSampleRate)};
    std::memcpy(bytes, header, sizeof header);
    int k = 0;
    for (int dir = 0; dir < 2; ++dir)
    {
        // Restarts for each direction and counts ready ports only, so it matches the packed buffer
        // order in ioCycle: ready inputs 0 and 2 get positions 0 and 1.
        int32_t position = 0;
        for (int32_t p = 0; p < (dir ? m_numOutPorts : m_numInPorts); ++p)
            if (state(dir == 1, p) == sc_uPortReady)
            {
                StreamEntry e{static_cast<uint8_t>(dir), {}, position++, p, 0};
                std::memcpy(bytes + 12 + 16 * k++, &e, sizeof e);
            }
    }
    return 0;
}

// The cycle reads m_uSampleRate and writes m_ioStream without a lock shared with the setters, so
// changes to them are made with I/O stopped. The change's own result is returned; m_primed tells
// whether I/O runs again.
template <typename F> long VSAAudioDevice::whileStopped(F change)
{
    const bool wasRunning = m_primed;
    if (wasRunning)
        doPrime(false);
    const long result = change();
    if (wasRunning)
        doPrime(true);
    return result;
}

long VSAAudioDevice::setSampleRate(void* value, long size)
{
    if (!m_acquired || size != 4)
        return kVSANotAcquired;
    int32_t rate = 0;
    std::memcpy(&rate, value, 4);
    // Setting the current rate returns at once and causes no gap in the audio.
    if (rate == static_cast<int32_t>(m_uSampleRate))
        return 0;
    // A rate the device does not run is refused: it keeps running its own, and says so.
    return whileStopped(
        [&]
        {
            if (rate <= 0 || !m_pDevice->setSampleRate(static_cast<unsigned int>(rate)))
                return static_cast<long>(kVSANotAcquired);
            // Read back from the device, so that times and latencies are worked out from the rate
            // it reports.
            m_uSampleRate = m_pDevice->getSampleRate();
            return 0L;
        });
}

// When the device does not take the size, m_bufferFrames keeps its value and the answer is still
// 0; reading "BufferSize" back shows the size in force.
long VSAAudioDevice::setBufferSize(void* value, long size)
{
    if (!m_acquired)
    {
        if (value != nullptr && size >= 4)
            std::memset(value, 0, 4);
        return kVSANotAcquired;
    }
    if (size != 4)
        return kVSANotAcquired;
    int32_t frames = 0;
    std::memcpy(&frames, value, 4);
    return whileStopped(
        [&]
        {
            if (frames > 0 && m_pDevice->setPeriodFrames(static_cast<unsigned int>(frames)))
                m_bufferFrames = frames;
            m_ioStream.numFrames = m_bufferFrames;
            return 0L;
        });
}

// Turns totalLatency around to find a buffer size. At 44100 Hz with a device latency of 100
// frames, 50 ms are 2205 frames; (2205 - 100) / 2 = 1052, and rounding down to a multiple of 32
// gives 1024.
long VSAAudioDevice::setLatency(void* value, long)
{
    if (!m_acquired || value == nullptr)
        return kVSANotAcquired;
    int32_t ms = 0;
    std::memcpy(&ms, value, 4);
    const double f = static_cast<float>(ms) * static_cast<double>(m_uSampleRate) * 0.001;
    // Clamped before the cast, since converting a double outside the int32_t range is undefined; a
    // negative time counts as 0.
    const auto frames = static_cast<int32_t>(std::clamp(f, 0.0, 2147483647.0));
    const auto deviceLatency = static_cast<int32_t>(m_pDevice->getLatencyFrames(false));
    // A wish below the device's own latency must become 0 here: a negative number would turn huge
    // in the unsigned comparison below and choose the largest buffer instead of the smallest.
    int32_t bufferSize = std::max(0, (frames - deviceLatency) / 2);
    unsigned int lo = 0;
    unsigned int hi = 0;
    getFrameSizeRange(lo, hi);
    auto chosen = std::max(std::min(static_cast<unsigned int>(bufferSize), hi), lo);
    chosen -= chosen % 32;
    // An unchanged size skips setBufferSize, which would stop and restart running I/O.
    if (static_cast<int32_t>(chosen) == m_bufferFrames || chosen == 0)
        return 0;
    bufferSize = static_cast<int32_t>(chosen);
    setBufferSize(&bufferSize, 4);
    return 0;
}

// Fills the tables that VSADevice looks names up in. It runs in the constructor, before any
// acquire, so the operations capture "this" and check m_acquired when they are called.
void VSAAudioDevice::registerProperties()
{
    // Builds an info operation whose size is fixed at registration; it suits only properties whose
    // size does not change with ports or rates.
    const auto acquiredInfo = [this](long size, long settable)
    {
        return [this, size, settable](long* s, long* w)
        {
            if (!m_acquired)
            {
                *s = 0;
                *w = 0;
                return static_cast<long>(kVSANotAcquired);
            }
            *s = size;
            *w = settable;
            return 0L;
        };
    };
    const auto portInfo = [this](long* s, long* w)
    {
        if (!m_acquired)
        {
            *s = 0;
            *w = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        *s = 4 + 76L * (m_numInPorts + m_numOutPorts);
        *w = 1;
        return 0L;
    };

    m_infoTable["DeviceName"] = [this](long* s, long* w)
    {
        *s = static_cast<long>(m_name.size()) + 1;
        *w = 0;
        return 0L;
    };
    m_getTable["DeviceName"] = [this](void* value, long* size)
    {
        if (*size <= 0)
        {
            *size = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        // Leaves room for the terminator and cuts the name to fit: a longer name in a 4-byte
        // buffer gives 3 characters, and *size becomes 3, without the terminator.
        const size_t n = std::min(m_name.size(), static_cast<size_t>(*size - 1));
        std::memcpy(value, m_name.data(), n);
        static_cast<char*>(value)[n] = '\0';
        *size = static_cast<long>(n);
        return 0L;
    };
    m_getTable["DeviceDescription"] = [this](void* value, long* size)
    {
        if (*size < 8)
            return static_cast<long>(kVSANotAcquired);
        const int32_t record[2] = {static_cast<int32_t>(m_kind), static_cast<int32_t>(interfaceType(m_pDevice->getInfo().kind))};
        std::memcpy(value, record, sizeof record);
        return 0L;
    };

    m_infoTable["PortDescription"] = portInfo;
    m_infoTable["EnableAudioPort"] = portInfo;
    m_infoTable["ActiveAudioPort"] = portInfo;
    m_getTable["PortDescription"] = [this](void* v, long* s) { return getPortDescription(v, s); };
    m_getTable["EnableAudioPort"] = [this](void* v, long* s) { return getPortDescription(v, s); };
    m_getTable["ActiveAudioPort"] = [this](void* v, long* s) { return getPortDescription(v, s); };
    m_setTable["PortDescription"] = [this](void* v, long s) { return setPorts(v, s, sc_uPortReady); };
    m_setTable["EnableAudioPort"] = [this](void* v, long s) { return setPorts(v, s, sc_uPortEnabled); };
    m_setTable["ActiveAudioPort"] = [this](void* v, long s) { return setPorts(v, s, sc_uPortActive); };

    // How many of the output ports reach the sound card (the first ones), for a first routing.
    m_infoTable["HardwareOutputs"] = acquiredInfo(4, 0);
    m_getTable["HardwareOutputs"] = [this](void* value, long* size)
    {
        if (!m_acquired)
            return static_cast<long>(kVSANotAcquired);
        // Limited to the channels that have a port, so a routing built on the answer names only
        // existing ports.
        const unsigned int count = std::min<unsigned int>(m_pDevice->getHardwareOutputChannels(),
                                                          static_cast<unsigned int>(m_numOutChannels));
        return put(value, size, static_cast<int32_t>(count));
    };

    m_infoTable["StreamDescription"] = [this](long* s, long* w)
    {
        if (!m_acquired)
        {
            *s = 0;
            *w = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        long count = 0;
        for (int dir = 0; dir < 2; ++dir)
            for (int32_t p = 0; p < (dir ? m_numOutPorts : m_numInPorts); ++p)
                count += state(dir == 1, p) == sc_uPortReady ? 1 : 0;
        *s = 28 + 16 * count;
        *w = 0;
        return 0L;
    };
    m_getTable["StreamDescription"] = [this](void* v, long* s) { return getStreamDescription(v, s); };

    m_infoTable["SampleRateList"] = [this](long* s, long* w)
    {
        if (!m_acquired)
        {
            *s = 0;
            *w = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        *s = 4 + 4 * static_cast<long>(m_pDevice->getSampleRates().size());
        return 0L;
    };
    m_getTable["SampleRateList"] = [this](void* value, long* size)
    {
        if (!m_acquired)
        {
            *size = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        const std::vector<unsigned int> rates = m_pDevice->getSampleRates();
        // Unlike put, this accepts a buffer larger than needed; the leading count tells the caller
        // how many rates follow.
        if (*size < 4 + 4 * static_cast<long>(rates.size()))
            return static_cast<long>(kVSANotAcquired);
        const auto n = static_cast<int32_t>(rates.size());
        std::memcpy(value, &n, 4);
        for (int32_t i = 0; i < n; ++i)
        {
            const auto r = static_cast<int32_t>(rates[i]);
            std::memcpy(static_cast<char*>(value) + 4 + 4 * i, &r, 4);
        }
        return 0L;
    };
    m_infoTable["SampleRate"] = [this](long* s, long* w)
    {
        if (!m_acquired)
        {
            *s = 0;
            *w = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        *s = 4;
        *w = m_pDevice->getSampleRates().size() >= 2 ? 1 : 0;
        return 0L;
    };
    m_getTable["SampleRate"] = [this](void* value, long* size)
    {
        if (!m_acquired)
        {
            *size = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        return put(value, size, static_cast<int32_t>(m_uSampleRate));
    };
    m_setTable["SampleRate"] = [this](void* v, long s) { return setSampleRate(v, s); };

    m_infoTable["BufferSize"] = acquiredInfo(4, 1);
    m_getTable["BufferSize"] = [this](void* value, long* size)
    {
        if (!m_acquired)
        {
            std::memset(value, 0, std::min<long>(*size, 4));
            *size = 0;
            return static_cast<long>(kVSANotAcquired);
        }
        return put(value, size, m_bufferFrames);
    };
    m_setTable["BufferSize"] = [this](void* v, long s) { return setBufferSize(v, s); };
    m_infoTable["BufferSizeList"] = acquiredInfo(12, 0);
    m_getTable["BufferSizeList"] = [this](void* value, long* size)
    {
        if (!m_acquired)
            return static_cast<long>(kVSANotAcquired);
        unsigned int lo = 0;
        unsigned int hi = 0;
        getFrameSizeRange(lo, hi);
        const int32_t record[3] = {2, static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
        return put(value, size, record);
    };

    m_infoTable["Latency"] = acquiredInfo(m_numInChannels != 0 ? 12 : 8, 1);
    m_getTable["Latency"] = [this](void* value, long* size)
    {
        if (!m_acquired)
            return static_cast<long>(kVSANotAcquired);
        // Twelve bytes ask for the range: buffers of 32 and 8192 frames at 44100 Hz give 0 and 185
        // ms. Four bytes ask for the present output latency, which is 0 for a device without
        // outputs.
        if (*size == 12)
        {
            unsigned int lo = 0;
            unsigned int hi = 0;
            getFrameSizeRange(lo, hi);
            const int32_t record[3] = {2, static_cast<int32_t>(framesToMs(lo)),
                                       static_cast<int32_t>(framesToMs(hi))};
            return put(value, size, record);
        }
        const int32_t ms = m_numOutChannels != 0 ? static_cast<int32_t>(framesToMs(totalLatency(false))) : 0;
        return put(value, size, ms);
    };
    m_setTable["Latency"] = [this](void* v, long s) { return setLatency(v, s); };
    // The lambdas outlive the loop, so they capture "input" by value.
    for (const bool input : {false, true})
    {
        m_infoTable[input ? "LatencyIn" : "LatencyOut"] = acquiredInfo(4, 0);
        m_getTable[input ? "LatencyIn" : "LatencyOut"] = [this, input](void* value, long* size)
        {
            if (!m_acquired)
                return static_cast<long>(kVSANotAcquired);
            return put(value, size, static_cast<int32_t>(totalLatency(input)));
        };
    }

    // Linux devices have no clock sources to choose from.
    m_infoTable["ClockList"] = acquiredInfo(136, 0);
    // Reading or setting a clock answers kVSAUnknownProperty whether or not the device is
    // acquired; only the info operations look at m_acquired.
    m_getTable["ClockList"] = [](void*, long*) { return static_cast<long>(kVSAUnknownProperty); };
    m_infoTable["Clock"] = acquiredInfo(0, 0);
    m_getTable["Clock"] = [](void*, long* size)
    {
        *size = 0;
        return static_cast<long>(kVSAUnknownProperty);
    };
    m_setTable["Clock"] = [](void*, long) { return static_cast<long>(kVSAUnknownProperty); };
}

} // namespace QV::AB
