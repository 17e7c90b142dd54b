#include "engine/deck/DeckRenderPool.h"

#include "foundation/RealTimeScope.h"
#include "platform/audio/RealTimeThread.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine::deck
{

namespace
{

// How often a worker looks for the next block before it sleeps: at 96 kHz / 279 frames a block
// comes every 2.9 ms, so a worker that has just finished sleeps, and one woken early spins
// through the short gap between wake-up and the hand-out.
constexpr int kWorkerSpins = 2000;

// The calling thread's processor time in nanoseconds: the jobs' load is their work, not the
// time the thread lost to others on a busy machine.
inline uint64_t threadNanos()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// The futex calls themselves, so that the wait is the kernel's and nothing else.
// A wait returns at once when the word no longer holds `seen`.
void futexWait(std::atomic<uint32_t>& word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

DeckRenderPool::~DeckRenderPool()
{
    stop();
}

unsigned DeckRenderPool::workersFor(unsigned jobs)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, std::max(jobs, 1u)) - 1;
}

unsigned DeckRenderPool::start(unsigned workers, int priority)
{
    stop();
    m_stopping.store(false);
    m_priority = priority;
    try
    {
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    catch (const std::system_error&)
    {
        // Fewer workers render the same blocks; none leaves them all to the audio thread.
    }
    return getWorkers();
}

void DeckRenderPool::stop()
{
    if (m_threads.empty())
        return;
    m_stopping.store(true);
    m_generation.fetch_add(1);
    futexWakeAll(m_generation);
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

bool DeckRenderPool::claim(uint32_t generation, unsigned& job)
{
    uint64_t word = m_next.load(std::memory_order_acquire);
    for (;;)
    {
        if (static_cast<uint32_t>(word >> 32) != generation)
            return false;
        const auto index = static_cast<uint32_t>(word & 0xFFFF);
        if (index >= static_cast<uint32_t>((word >> 16) & 0xFFFF))
            return false;
        if (m_next.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            job = index;
            return true;
        }
    }
}

void DeckRenderPool::run(unsigned jobs, RenderJob render, void* context, double period)
{
    if (m_threads.empty())
    {
        // No one to spread to, so no load to weigh: the jobs run without timing.
        for (unsigned j = 0; j < jobs; ++j)
            render(context, j);
        m_spreading.store(false, std::memory_order_relaxed);
        return;
    }
    const bool spreading = jobs >= 2 && (m_spread == Spread::Always || m_heavy);
    double seconds = 0.0;
    if (spreading)
        seconds = spread(jobs, render, context);
    else
    {
        const uint64_t t0 = threadNanos();
        for (unsigned j = 0; j < jobs; ++j)
            render(context, j);
        seconds = 1e-9 * static_cast<double>(threadNanos() - t0);
    }
    m_spreading.store(spreading, std::memory_order_relaxed);
    weigh(seconds, period);
}

void DeckRenderPool::weigh(double seconds, double period)
{
    if (!(period > 0.0))
        return;
    // About a quarter of a second of blocks at 2.9 ms each: one slow block does not switch.
    constexpr double c_weight = 1.0 / 64.0;
    m_load += (seconds / period - m_load) * c_weight;
    if (m_load > c_spreadAbove)
        m_heavy = true;
    else if (m_load < c_spreadBelow)
        m_heavy = false;
}

double DeckRenderPool::spread(unsigned jobs, RenderJob render, void* context)
{
    // Every job of the last block is done, so no worker reads these while they change.
    jobs = std::min(jobs, 0xFFFFu);
    m_render = render;
    m_context = context;
    m_done.store(0, std::memory_order_relaxed);
    m_workerNanos.store(0, std::memory_order_relaxed);
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    m_next.store(uint64_t(generation) << 32 | uint64_t(jobs) << 16, std::memory_order_release);
    m_generation.store(generation, std::memory_order_release);
    futexWakeAll(m_generation);

    unsigned job = 0;
    unsigned mine = 0;
    const uint64_t t0 = threadNanos();
    while (claim(generation, job))
    {
        render(context, job);
        ++mine;
    }
    const uint64_t own = threadNanos() - t0;
    // What is left is in the workers' hands and under way: its end is near.
    const unsigned theirs = jobs - mine;
    while (m_done.load(std::memory_order_acquire) != theirs)
        pause();
    return 1e-9 * static_cast<double>(own + m_workerNanos.load(std::memory_order_relaxed));
}

void DeckRenderPool::work()
{
    plat::audio::tryRealTimePriority(m_priority);
    uint32_t seen = m_generation.load(std::memory_order_acquire);
    for (;;)
    {
        // A worker that first runs after stop has seen its last generation already.
        if (m_stopping.load(std::memory_order_acquire))
            return;
        uint32_t now = seen;
        for (int spin = 0; spin < kWorkerSpins && now == seen; ++spin)
        {
            pause();
            now = m_generation.load(std::memory_order_acquire);
        }
        if (now == seen)
        {
            futexWait(m_generation, seen);
            now = m_generation.load(std::memory_order_acquire);
        }
        seen = now;
        if (m_stopping.load(std::memory_order_acquire))
            return;
        // A worker renders under the same guard as the audio thread.
        QV::RealTimeScope scope;
        unsigned job = 0;
        while (claim(now, job))
        {
            const uint64_t t0 = threadNanos();
            m_render(m_context, job);
            m_workerNanos.fetch_add(threadNanos() - t0, std::memory_order_relaxed);
            m_done.fetch_add(1, std::memory_order_acq_rel);
        }
    }
}

} // namespace engine::deck
