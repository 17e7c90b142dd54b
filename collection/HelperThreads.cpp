#include "collection/HelperThreads.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{

class Helpers
{
public:
    // Never torn down: a helper may still be asleep in it while the program ends, and a pass may
    // come from a thread that outlives the statics.
    static Helpers& get()
    {
        static Helpers* const s_helpers = new Helpers;
        return *s_helpers;
    }

    bool share(helperthreads::detail::Pass& pass)
    {
        // One pass at a time; a second caller, or a pass started from inside a batch, runs alone.
        bool idle = false;
        if (!m_busy.compare_exchange_strong(idle, true, std::memory_order_acquire))
            return false;
        start();
        if (m_started == 0)
        {
            m_busy.store(false, std::memory_order_release);
            return false;
        }
        {
            std::lock_guard lock(m_lock);
            m_pass = &pass;
            ++m_round;
        }
        m_wake.notify_all();
        pass.take();
        {
            // Closed: a helper that wakes from now on finds no pass. Those that joined may still
            // be in a batch they took, which the caller needs; the others leave at once.
            std::unique_lock lock(m_lock);
            m_pass = nullptr;
            m_left.wait(lock, [this] { return m_inside == 0; });
        }
        m_busy.store(false, std::memory_order_release);
        return true;
    }

private:
    // Under m_busy, once: the helpers as many as the cores allow. m_round is only written under
    // m_busy, so it is read here without m_lock.
    void start()
    {
        if (m_tried)
            return;
        m_tried = true;
        const unsigned wanted = std::clamp(std::thread::hardware_concurrency(), 1u, helperthreads::sc_nMaxThreads) - 1;
        for (unsigned i = 0; i < wanted; ++i)
        {
            try
            {
                // From the pass about to be posted on: one that starts late must not pass it by.
                std::thread(&Helpers::run, this, m_round).detach();
                ++m_started;
            }
            catch (const std::system_error&)
            {
                // One the system refuses to start only leaves more batches to the others.
                break;
            }
        }
    }

    // seen: the last pass posted before this helper was started.
    void run(std::uint64_t seen)
    {
        std::unique_lock lock(m_lock);
        for (;;)
        {
            m_wake.wait(lock, [&] { return m_pass != nullptr && m_round != seen; });
            seen = m_round;
            helperthreads::detail::Pass* pass = m_pass;
            ++m_inside;
            lock.unlock();
            pass->take();
            lock.lock();
            if (--m_inside == 0)
                m_left.notify_one();
        }
    }

    std::atomic<bool> m_busy{false};
    // Under m_busy.
    bool m_tried = false;
    unsigned m_started = 0;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    // Under m_lock: the open pass, a count of the passes shared so far, and the helpers in one.
    helperthreads::detail::Pass* m_pass = nullptr;
    std::uint64_t m_round = 0;
    unsigned m_inside = 0;
};

} // namespace

bool helperthreads::detail::share(Pass& pass)
{
    return Helpers::get().share(pass);
}
