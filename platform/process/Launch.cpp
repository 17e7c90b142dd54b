/*
 * Spawns programs from an argument vector and blocks the calling thread until they end. runOpener
 * goes through run with the program name held in s_opener, while runCapture does its own spawn so
 * that the child's output goes into a pipe. A true result means the program was started and
 * reaped; whether it succeeded is told by exitStatus alone.
 */
#include "platform/process/Launch.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plat
{

namespace
{
std::string s_opener = "xdg-open";
} // namespace

bool Launch::run(const std::vector<std::string>& argv, int& exitStatus)
{
    exitStatus = -1;
    if (argv.empty())
        return false;
    std::vector<char*> args;
    // These pointers borrow argv's strings, so argv must stay unchanged until the spawn returns.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0)
    {
        std::fprintf(stderr, "launch: cannot start %s: %s\n", args[0], std::strerror(error));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool Launch::runCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus)
{
    exitStatus = -1;
    output.clear();
    if (argv.empty())
        return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not inherit close-on-exec, so standard output stays open in the
    // program while the pipe's original ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the reading starts, or read would never report end
    // of file.
    close(fds[1]);
    if (error != 0)
    {
        close(fds[0]);
        errno = error;
        return false;
    }
    char buffer[4096];
    // Output is drained before waitpid: a child blocked on a full pipe would never exit.
    for (;;)
    {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool Launch::runOpener(const std::string& text, int& exitStatus)
{
    // A text that starts with '-' would be read as an option by the opener; a URL or an absolute
    // path never does, so such a text is refused rather than passed.
    if (text.empty() || text[0] == '-')
        return false;
    return run({s_opener, text}, exitStatus);
}

void Launch::setOpener(const std::string& program)
{
    s_opener = program;
}

} // namespace plat
