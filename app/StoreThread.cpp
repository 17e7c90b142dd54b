/*
 * Runs one function on a dedicated thread after each wake or group of wakes. The due and stop
 * flags are shared under the mutex, and the condition variable signals their change.
 */
#include "app/StoreThread.h"

#include "foundation/Log.h"

#include <system_error>

namespace app
{

StoreThread::~StoreThread()
{
    stop();
}

bool StoreThread::start(std::function<void()> pass)
{
    // A second start keeps the running thread and its pass; the new function is dropped.
    if (m_thread.joinable())
        return true;
    m_pass = std::move(pass);
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
        m_due = false;
    }
    try
    {
        m_thread = std::thread(&StoreThread::run, this);
    }
    catch (const std::system_error& error)
    {
        Log::logf(Log::eError, String("The store thread cannot be started (%s): changes are stored at the quit only."),
                  error.what());
        return false;
    }
    return true;
}

void StoreThread::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_due = true;
    }
    m_woken.notify_one();
}

void StoreThread::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_woken.notify_one();
    m_thread.join();
}

void StoreThread::run()
{
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        m_woken.wait(lock, [this] { return m_due || m_stop; });
        // Stop is tested first, so a wake still pending gets no pass.
        if (m_stop)
            return;
        // Cleared before the pass, so that a wake during it brings another.
        m_due = false;
        lock.unlock();
        m_pass();
        lock.lock();
    }
}

} // namespace app
