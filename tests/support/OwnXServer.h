// An X server (Xvfb) of the test's own, at a display number it picks itself, which the test may end
// while a program still uses it. Header only, no Xlib.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport
{

class OwnXServer
{
public:
    explicit OwnXServer(const std::string& screen = "1280x800x24")
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number to descriptor 3 once it accepts connections.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string program = "Xvfb";
        std::string size = screen;
        // No reset when the last client goes: a program that closes its first connection and opens
        // the next (the key layout's look-up, then the windows) would meet a server in its reset.
        char* argv[] = {program.data(), const_cast<char*>("-displayfd"), const_cast<char*>("3"), const_cast<char*>("-noreset"),
                        const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                        const_cast<char*>("0"), size.data(), nullptr};
        m_bStarted = posix_spawnp(&m_pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        pollfd fd{ends[0], POLLIN, 0};
        char c = 0;
        // The bound only guards against a hang: a loaded machine may take many seconds to start
        // the server.
        while (m_bStarted && poll(&fd, 1, 120000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~OwnXServer() { end(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return m_display; }

    // Stops the server and lets it go on: while stopped it answers no client, as a window system
    // that hangs.
    void stop() const
    {
        if (m_bStarted)
            kill(m_pid, SIGSTOP);
    }
    void resume() const
    {
        if (m_bStarted)
            kill(m_pid, SIGCONT);
    }

    // Ends the server at once, as a session or a script that ends it does.
    void end()
    {
        if (!m_bStarted)
            return;
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        m_bStarted = false;
    }

private:
    pid_t m_pid = 0;
    bool m_bStarted = false;
    std::string m_display;
};

} // namespace testsupport
