// A private JACK server for one test (jackd -d dummy, a unique name) and JACK clients of the
// test that play into and record from the program's ports.
//
// JACK keeps its server registry (at most eight live servers, 256 shared segments for all of them)
// and every socket in /dev/shm, and names a client's notification socket after the client alone,
// not its server: test programs running side by side fill the registry and take over each other's
// sockets when their clients share a name ("Disqora", "probe"). Every program that starts servers
// therefore gives itself, its servers and its tools a /dev/shm of their own (usePrivateShm).
#pragma once

#include "platform/audio/JackDevice.h"
#include "tests/support/TestSupport.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jacktest
{

// A child process started from an argument vector; stopped with SIGTERM by its destructor.
class Process
{
public:
    Process() = default;
    Process(const std::vector<std::string>& argv, const std::string& output) { start(argv, output); }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool start(const std::vector<std::string>& argv, const std::string& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        return m_pid > 0;
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// Once per test program, before it makes any thread (a static initialiser): a mount namespace
// of its own with an empty tmpfs on /dev/shm, which the servers and tools it starts inherit.
// Without the privilege for a mount namespace an unprivileged user namespace is tried; when
// neither is allowed the shared /dev/shm stays, with a line on standard error.
inline bool usePrivateShm()
{
    if (unshare(CLONE_NEWNS) != 0)
    {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        {
            std::fprintf(stderr, "JACK tests: no namespace of their own; they share /dev/shm\n");
            return false;
        }
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
    {
        std::fprintf(stderr, "JACK tests: no /dev/shm of their own; they share the system's\n");
        return false;
    }
    return true;
}

inline std::string uniqueServerName()
{
    static int s_counter = 0;
    return "disqora-test-" + std::to_string(getpid()) + "-" + std::to_string(++s_counter);
}

// jackd -S -n <unique> -d dummy at rate and period; the process's default server while it lives.
class JackServer
{
public:
    JackServer(unsigned int rate, unsigned int period)
        : m_name(uniqueServerName()), m_rate(rate), m_period(period)
    {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    }
    ~JackServer() { stop(); }

    bool start()
    {
        // Synchronous mode: a cycle waits for the whole graph, so a slow (sanitizer) build delays
        // time instead of handing clients stale buffers.
        m_process.start({"jackd", "-S", "-t", "5000", "-n", m_name, "-d", "dummy", "-r",
                         std::to_string(m_rate), "-p", std::to_string(m_period)},
                        (m_dir.path() / "jackd.log").string());
        // A loaded machine can take seconds to bring a server up.
        for (int i = 0; i < 400; ++i)
        {
            if (plat::audio::isJackServerRunning(m_name))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop()
    {
        m_process.stop();
        // A server killed in the middle leaves its socket; the next start replaces it.
    }
    const std::string& name() const { return m_name; }
    std::string deviceName() const { return "JACK (" + m_name + ")"; }
    const testsupport::TempDir& dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    std::string m_name;
    unsigned int m_rate;
    unsigned int m_period;
    Process m_process;
};

// Waits until a port of that name exists on the current server (a tool started by the test).
inline bool waitForPort(const std::string& name, int seconds)
{
    jack_status_t status{};
    jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    bool found = false;
    for (int i = 0; i < seconds * 20 && !found; ++i)
    {
        found = jack_port_by_name(client, name.c_str()) != nullptr;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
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

} // namespace jacktest

#define SKIP_WITHOUT_JACKD()                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        if (!testsupport::haveTool("jackd"))                                                                 \
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the JACK tests cannot run";     \
    } while (false)
