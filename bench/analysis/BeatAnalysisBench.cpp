// Beat detection and BPM recognition speed: the "items" are seconds of audio, so
// items per second reads as seconds of audio analysed per CPU second.
#include "analysis/BPMRecog.h"
#include "analysis/BeatDetector.h"
#include "tests/analysis/DrumTrack.h"

#include <benchmark/benchmark.h>

static void beatDetector(benchmark::State& state)
{
    const drumtrack::Track track = drumtrack::make(128.0, 10.0);
    const int n = static_cast<int>(track.left.size());
    for (auto _ : state)
    {
        BeatDetector detector;
        for (int i = 0; i < n; i += 1024)
            detector.processAudio(static_cast<uint32_t>(i), track.left.data() + i, track.right.data() + i,
                                  std::min(1024, n - i));
        benchmark::DoNotOptimize(detector.m_fBestBPM);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10);
}
BENCHMARK(beatDetector)->Unit(benchmark::kMillisecond);

static void bpmRecognition(benchmark::State& state)
{
    // Five minutes of beats at 128 BPM with a little timing spread.
    std::vector<double> times;
    for (int i = 0; i < 640; ++i)
        times.push_back(i * 60000.0 / 128.0 + (i % 3) * 0.7);
    for (auto _ : state)
    {
        double dCoherence = 0.0;
        benchmark::DoNotOptimize(BPMRecog::recognizeBPM(times, 40.0, 250.0, dCoherence));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 300);
}
BENCHMARK(bpmRecognition)->Unit(benchmark::kMillisecond);
