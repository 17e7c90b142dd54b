// Ring push and pop per element: one producer publish and one consumer release per item, on one
// thread, for plain values and for frames of one CD sector.
#include "dsp/src/FrameRingBuffer.h"
#include "dsp/src/TRingBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

static void ringPushPop(benchmark::State& state)
{
    TRingBuffer<double> ring(256, 0.0);
    double value = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < 128; ++i)
        {
            ring.getWriteSlot() = value;
            ring.publish();
            value += 1.0;
        }
        for (int i = 0; i < 128; ++i)
        {
            benchmark::DoNotOptimize(ring.getReadSlot());
            ring.release();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 128);
}
BENCHMARK(ringPushPop);

static void frameRingSetGet(benchmark::State& state)
{
    constexpr unsigned kSector = 2352;
    FrameRingBuffer ring;
    ring.init(kSector, 1024);
    std::vector<unsigned char> run(512 * kSector, 1);
    std::vector<unsigned char> frame(kSector);
    for (auto _ : state)
    {
        const int first = ring.addUpdateRight(512);
        ring.setFrames(first, run.data(), 512);
        ring.commitUpdate();
        for (int f = first; f < first + 512; ++f)
            ring.getFrame(f, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(frameRingSetGet);
