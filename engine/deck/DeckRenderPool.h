// A few real-time worker threads, started at set-up, that render decks alongside the audio
// thread: the key-lock work of one deck does not depend on any other deck, so on a machine with
// cores to spare the block's wall time is that of its slowest deck rather than of all of them.
//
// The audio thread hands out a block's jobs through one atomic word and takes jobs itself; it
// waits, spinning, only for jobs a worker has already begun, so it never waits for a worker to
// wake. Workers spin a little after each block and then sleep on the same word's generation
// (a futex). Nothing in run allocates, locks or logs. With no workers
// (one core, or none asked for) run renders every job on the calling thread, as a single loop.
//
// Handing out costs: a wake-up, the workers' spinning and a worse tail when a block is light (at
// 44.1 kHz four decks under key lock take some 15 % of the period on one thread, and the pool
// made that block's p99.9 worse and its CPU half as much again). So by default the pool spreads
// a block only while the jobs' summed processor time, averaged over recent blocks, is a large
// share of the period (at 96 kHz the same decks take some 40 %): above c_spreadAbove it spreads, below
// c_spreadBelow it renders on the calling thread again, and the workers sleep.
#pragma once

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
    static constexpr double c_spreadAbove = 0.30;
    static constexpr double c_spreadBelow = 0.20;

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
    // most, and no more threads than cores.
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
    void work();
    // Takes the next job of the generation, false when there is none left.
    bool claim(uint32_t generation, unsigned& job);
    // Renders the block's jobs with the workers; answers the jobs' summed time in seconds.
    double spread(unsigned jobs, RenderJob render, void* context);
    // Weighs a block's summed job time into the load and decides how the next block runs.
    void weigh(double seconds, double period);

    std::vector<std::thread> m_threads;
    // The generation (high half), the block's job count and the next job to hand out (a quarter
    // each), in one word: a worker still claiming in a block that has ended must not read a later
    // block's count as its own.
    std::atomic<uint64_t> m_next{0};
    // The generation the workers sleep on; moves with every block, and to sc_uStop... at stop.
    std::atomic<uint32_t> m_generation{0};
    std::atomic<unsigned> m_done{0};
    // The workers' summed job processor time of the block, in nanoseconds.
    std::atomic<uint64_t> m_workerNanos{0};
    Spread m_spread = Spread::Auto;
    // Audio thread only: the jobs' time as a share of the period, averaged over recent blocks,
    // and whether that load calls for the workers.
    double m_load = 0.0;
    bool m_heavy = false;
    std::atomic<bool> m_spreading{false};
    std::atomic<bool> m_stopping{false};
    RenderJob m_render = nullptr;
    void* m_context = nullptr;
    int m_priority = 0;
};

} // namespace engine::deck
