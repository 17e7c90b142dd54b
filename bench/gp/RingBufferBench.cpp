// Byte throughput of the ring buffer handed between a producer and a consumer thread.
#include "gp/src/CriticalSection.h"
#include "gp/src/RingBuffer.h"
#include "gp/src/Thread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace
{
constexpr uint32_t kBytesPerIteration = 65536;

std::unique_ptr<QV::GP::RingBuffer<unsigned char>> s_ring;
QV::GP::CriticalSection s_lock;

// Thread 0 writes, thread 1 reads; the ring changes hands under a lock.
void producerConsumer(benchmark::State& state)
{
    const auto chunk = static_cast<uint32_t>(state.range(0));
    if (state.thread_index() == 0)
    {
        s_ring = std::make_unique<QV::GP::RingBuffer<unsigned char>>(16384, 1);
        s_lock.init();
    }
    auto buffer = std::make_unique<unsigned char[]>(chunk);
    unsigned char* channels[] = {buffer.get()};
    const bool producer = state.thread_index() == 0;
    for (auto _ : state)
    {
        // Every iteration moves the same bytes through, in chunks, on both sides.
        uint32_t moved = 0;
        while (moved < kBytesPerIteration)
        {
            s_lock.enter();
            const uint32_t want = std::min(chunk, kBytesPerIteration - moved);
            const uint32_t count = producer ? s_ring->write(channels, want) : s_ring->read(channels, want);
            s_lock.leave();
            moved += count;
            if (count == 0)
                QV::GP::HThread::yieldCurrentThread();
        }
    }
    if (!producer)
        state.SetBytesProcessed(state.iterations() * kBytesPerIteration);
    if (state.thread_index() == 0)
    {
        s_lock.deInit();
        s_ring.reset();
    }
}
BENCHMARK(producerConsumer)->Threads(2)->Arg(64)->Arg(1024)->UseRealTime();
} // namespace
