// Cost of decoding one second of stereo timecode input: the producer's whole per-sample
// path (gains, loop, slicers, signal detection) with the bit decoder locked on.
#include "analysis/PositionProducer.h"
#include "tests/analysis/TimecodeSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void decodeOneSecond(benchmark::State& state)
{
    const unsigned uRate = static_cast<unsigned>(state.range(0));
    constexpr int c_iBlock = 256;
    PositionProducer::staticInit();
    PositionProducer producer;
    producer.init(uRate);

    timecodesignal::Options options;
    options.fSampleRate = static_cast<float>(uRate);
    timecodesignal::Generator gen(500000, options);
    std::vector<float> left, right;
    gen.render(static_cast<int>(uRate), 1.0, left, right); // one second, played in a loop

    double dPosition = 0.0, dSpeed = 0.0;
    for (auto _ : state)
    {
        for (size_t i = 0; i + c_iBlock <= left.size(); i += c_iBlock)
        {
            float* apBuffers[2] = {left.data() + i, right.data() + i};
            producer.process(apBuffers, c_iBlock, dPosition, dSpeed);
        }
        benchmark::DoNotOptimize(dPosition);
    }
    state.counters["seconds_of_input"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
} // namespace

BENCHMARK(decodeOneSecond)->Arg(44100)->Arg(96000)->Unit(benchmark::kMillisecond);
