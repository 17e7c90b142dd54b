/*
 * Watches a quit from a detached thread and ends the process when a stage overruns its time. The
 * phase goes from Idle through Asked and Storing to Stored, moved on by begin, storesBegun and
 * storesDone, while Over calls the watch off. Once the thread runs, each change is made under the
 * lock and then signalled, and the thread waits with a separate bound for each stage. The state is
 * shared, so the thread can outlive the object.
 */
#include "app/QuitWatchdog.h"

#include "foundation/Log.h"
#include "platform/window/DisplayLoss.h"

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

// The lock guards phase and armed. The end function and the three spans are set in the
// constructor, before a thread can exist, and are only read afterwards, so they need no lock.
struct QuitWatchdog::State
{
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
    bool armed = false;
    End end;
    std::chrono::milliseconds storesBegin;
    std::chrono::milliseconds endAfterStores;
    std::chrono::milliseconds storesEnd;
};

void QuitWatchdog::endProcess(const std::string& reason, int status)
{
    // A program whose display went ends with the status that tells so, stored or not.
    if (status == 0 && plat::DisplayLoss::happened())
        status = plat::DisplayLoss::kExitStatus;
    Log::log(status == 0 ? Log::eWarning : Log::eError, String(reason.c_str()));
    std::fprintf(stderr, "disqora: %s\n", reason.c_str());
    // _exit does not flush the stdio buffers, so all open output streams are written out here
    // first.
    std::fflush(nullptr);
    _exit(status);
}

QuitWatchdog::QuitWatchdog(End end, std::chrono::milliseconds storesBegin, std::chrono::milliseconds endAfterStores,
                           std::chrono::milliseconds storesEnd)
    : m_state(std::make_shared<State>())
{
    m_state->end = std::move(end);
    m_state->storesBegin = storesBegin;
    m_state->endAfterStores = endAfterStores;
    m_state->storesEnd = storesEnd;
}

QuitWatchdog::~QuitWatchdog()
{
    endWatch();
}

QuitWatchdog& QuitWatchdog::operator=(QuitWatchdog&& other) noexcept
{
    if (this != &other)
    {
        // A running watch thread holds its own reference to the old state. It must see Over before
        // the pointer is replaced, or it would still end the process.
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
        // Idle is left only once, so a later call, such as the one in storesBegun, returns here
        // and the first store function stays in use.
        if (!m_state->armed || m_state->phase != Phase::Idle)
            return;
        m_state->phase = Phase::Asked;
    }
    // Detached: the process that ends well does not wait for it; it holds the state it reads.
    std::thread(
        [state = m_state, store = std::move(store)]
        {
            const auto seconds = [](std::chrono::milliseconds span)
            { return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(span).count()); };
            // The shutdown's own stores never came or never ended: they are made here, and the
            // process ends.
            const auto storeAndEnd = [&](const std::string& why)
            {
                Log::log(Log::eError, String((why + ": the settings, mappings, collection and playlists are stored now.").c_str()));
                if (store)
                {
                    // On a thread of its own, left behind when it never ends.
                    auto finished = std::make_shared<std::promise<void>>();
                    // The future of a promise does not block when it is destroyed, so this thread
                    // can go on after the timeout; one from std::async would wait for the store to
                    // end.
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
                state->end("Disqora did not end: it stored what it could and ends now.", 1);
            };
            std::unique_lock lock(state->lock);
            // The phase is tested before waiting and after each wake, so a change made earlier is
            // not missed. False means that the full span passed with the phase still at Asked.
            if (!state->changed.wait_for(lock, state->storesBegin, [&] { return state->phase != Phase::Asked; }))
            {
                // Released before the long store, because storesBegun, storesDone and the
                // destructor take this lock and would be held up by it.
                lock.unlock();
                storeAndEnd("The quit did not reach its stores within " + seconds(state->storesBegin) + " seconds");
                return;
            }
            // This span starts when the stores begin, not at the quit: with the defaults, a quit
            // that needs 20 seconds to reach them still has 120 seconds for them.
            if (!state->changed.wait_for(lock, state->storesEnd,
                                         [&] { return state->phase == Phase::Stored || state->phase == Phase::Over; }))
            {
                lock.unlock();
                storeAndEnd("The quit's stores did not end within " + seconds(state->storesEnd) + " seconds");
                return;
            }
            if (state->phase == Phase::Over)
                return;
            if (state->changed.wait_for(lock, state->endAfterStores, [&] { return state->phase == Phase::Over; }))
                return;
            lock.unlock();
            state->end("Disqora did not end within " + seconds(state->endAfterStores) +
                           " seconds after storing everything: it ends now.",
                       0);
        })
        .detach();
}

void QuitWatchdog::storesBegun()
{
    // Starts the watch when begin was not called before, and otherwise changes nothing. Unarmed,
    // the phase stays Idle and the test below leaves it alone.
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
    // Only Storing advances to Stored, so that phase is passed through even when storesBegun was
    // not called.
    storesBegun();
    {
        std::lock_guard lock(m_state->lock);
        if (m_state->phase == Phase::Storing)
            m_state->phase = Phase::Stored;
    }
    m_state->changed.notify_all();
}

bool QuitWatchdog::endStored(const std::string& reason)
{
    {
        std::lock_guard lock(m_state->lock);
        if (!m_state->armed)
            return false;
    }
    m_state->end(reason, 0);
    return true;
}

} // namespace app
