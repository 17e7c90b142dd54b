#include "app/QuitWatchdog.h"

#include "foundation/Log.h"

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace app
{

namespace
{

enum class Phase
{
    Idle,
    Asked,
    Storing,
    Stored,
    Over,
};

} // namespace

struct QuitWatchdog::State
{
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    bool armed = false;
    End end;
    std::chrono::milliseconds storesBegin;
    std::chrono::milliseconds endAfterStores;
};

void QuitWatchdog::endProcess(const std::string& reason)
{
    Log::log(Log::eError, String(reason.c_str()));
    std::fprintf(stderr, "disqora: %s\n", reason.c_str());
    std::fflush(nullptr);
    _exit(1);
}

QuitWatchdog::QuitWatchdog(End end, std::chrono::milliseconds storesBegin, std::chrono::milliseconds endAfterStores)
    : m_state(std::make_shared<State>())
{
    m_state->end = std::move(end);
    m_state->storesBegin = storesBegin;
    m_state->endAfterStores = endAfterStores;
}

QuitWatchdog::~QuitWatchdog()
{
    endWatch();
}

QuitWatchdog& QuitWatchdog::operator=(QuitWatchdog&& other) noexcept
{
    if (this != &other)
    {
        endWatch();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void QuitWatchdog::endWatch()
{
    // A watchdog moved from has no watch.
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->lock);
        m_state->phase = Phase::Over;
    }
    m_state->changed.notify_all();
}

void QuitWatchdog::arm()
{
    std::lock_guard lock(m_state->lock);
    m_state->armed = true;
}

void QuitWatchdog::begin(std::function<void()> store)
{
    {
        std::lock_guard lock(m_state->lock);
        if (!m_state->armed || m_state->phase != Phase::Idle)
            return;
        m_state->phase = Phase::Asked;
    }
    // Detached: the process that ends well does not wait for it; it holds the state it reads.
    std::thread(
        [state = m_state, store = std::move(store)]
        {
            std::unique_lock lock(state->lock);
            if (!state->changed.wait_for(lock, state->storesBegin, [&] { return state->phase != Phase::Asked; }))
            {
                lock.unlock();
                Log::logf(Log::eError, String("The quit did not reach its stores within %d seconds: the settings, "
                                              "mappings, collection and playlists are stored now."),
                          int(std::chrono::duration_cast<std::chrono::seconds>(state->storesBegin).count()));
                if (store)
                {
                    // On a thread of its own, left behind when it never ends.
                    auto finished = std::make_shared<std::promise<void>>();
                    std::future<void> done = finished->get_future();
                    std::thread(
                        [store, finished]
                        {
                            store();
                            finished->set_value();
                        })
                        .detach();
                    if (done.wait_for(kEmergencyStore) != std::future_status::ready)
                        Log::log(Log::eError, String("The store did not end either."));
                }
                state->end("Disqora did not end: it stored what it could and ends now.");
                return;
            }
            state->changed.wait(lock, [&] { return state->phase == Phase::Stored || state->phase == Phase::Over; });
            if (state->phase == Phase::Over)
                return;
            if (state->changed.wait_for(lock, state->endAfterStores, [&] { return state->phase == Phase::Over; }))
                return;
            lock.unlock();
            state->end("Disqora did not end within " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(state->endAfterStores).count()) +
                       " seconds after storing everything: it ends now.");
        })
        .detach();
}

void QuitWatchdog::storesBegun()
{
    begin({});
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->phase == Phase::Asked)
            m_state->phase = Phase::Storing;
    }
    m_state->changed.notify_all();
}

void QuitWatchdog::storesDone()
{
    storesBegun();
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->phase == Phase::Storing)
            m_state->phase = Phase::Stored;
    }
    m_state->changed.notify_all();
}

} // namespace app
