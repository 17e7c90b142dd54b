// JACK clients of a test that play into and record from the program's ports, beside the private
// server of tests/support/JackServer.h.
#pragma once

#include "tests/support/JackServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace jacktest
{

// Waits until a port of that name exists on the current server (a tool or the program started by
// the test); seconds of the ordinary test build (testsupport::kSlowBuildFactor).
inline bool waitForPort(const std::string& name, int seconds)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * testsupport::kSlowBuildFactor);
    bool found = false;
    while (!(found = jack_port_by_name(client, name.c_str()) != nullptr) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jack_client_close(client);
    return found;
}

// A client of the test: plays a ramp of absolute frame times (or silence) from "out" and records
// "in" with the absolute frame time of every sample. Buffers are sized before it activates.
class TestClient
{
public:
    explicit TestClient(const char* name, size_t capacity = 48000 * 4)
        : m_samples(capacity), m_times(capacity)
    {
        // A server busy with the other tests' servers can miss a client's first hello: try again.
        for (int attempt = 0; attempt < 5 && m_pClient == nullptr; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            jack_status_t status{};
            m_pClient = jack_client_open(name, JackNoStartServer, &status);
        }
        if (m_pClient == nullptr)
            return;
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_pClient, process, this);
        jack_activate(m_pClient);
    }
    ~TestClient()
    {
        if (m_pClient != nullptr)
        {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
    }
    bool ok() const { return m_pClient != nullptr; }
    bool connect(const std::string& from, const std::string& to)
    {
        return jack_connect(m_pClient, from.c_str(), to.c_str()) == 0;
    }
    // Connects once the server takes the connection, within the seconds of the ordinary test
    // build: a program that has just started may register its ports again while its audio set-up
    // settles, and a server busy with a loaded machine's other work can time a request out.
    bool connectWithin(const std::string& from, const std::string& to, int seconds)
    {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(seconds * testsupport::kSlowBuildFactor);
        for (;;)
        {
            const int result = jack_connect(m_pClient, from.c_str(), to.c_str());
            if (result == 0 || result == EEXIST)
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::string port(const char* p) const { return std::string(jack_get_client_name(m_pClient)) + ":" + p; }
    unsigned int rate() const { return jack_get_sample_rate(m_pClient); }

    void record(bool on) { m_bRecord.store(on); }
    void playRamp(bool on) { m_bRamp.store(on); }
    size_t recorded() const { return m_uCount.load(std::memory_order_acquire); }
    const std::vector<float>& samples() const { return m_samples; }
    const std::vector<uint32_t>& times() const { return m_times; }

    // Waits until at least n samples are recorded, or the time is up.
    bool waitFor(size_t n, int seconds)
    {
        for (int i = 0; i < seconds * 100 && recorded() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return recorded() >= n;
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<TestClient*>(arg);
        const jack_nframes_t start = jack_last_frame_time(self->m_pClient);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->m_pOut, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->m_pIn, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            out[i] = self->m_bRamp.load(std::memory_order_relaxed)
                         ? static_cast<float>((start + i) & 0x7FFFFF)
                         : 0.0f;
        if (self->m_bRecord.load(std::memory_order_relaxed))
        {
            size_t n = self->m_uCount.load(std::memory_order_relaxed);
            for (jack_nframes_t i = 0; i < frames && n < self->m_samples.size(); ++i, ++n)
            {
                self->m_samples[n] = in[i];
                self->m_times[n] = start + i;
            }
            self->m_uCount.store(n, std::memory_order_release);
        }
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pIn = nullptr;
    jack_port_t* m_pOut = nullptr;
    std::vector<float> m_samples;
    std::vector<uint32_t> m_times;
    std::atomic<size_t> m_uCount{0};
    std::atomic<bool> m_bRecord{false};
    std::atomic<bool> m_bRamp{false};
};

// A controller of the test on the JACK MIDI graph: one output port "out" that sends, in its next
// cycle, each short message handed to send (up to 64 waiting).
class MidiSender
{
public:
    explicit MidiSender(const char* name)
    {
        jack_status_t status{};
        m_pClient = jack_client_open(name, JackNoStartServer, &status);
        if (m_pClient == nullptr)
            return;
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_pClient, process, this);
        jack_activate(m_pClient);
    }
    ~MidiSender()
    {
        if (m_pClient != nullptr)
        {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
    }
    MidiSender(const MidiSender&) = delete;
    MidiSender& operator=(const MidiSender&) = delete;

    bool ok() const { return m_pClient != nullptr && m_pOut != nullptr; }
    std::string port() const { return std::string(jack_get_client_name(m_pClient)) + ":out"; }
    // False when the queue is full.
    bool send(uint8_t status, uint8_t data1, uint8_t data2)
    {
        const size_t write = m_uWrite.load(std::memory_order_relaxed);
        if (write - m_uRead.load(std::memory_order_acquire) == kQueue)
            return false;
        m_queue[write % kQueue] = {status, data1, data2};
        m_uWrite.store(write + 1, std::memory_order_release);
        return true;
    }

private:
    static constexpr size_t kQueue = 64;
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<MidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->m_pOut, frames);
        jack_midi_clear_buffer(buffer);
        size_t read = self->m_uRead.load(std::memory_order_relaxed);
        const size_t end = self->m_uWrite.load(std::memory_order_acquire);
        for (jack_nframes_t at = 0; read != end && at < frames; ++read, ++at)
            jack_midi_event_write(buffer, at, self->m_queue[read % kQueue].data(), 3);
        self->m_uRead.store(read, std::memory_order_release);
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pOut = nullptr;
    std::array<std::array<uint8_t, 3>, kQueue> m_queue{};
    std::atomic<size_t> m_uWrite{0};
    std::atomic<size_t> m_uRead{0};
};

// A device of the test on the JACK MIDI graph: one input port "in" that keeps, for every message it
// receives, its status byte and the absolute frame time it came in (up to the capacity).
class MidiRecorder
{
public:
    struct Message
    {
        uint8_t status = 0;
        uint32_t frame = 0;
    };
    explicit MidiRecorder(const char* name, size_t capacity = 16384) : m_messages(capacity)
    {
        jack_status_t status{};
        m_pClient = jack_client_open(name, JackNoStartServer, &status);
        if (m_pClient == nullptr)
            return;
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_pClient, process, this);
        jack_activate(m_pClient);
    }
    ~MidiRecorder()
    {
        if (m_pClient != nullptr)
        {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
    }
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;

    bool ok() const { return m_pClient != nullptr && m_pIn != nullptr; }
    std::string port() const { return std::string(jack_get_client_name(m_pClient)) + ":in"; }
    unsigned int rate() const { return jack_get_sample_rate(m_pClient); }
    // The messages received so far (the first count() entries are complete).
    size_t count() const { return m_uCount.load(std::memory_order_acquire); }
    const std::vector<Message>& messages() const { return m_messages; }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<MidiRecorder*>(arg);
        void* buffer = jack_port_get_buffer(self->m_pIn, frames);
        const jack_nframes_t start = jack_last_frame_time(self->m_pClient);
        size_t n = self->m_uCount.load(std::memory_order_relaxed);
        const uint32_t events = jack_midi_get_event_count(buffer);
        for (uint32_t i = 0; i < events && n < self->m_messages.size(); ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
                self->m_messages[n++] = {event.buffer[0], start + event.time};
        }
        self->m_uCount.store(n, std::memory_order_release);
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pIn = nullptr;
    std::vector<Message> m_messages;
    std::atomic<size_t> m_uCount{0};
};

// Frequency from the zero crossings of the first n samples of a recording.
inline double frequencyOf(const std::vector<float>& x, size_t n, unsigned int rate)
{
    int crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = 1; i < n && i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    return crossings < 2 ? 0.0
                         : (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

} // namespace jacktest

#define SKIP_WITHOUT_JACKD()                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!testsupport::haveTool("jackd"))                                                                 \
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK tests cannot run";     \
    } while (false)
