// A file that does not answer, as one on a network folder that hangs or a disk that spins up: a
// named pipe with an audio file's name. A reader's open waits until the test opens the other end;
// release() lets it go on and find the pipe empty. Whether a thread of a process is waiting in such
// an open can be read from the process's threads.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport
{

class SlowFile
{
public:
    explicit SlowFile(std::filesystem::path path) : m_path(std::move(path))
    {
        m_made = mkfifo(m_path.c_str(), 0600) == 0;
    }
    // A reader still waiting is let go, so that no thread is left behind in its open.
    ~SlowFile() { release(); }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    bool made() const { return m_made; }
    const std::filesystem::path& path() const { return m_path; }

    // Opens and closes the writing end: a reader waiting in its open goes on and reads the end of
    // the file at once. Without a reader it does nothing.
    void release() const
    {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }

    // How many threads of the process wait in the open of a pipe for its writer (the kernel's
    // wait_for_partner); the process's own threads when pid is 0.
    static int threadsWaitingInOpen(pid_t pid = 0)
    {
        const std::filesystem::path tasks =
            std::filesystem::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "task";
        std::error_code error;
        int waiting = 0;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error))
        {
            std::ifstream in(task.path() / "wchan");
            std::string where;
            std::getline(in, where);
            waiting += where == "wait_for_partner" ? 1 : 0;
        }
        return waiting;
    }
    static bool someThreadWaitsInOpen(pid_t pid = 0) { return threadsWaitingInOpen(pid) > 0; }

private:
    std::filesystem::path m_path;
    bool m_made = false;
};

} // namespace testsupport
