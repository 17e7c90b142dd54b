// Take-and-return throughput of the packet pools, on one thread and shared by two.
#include "gp/src/AtomicRegularAllocator.h"
#include "gp/src/RegularAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
// Each iteration takes eight blocks from a pool and then returns them all, so two threads hold at
// most 16 at once. The pools are globals because the threads of a run share them: thread 0 sets
// one up before the loop and tears it down afterwards.
constexpr int kBatch = 8;

QV::GP::Atomic::RegularAllocator s_atomicPool;
QV::GP::DA::RegularAllocator s_lockedPool;

void lockFreePool(benchmark::State& state)
{
    // The library holds all threads at the loop's start and end until each has arrived, so nobody
    // uses the pool before init() or after deInit().
    if (state.thread_index() == 0)
        s_atomicPool.init(32, 1024, 1024, 0);
    void* taken[kBatch];
    for (auto _ : state)
    {
        for (void*& element : taken)
            element = s_atomicPool.allocate();
        benchmark::DoNotOptimize(taken);
        for (void* element : taken)
            s_atomicPool.deallocate(element);
    }
    // Takes and returns both count: 8 * 2 = 16 items per iteration and thread.
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
    if (state.thread_index() == 0)
        s_atomicPool.deInit();
}
BENCHMARK(lockFreePool)->Threads(1)->Threads(2)->UseRealTime();

void lockedPool(benchmark::State& state)
{
    if (state.thread_index() == 0)
        s_lockedPool.init(32, 1024, 0, 0);
    void* taken[kBatch];
    for (auto _ : state)
    {
        for (void*& element : taken)
        {
            // The caller does the locking, once per call rather than once per batch, so the lock's
            // cost is part of every item.
            s_lockedPool.getLock().enter();
            element = s_lockedPool.allocate();
            s_lockedPool.getLock().leave();
        }
        benchmark::DoNotOptimize(taken);
        for (void* element : taken)
        {
            s_lockedPool.getLock().enter();
            s_lockedPool.deallocate(element);
            s_lockedPool.getLock().leave();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch * 2);
    if (state.thread_index() == 0)
        s_lockedPool.deInit();
}
// Wall-clock time is used because a thread asleep on the lock consumes no CPU time.
BENCHMARK(lockedPool)->Threads(1)->Threads(2)->UseRealTime();
} // namespace
