// A few real-time worker threads, started at set-up, that render decks alongside the audio
// thread: the key-lock work of one deck does not depend on any other deck, so on a machine with
// cores to spare the block's wall time is that of its slowest deck rather than of all of them.
//
// The audio thread hands out a block's jobs through one atomic word and takes jobs itself; it
// waits, spinning, only for jobs a worker has already begun, so it never waits for a worker to
// wake. Workers spin a little after each block and then sleep on the same word's generation
// (a futex). Nothing in run allocates, locks or logs. With no workers
// (one core, or none asked for) run renders every job on the calling thread, as a single loop.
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

    // Audio thread: calls render(context, j) once for every j below jobs, on this thread and the
    // workers, and returns once every call has returned.
    void run(unsigned jobs, RenderJob render, void* context);

private:
    void work();
    // Takes the next job of the generation, false when there is none left.
    bool claim(uint32_t generation, unsigned& job);

    std::vector<std::thread> m_threads;
    // The generation (high half), the block's job count and the next job to hand out (a quarter
    // each), in one word: a worker still claiming in a block that has ended must not read a later
    // block's count as its own.
    std::atomic<uint64_t> m_next{0};
    // The generation the workers sleep on; moves with every block, and to sc_uStop... at stop.
    std::atomic<uint32_t> m_generation{0};
    std::atomic<unsigned> m_done{0};
    std::atomic<bool> m_stopping{false};
    RenderJob m_render = nullptr;
    void* m_context = nullptr;
    int m_priority = 0;
};

} // namespace engine::deck
