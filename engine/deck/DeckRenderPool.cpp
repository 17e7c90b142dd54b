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

constexpr uint64_t freeWord(uint32_t generation)
{
    return uint64_t(generation) << 1 | 1u;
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
    // Read here, not when a worker first runs: a block handed out before then is still its to see.
    const uint32_t seen = m_generation.load();
    try
    {
        for (unsigned i = 0; i < workers; ++i)
            m_threads.emplace_back([this, i, seen] { work(i + 1, seen); });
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

bool DeckRenderPool::claim(uint32_t generation, unsigned jobs, unsigned first, unsigned& job)
{
    const uint64_t free = freeWord(generation);
    for (unsigned i = 0; i < jobs; ++i)
    {
        const unsigned j = (first + i) % jobs;
        std::atomic<uint64_t>& word = m_slots[j].word;
        uint64_t expected = free;
        if (word.load(std::memory_order_relaxed) == free &&
            word.compare_exchange_strong(expected, free - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            job = j;
            return true;
        }
    }
    return false;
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
    const unsigned spreadJobs = std::min(jobs, c_maxJobs);
    // Every job of the last block is done, so no worker reads these while they change.
    m_render = render;
    m_context = context;
    m_done.store(0, std::memory_order_relaxed);
    m_workerNanos.store(0, std::memory_order_relaxed);
    const uint32_t generation = m_generation.load(std::memory_order_relaxed) + 1;
    for (unsigned j = 0; j < spreadJobs; ++j)
        m_slots[j].word.store(freeWord(generation), std::memory_order_relaxed);
    m_block.store(uint64_t(generation) << 32 | spreadJobs, std::memory_order_release);
    // A worker that counted itself a sleeper after this load sees the new generation before it
    // sleeps; one counted before it is woken.
    m_generation.store(generation, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0)
        futexWakeAll(m_generation);

    unsigned job = 0;
    unsigned mine = 0;
    const uint64_t t0 = threadNanos();
    while (claim(generation, spreadJobs, 0, job))
    {
        render(context, job);
        ++mine;
    }
    for (unsigned j = spreadJobs; j < jobs; ++j)
        render(context, j);
    const uint64_t own = threadNanos() - t0;
    // What is left is in the workers' hands and under way: its end is near.
    const unsigned theirs = spreadJobs - mine;
    while (m_done.load(std::memory_order_acquire) != theirs)
        pause();
    return 1e-9 * static_cast<double>(own + m_workerNanos.load(std::memory_order_relaxed));
}

uint32_t DeckRenderPool::waitForBlock(uint32_t seen)
{
    uint32_t now = m_generation.load(std::memory_order_acquire);
    while (now == seen)
    {
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (m_generation.load(std::memory_order_seq_cst) == seen)
            futexWait(m_generation, seen);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        now = m_generation.load(std::memory_order_acquire);
    }
    return now;
}

void DeckRenderPool::work(unsigned index, uint32_t seen)
{
    plat::audio::tryRealTimePriority(m_priority);
    for (;;)
    {
        // A worker that first runs after stop has seen its last generation already.
        if (m_stopping.load(std::memory_order_acquire))
            return;
        seen = waitForBlock(seen);
        if (m_stopping.load(std::memory_order_acquire))
            return;
        // The block may be later than the generation that woke this worker: its claims go by the
        // block's own word.
        const uint64_t block = m_block.load(std::memory_order_acquire);
        const auto generation = static_cast<uint32_t>(block >> 32);
        const auto jobs = static_cast<unsigned>(block & 0xFFFFFFFFu);
        // A worker renders under the same guard as the audio thread.
        QV::RealTimeScope scope;
        unsigned job = 0;
        if (!claim(generation, jobs, index, job))
            continue;
        const uint64_t t0 = threadNanos();
        for (;;)
        {
            m_render(m_context, job);
            // The block's time is counted before its last job is, so the audio thread reads it whole.
            const bool more = claim(generation, jobs, index, job);
            if (!more)
                m_workerNanos.fetch_add(threadNanos() - t0, std::memory_order_relaxed);
            m_done.fetch_add(1, std::memory_order_acq_rel);
            if (!more)
                break;
        }
    }
}

} // namespace engine::deck
