// The thread the running program stores on: the collection, the changed playlists and the changed
// settings, each a short while after its change. It is the stores' own, so that a store never
// queues behind the background work (an analysis, a file whose open never returns).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace app
{

class StoreThread
{
public:
    // pass runs on the thread each time it is woken; several wakes before a pass count as one.
    StoreThread() = default;
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Starts the thread when it does not run; false when no thread can be made.
    bool start(std::function<void()> pass);
    bool isRunning() const { return m_thread.joinable(); }
    // Any thread: a pass is due.
    void wake();
    // The pass under way ends (a store is never cut off), then the thread. Later calls do nothing.
    void stop();

private:
    void run();

    std::function<void()> m_pass;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_due = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace app
