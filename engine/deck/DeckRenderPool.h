// A few real-time worker threads, started at set-up, that render decks alongside the audio
// thread: the key-lock work of one deck does not depend on any other deck, so on a machine with
// cores to spare the block's wall time is that of its slowest deck rather than of all of them.
//
// The audio thread hands out a block's jobs through one atomic word and a word per job, and takes
// jobs itself; it waits, spinning, only for jobs a worker has already begun, so it never waits
// for a worker to wake. Nothing in run allocates, locks or logs. With no workers (one core, or
// none asked for) run renders every job on the calling thread, as a single loop.
//
// Each deck belongs to one thread: worker w renders job w, the audio thread job 0 and every job
// past the workers'. Each thread takes its own jobs first, then a late worker's (the audio thread
// from the last worker down); a worker takes one of the audio thread's only while the audio thread
// has two or more left. While every thread is on time a deck renders on the same thread block
// after block, and its key-lock engine's buffers stay in that core's cache.
//
// A worker renders in the float mode of the thread that handed out the block (the audio thread
// flushes denormals), so a deck computes the same samples, at the same speed, on any thread.
//
// Between blocks the workers sleep in the kernel, each on a word of its own, until the audio thread
// hands out a block: it wakes only the workers that own a job of the block, and calls the kernel
// only for one asleep. A worker starts some tens of microseconds after the hand-out, a few hundred
// on a busy machine, while the audio thread is on its own job; one still waking when the audio
// thread is done finds its job taken. Each worker is woken by the audio thread itself: workers
// that woke each other in a tree saved the audio thread a wake call or two, but a late first
// worker then held back the rest, and the slowest blocks grew. Every sleep and wake-up of a real-time worker costs the processor some 50-150
// microseconds on a virtual machine, so the pool has no more workers than the cores the process may
// run on, less one for the audio thread: a worker more than that only queues behind the others.
//
// When to spread: on an 8-core machine, with the audio thread and the workers at real-time
// priority, five decks under key lock take some 14 % of the period on one thread at 44.1 kHz /
// 128 frames and some 30-35 % at 96 kHz / 279 frames, most of it the key-lock engine's transforms;
// spread, the slowest thread's decks and the mixer. A deck without key lock, or stopped, costs about
// 1 % of the period, too little to pay for the wake-ups. So the pool spreads a block while the jobs'
// summed processor time, averaged over recent blocks, is above c_spreadAbove of the period, and
// renders on the calling thread again below c_spreadBelow.
#pragma once

#include "dsp/src/DenormalGuard.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace engine::deck
{

class DeckRenderPool
{
public:
    using RenderJob = void (*)(void* context, unsigned job);
    enum class Spread
    {
        Auto,   // by the jobs' recent load, as above
        Always, // every block with two jobs or more, while there are workers
    };
    static constexpr double c_spreadAbove = 0.06;
    static constexpr double c_spreadBelow = 0.04;
    // The most jobs a block spreads; more are rendered on the calling thread after them.
    static constexpr unsigned c_maxJobs = 16;

    DeckRenderPool() = default;
    ~DeckRenderPool();
    DeckRenderPool(const DeckRenderPool&) = delete;
    DeckRenderPool& operator=(const DeckRenderPool&) = delete;

    // Main thread, while no block renders: stops the workers there are and starts `workers` new
    // ones at the real-time priority when the process may use it. Answers how many started.
    unsigned start(unsigned workers, int priority);
    void stop();
    unsigned getWorkers() const { return static_cast<unsigned>(m_threads.size()); }

    // The workers a machine gives `jobs` jobs besides the calling thread: one thread per job at
    // most, and no more threads than the cores the process may run on.
    static unsigned workersFor(unsigned jobs);

    // Main thread, while no block renders.
    void setSpread(Spread spread) { m_spread = spread; }

    // Audio thread: calls render(context, j) once for every j below jobs, on this thread and,
    // when the block is spread, on the workers, and returns once every call has returned. period:
    // the block's duration in seconds, against which the jobs' load is weighed.
    void run(unsigned jobs, RenderJob render, void* context, double period);
    // Any thread: whether the last block was spread on the workers.
    bool isSpreading() const { return m_spreading.load(std::memory_order_relaxed); }

private:
    struct Waker;
    // Worker `index` (from 1), which has seen the blocks up to generation `seen`.
    void work(unsigned index, uint32_t seen);
    // Waits until the worker's word moves on from `seen` (or the pool stops); answers the new value.
    static uint32_t waitForBlock(Waker& waker, uint32_t seen);
    // Hands generation on to the worker and wakes it when it sleeps.
    static void wake(Waker& waker, uint32_t generation);
    // Takes a free job of the generation for `thread` (0: the audio thread), its own first; false
    // when there is none left.
    bool claim(uint32_t generation, unsigned jobs, unsigned thread, unsigned& job);
    // Renders the block's jobs with the workers; answers the jobs' summed time in seconds.
    double spread(unsigned jobs, RenderJob render, void* context);
    // Weighs a block's summed job time, standing for `blocks` blocks, into the load and decides
    // how the next block runs.
    void weigh(double seconds, double period, unsigned blocks);

    std::vector<std::thread> m_threads;
    // The block: its generation (high half) and job count (low half), in one word, so that a
    // worker reads both of the same block.
    std::atomic<uint64_t> m_block{0};
    // Per job: the generation it was handed out in, shifted up a bit, with the low bit set while
    // it is free. A worker still claiming in a block that has ended finds none of its own free,
    // and no job of a later block carries its generation.
    struct alignas(64) Slot
    {
        std::atomic<uint64_t> word{0};
    };
    std::array<Slot, c_maxJobs> m_slots{};
    // The generation of the last block handed out; moves with every spread block, and at stop.
    uint32_t m_generation = 0;
    // Per worker: the generation it waits on, and whether it sleeps on it or is about to, so that
    // the audio thread calls the kernel only then.
    struct alignas(64) Waker
    {
        std::atomic<uint32_t> word{0};
        std::atomic<bool> asleep{false};
    };
    std::array<Waker, c_maxJobs> m_wakers{};
    // The workers there are, read by the workers' claims.
    std::atomic<unsigned> m_workers{0};
    alignas(64) std::atomic<unsigned> m_done{0};
    // The workers' summed job processor time of the block, in nanoseconds.
    std::atomic<uint64_t> m_workerNanos{0};
    Spread m_spread = Spread::Auto;
    // Audio thread only: the jobs' time as a share of the period, averaged over recent blocks,
    // and whether that load calls for the workers.
    double m_load = 0.0;
    bool m_heavy = false;
    // Reading the thread's processor time is a system call at each end of a block: a block on
    // the calling thread is timed one in c_timeEvery (the light load changes slowly, and one
    // timed block weighs as much as those in between), a spread block always.
    static constexpr unsigned c_timeEvery = 4;
    unsigned m_untimedBlocks = 0;
    std::atomic<bool> m_spreading{false};
    std::atomic<bool> m_stopping{false};
    RenderJob m_render = nullptr;
    void* m_context = nullptr;
    // The float mode of the thread that handed out the block, which the workers take on.
    QV::DSP::DenormalGuard::FloatMode m_floatMode = 0;
    int m_priority = 0;
};

} // namespace engine::deck
