#include "engine/deck/DeckRenderPool.h"

#include "foundation/RealTimeScope.h"
#include "platform/audio/RealTimeThread.h"

#include <algorithm>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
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

void futexWakeOne(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The cores the process may run on (a machine's cores limited by taskset or a container's set).
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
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
    return std::min(usableCores(), std::max(jobs, 1u)) - 1;
}

unsigned DeckRenderPool::start(unsigned workers, int priority)
{
    stop();
    m_stopping.store(false);
    m_priority = priority;
    try
    {
        for (unsigned w = 1; w <= std::min(workers, c_maxJobs - 1); ++w)
        {
            // Read here, not when the worker first runs: a block handed out before then is still
            // its to see.
            const uint32_t seen = m_wakers[w].word.load();
            m_threads.emplace_back([this, w, seen] { work(w, seen); });
        }
    }
    catch (const std::system_error&)
    {
        // Fewer workers render the same blocks; none leaves them all to the audio thread.
    }
    m_workers.store(getWorkers());
    return getWorkers();
}

void DeckRenderPool::stop()
{
    if (m_threads.empty())
        return;
    m_stopping.store(true);
    ++m_generation;
    for (unsigned w = 1; w <= m_threads.size(); ++w)
        wake(m_wakers[w], m_generation);
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    m_workers.store(0);
}

bool DeckRenderPool::claim(uint32_t generation, unsigned jobs, unsigned thread, unsigned& job)
{
    const uint64_t free = freeWord(generation);
    const auto take = [&](unsigned j)
    {
        std::atomic<uint64_t>& word = m_slots[j].word;
        uint64_t expected = free;
        if (word.load(std::memory_order_relaxed) != free ||
            !word.compare_exchange_strong(expected, free - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return false;
        job = j;
        return true;
    };
    // Jobs 1 to owned are the workers', one each; job 0 and those after them the audio thread's.
    const unsigned owned = std::min(m_workers.load(std::memory_order_relaxed), jobs - 1);
    if (thread == 0)
    {
        if (take(0))
            return true;
        for (unsigned j = owned + 1; j < jobs; ++j)
            if (take(j))
                return true;
        for (unsigned j = owned; j >= 1; --j)
            if (take(j))
                return true;
        return false;
    }
    if (thread < jobs && take(thread))
        return true;
    // Then a late worker's, and the audio thread's from the far end while it has two or more
    // left: its last one, taken while it is still on the one before, gains the block little and
    // leaves the audio thread spinning through it.
    for (unsigned j = 1; j <= owned; ++j)
        if (j != thread && take(j))
            return true;
    unsigned audioLeft = m_slots[0].word.load(std::memory_order_relaxed) == free ? 1 : 0;
    for (unsigned j = owned + 1; j < jobs; ++j)
        audioLeft += m_slots[j].word.load(std::memory_order_relaxed) == free ? 1 : 0;
    for (unsigned j = jobs - 1; j > owned && audioLeft >= 2; --j)
    {
        if (m_slots[j].word.load(std::memory_order_relaxed) != free)
            continue;
        if (take(j))
            return true;
        --audioLeft;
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
    m_spreading.store(spreading, std::memory_order_relaxed);
    if (spreading)
    {
        m_untimedBlocks = 0;
        weigh(spread(jobs, render, context), period, 1);
        return;
    }
    const bool timed = ++m_untimedBlocks >= c_timeEvery;
    const uint64_t t0 = timed ? threadNanos() : 0;
    for (unsigned j = 0; j < jobs; ++j)
        render(context, j);
    if (!timed)
        return;
    m_untimedBlocks = 0;
    weigh(1e-9 * static_cast<double>(threadNanos() - t0), period, c_timeEvery);
}

void DeckRenderPool::weigh(double seconds, double period, unsigned blocks)
{
    if (!(period > 0.0))
        return;
    // About a quarter of a second of blocks at 2.9 ms each: one slow block does not switch.
    const double weight = static_cast<double>(blocks) / 64.0;
    m_load += (seconds / period - m_load) * weight;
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
    m_floatMode = QV::DSP::DenormalGuard::floatMode();
    m_done.store(0, std::memory_order_relaxed);
    m_workerNanos.store(0, std::memory_order_relaxed);
    const uint32_t generation = ++m_generation;
    for (unsigned j = 0; j < spreadJobs; ++j)
        m_slots[j].word.store(freeWord(generation), std::memory_order_relaxed);
    m_block.store(uint64_t(generation) << 32 | spreadJobs, std::memory_order_release);
    // Only the workers that own a job: another would wake to find nothing to do.
    const unsigned woken = std::min(static_cast<unsigned>(m_threads.size()), spreadJobs - 1);
    for (unsigned w = 1; w <= woken; ++w)
        wake(m_wakers[w], generation);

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

void DeckRenderPool::wake(Waker& waker, uint32_t generation)
{
    // A worker that marked itself asleep after this store sees the new generation before it
    // sleeps; one marked before it is woken.
    waker.word.store(generation, std::memory_order_seq_cst);
    if (waker.asleep.load(std::memory_order_seq_cst))
        futexWakeOne(waker.word);
}

uint32_t DeckRenderPool::waitForBlock(Waker& waker, uint32_t seen)
{
    uint32_t now = waker.word.load(std::memory_order_acquire);
    while (now == seen)
    {
        waker.asleep.store(true, std::memory_order_seq_cst);
        if (waker.word.load(std::memory_order_seq_cst) == seen)
            futexWait(waker.word, seen);
        waker.asleep.store(false, std::memory_order_relaxed);
        now = waker.word.load(std::memory_order_acquire);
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
        seen = waitForBlock(m_wakers[index], seen);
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
        // Read after a claim, as the job is: the block's, not a later one's.
        if (QV::DSP::DenormalGuard::floatMode() != m_floatMode)
            QV::DSP::DenormalGuard::setFloatMode(m_floatMode);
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
