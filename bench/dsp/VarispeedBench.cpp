// Varispeed throughput: output frames per second by interpolation mode at a speed of 1.03.
#include "dsp/src/AudioWave.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Scales a 4096-sample sine into a 1024-sample wave, once for each interpolation mode 0, 1 and 2.
static void scaleFreq(benchmark::State& state)
{
    AudioWave src, dst;
    src.create(4096, 44100);
    for (uint32_t i = 0; i < src.getSize(); ++i)
        src[i] = static_cast<float>(std::sin(0.01 * i));
    dst.create(1024, 44100);
    AudioWave::ScaleFreqData data;
    data.m_iInterpolation = static_cast<int>(state.range(0));
    dst.setScaleFreqFactor(data, 44100, 1.03, true);
    for (auto _ : state)
    {
        AudioWave::Area area{0, 0, 1024};
        dst.scaleFreqX(area, src, data);
        // Rewinds so that every iteration reads the same stretch of source, about 1024 * 1.03 =
        // 1055 samples, instead of moving on towards its end.
        data.m_uPhase = 0;
        benchmark::DoNotOptimize(dst.getData());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(scaleFreq)->Arg(0)->Arg(1)->Arg(2);
