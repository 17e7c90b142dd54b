// A private JACK server (jackd -d dummy, a unique name) for one test or benchmark program, and the
// child processes it and the tools beside it run in. Needs neither the test framework nor the test
// support library, so the benchmarks start their servers with it too.
//
// JACK keeps its server registry (at most eight live servers, 256 shared segments for all of them)
// and every socket in /dev/shm, and names a client's notification socket after the client alone,
// not its server: test programs running side by side fill the registry and take over each other's
// sockets when their clients share a name ("Disqora", "probe"). Every program that starts servers
// therefore gives itself, its servers and its tools a /dev/shm of their own (usePrivateShm).
#pragma once

#include "platform/audio/JackDevice.h"
#include "tests/support/WaitFactor.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <system_error>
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
    // False once it has ended (it is then reaped).
    bool running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return true;
        m_pid = -1;
        return false;
    }
    // Sends the signal and goes on (SIGSTOP: a process that no longer answers; SIGCONT).
    void signal(int signal)
    {
        if (m_pid > 0)
            kill(m_pid, signal);
    }
    // Ends it with the signal (SIGTERM: as asked; SIGKILL: as when it crashes) and reaps it; a
    // stopped process is continued to receive it.
    void stop(int signal = SIGTERM)
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, signal);
        kill(m_pid, SIGCONT);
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

// A temporary folder for a server's log and the files of the tools a test runs beside it;
// removed with its contents.
class ServerDir
{
public:
    ServerDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/disqora-jack-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ServerDir()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    ServerDir(const ServerDir&) = delete;
    ServerDir& operator=(const ServerDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// jackd [-S] -n <unique> -d dummy at rate and period with a number of playback ports; the process's
// default server while it lives.
class JackServer
{
public:
    // live: the server runs as on stage (asynchronous, its own client timeout), so a client that
    // misses its period costs an xrun; otherwise it runs in synchronous mode for tests.
    // playback: the sound card's outputs (the dummy driver's physical playback ports; it has two
    // by default).
    JackServer(unsigned int rate, unsigned int period, bool live = false, unsigned int playback = 2)
        : m_name(uniqueServerName()), m_rate(rate), m_period(period), m_bLive(live), m_uPlayback(playback)
    {
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    }
    ~JackServer() { stop(); }

    bool start()
    {
        // For tests, synchronous mode with a long timeout: a cycle waits for the whole graph, so a
        // slow (sanitizer) build delays time instead of handing clients stale buffers.
        std::vector<std::string> argv{"jackd"};
        if (!m_bLive)
            argv.insert(argv.end(), {"-S", "-t", "5000"});
        argv.insert(argv.end(), {"-n", m_name, "-d", "dummy", "-r", std::to_string(m_rate), "-p",
                                 std::to_string(m_period), "-P", std::to_string(m_uPlayback)});
        if (!m_process.start(argv, (m_dir.path() / "jackd.log").string()))
            return false;
        // Ready once a client can join it and it lists its sound card's ports: its socket accepts
        // before its driver has started. The bound only guards against a hang (a loaded machine
        // can take many seconds to bring a server up); a server that ended fails at once.
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(120 * testsupport::kSlowBuildFactor);
        while (m_process.running())
        {
            if (plat::audio::isJackServerRunning(m_name) && listsPlaybackPorts())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void stop(int signal = SIGTERM)
    {
        m_process.stop(signal);
        // A server killed in the middle leaves its socket; the next start replaces it.
    }
    // SIGSTOP: the server still takes connections into its socket's queue and answers none.
    void signal(int signal) { m_process.signal(signal); }
    const std::string& name() const { return m_name; }
    std::string deviceName() const { return "JACK (" + m_name + ")"; }
    const ServerDir& dir() const { return m_dir; }

private:
    bool listsPlaybackPorts() const
    {
        jack_status_t status{};
        jack_client_t* client = jack_client_open(
            "ready-probe", jack_options_t(JackNoStartServer | JackServerName), &status, m_name.c_str());
        if (client == nullptr)
            return false;
        const char** ports = jack_get_ports(client, "^system:playback_", nullptr, JackPortIsInput);
        unsigned int count = 0;
        while (ports != nullptr && ports[count] != nullptr)
            ++count;
        jack_free(ports);
        jack_client_close(client);
        return count >= m_uPlayback;
    }

    ServerDir m_dir;
    std::string m_name;
    unsigned int m_rate;
    unsigned int m_period;
    bool m_bLive;
    unsigned int m_uPlayback;
    Process m_process;
};

} // namespace jacktest
