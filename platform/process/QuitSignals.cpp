/*
 * Turns signals and request() into bytes on a pipe that a watcher thread polls, so s_onQuit runs
 * in an ordinary thread instead of inside a signal handler. install sets up the pipe and the
 * callback before the thread and the handlers that use them. uninstall restores the default
 * actions first, then stops and joins the watcher, and only then closes the pipe.
 */
#include "platform/process/QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace plat
{

namespace
{

int s_pipe[2] = {-1, -1};
std::thread s_watcher;
std::function<bool()> s_onQuit;
constexpr char kSignal = 's';
constexpr char kStop = 'x';

void onSignal(int)
{
    // The handler can interrupt code that is about to check errno after a failed call.
    const int saved = errno;
    const char byte = kSignal;
    // A full pipe already holds a pending request; nothing is lost by dropping this one.
    [[maybe_unused]] ssize_t n = write(s_pipe[1], &byte, 1);
    errno = saved;
}

void watch()
{
    bool pending = false;
    for (;;)
    {
        pollfd fd{s_pipe[0], POLLIN, 0};
        const int ready = poll(&fd, 1, pending ? 50 : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0)
        {
            char byte = 0;
            if (read(s_pipe[0], &byte, 1) == 1)
            {
                if (byte == kStop)
                    return;
                // A byte read while an earlier request is still being retried merges with it.
                pending = true;
            }
        }
        if (pending)
            pending = !s_onQuit();
    }
}

} // namespace

bool QuitSignals::install(std::function<bool()> onQuit)
{
    if (s_pipe[0] >= 0 || pipe2(s_pipe, O_CLOEXEC) != 0)
        return false;
    // Only the write end is non-blocking: a signal handler must not hang on a full pipe, while the
    // watcher reads only after poll reports something.
    fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    s_onQuit = std::move(onQuit);
    // The loop's own library would otherwise turn these signals into its quit event itself.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    s_watcher = std::thread(watch);
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

void QuitSignals::request()
{
    if (s_pipe[1] >= 0)
        onSignal(SIGTERM);
}

void QuitSignals::uninstall()
{
    if (s_pipe[0] < 0)
        return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    const char byte = kStop;
    while (write(s_pipe[1], &byte, 1) < 0 && errno == EINTR)
    {
    }
    s_watcher.join();
    close(s_pipe[0]);
    close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_onQuit = nullptr;
}

} // namespace plat
