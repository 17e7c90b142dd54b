/*
 * Keeps one set of busy paths for the process: the constructor waits until its path is absent and
 * enters it, the destructor removes it.
 */
#include "audiofiles/TagWriteLock.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>

namespace
{

std::mutex s_mutex;
std::condition_variable s_released;
std::set<std::string> s_busy;

std::string canonical(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A path that cannot be resolved is used as given.
    if (!resolved)
        return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

} // namespace

TagWriteLock::TagWriteLock(const std::string& path) : m_path(canonical(path))
{
    std::unique_lock<std::mutex> lock(s_mutex);
    s_released.wait(lock, [this] { return s_busy.count(m_path) == 0; });
    s_busy.insert(m_path);
}

TagWriteLock::~TagWriteLock()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_busy.erase(m_path);
    }
    // Waiters may want different paths, so all are woken and each checks its own.
    s_released.notify_all();
}
