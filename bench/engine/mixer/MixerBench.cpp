// Cost of the mixer per engine block, in percent of the block's period: four decks through
// the channel strips in each equaliser model, all five effect slots running, the outputs
// written into the routing pool and flushed to the six output pairs, as the deck set and the
// application's audio block will drive them. Every block runs inside a real-time scope, which
// counts any allocation, lock wait or log write (reported as "faults"). Percentiles are given
// twice: wall clock (what the device sees, including time the thread was not running on a
// loaded machine) and the thread's own CPU time (the mixer's cost alone).
#include "bench/support/BenchSupport.h"
#include "engine/mixer/AudioMixer.h"
#include "engine/mixer/AudioPipes.h"
#include "foundation/RealTimeScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <time.h>

namespace
{

using engine::mixer::AudioMixer;
using engine::mixer::AudioPipes;

void mixerBlock(benchmark::State& state)
{
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const int model = static_cast<int>(state.range(1));
    // The engine block the engine chooses for the rate.
    const uint32_t frames = rate >= 88200 ? (rate == 88200 ? 256 : 279) : (rate == 48000 ? 139 : 128);

    AudioPipes pipes(rate, frames, 128);
    uint32_t layers[6];
    for (uint32_t k = 0; k < 6; ++k)
        layers[k] = pipes.allocLayer(1u << k);
    auto mixer = std::make_unique<AudioMixer>();
    mixer->init(static_cast<float>(rate));
    mixer->m_nEQModel = model;
    mixer->setActiveDecks(4);
    mixer->enableFX(true);

    std::vector<float> in[16];
    AudioMixer::INPUT input;
    AudioMixer::OUTPUT output;
    for (int i = 0; i < 16; ++i)
    {
        in[i].resize(frames);
        for (uint32_t f = 0; f < frames; ++f)
            in[i][f] = 0.5f * std::sin(0.01f * (i + 1) * f);
        input.m_apBuffer[i] = in[i].data();
    }
    AudioWave flush[12];
    for (auto& w : flush)
        w.create(frames, rate);

    const auto block = [&]
    {
        pipes.reset(false);
        static constexpr int bound[6][2] = {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {-1, -1}, {8, 9}};
        for (uint32_t k = 0; k < 6; ++k)
        {
            pipes.setActiveLayer(layers[k]);
            for (int side = 0; side < 2; ++side)
            {
                AudioWave& b = pipes.getBlock(pipes.alloc(0, 1), 0);
                b.m_uWeight = bound[k][side] < 0 ? 0 : 0x8000;
                b.m_cPan = side == 0 ? -128 : 127;
                if (bound[k][side] >= 0)
                    output.m_apBuffer[bound[k][side]] = b.getData();
            }
        }
        pipes.setActiveLayer(0);
        mixer->processAudio(&input, &output, static_cast<int>(frames));
        for (uint32_t k = 0; k < 6; ++k)
            pipes.flushStereo(1, flush[2 * k], flush[2 * k + 1], 1u << k);
        benchmark::DoNotOptimize(flush[0].getData()[0]);
    };

    // The first block takes the effect buffers; then every slot gets an effect, its knobs up
    // and switched on, and the 320 ms switch-over passes before the clock runs.
    block();
    for (int c = 0; c < 4; ++c)
    {
        mixer->setControl(AudioMixer::DeckVolume, c, 0.8f);
        mixer->setControl(AudioMixer::DeckGain, c, 0.5f);
        mixer->setControl(AudioMixer::EQLow, c, 0.3f);
        mixer->setControl(AudioMixer::EQHigh, c, 0.7f);
        mixer->setControl(AudioMixer::DeckCue, c, 0.5f);
    }
    const AudioMixer::eFXSelect deckEffects[4] = {AudioMixer::eFXDelay, AudioMixer::eFXFlanger,
                                                  AudioMixer::eFXVCF, AudioMixer::eFXStuttrix};
    mixer->selectMasterEffect(AudioMixer::eFXReverb);
    for (unsigned k = 0; k < 4; ++k)
        mixer->setMasterEffectParameter(k, 0.5f);
    mixer->setMasterEffectButton(3, 1.0f);
    for (unsigned c = 0; c < 4; ++c)
    {
        mixer->selectDeckEffect(c, deckEffects[c]);
        for (unsigned k = 0; k < 4; ++k)
            mixer->setDeckEffectParameter(c, k, 0.5f);
        mixer->setDeckEffectButton(c, 3, 1.0f);
    }
    for (int c : {AudioMixer::MasterLimiter, AudioMixer::MonitorLimiter, AudioMixer::BoothLimiter})
        mixer->setControl(c, 0, 1.0f);
    mixer->setControl(AudioMixer::MonitorMix, 0, 0.5f);
    mixer->setControl(AudioMixer::MonitorVolume, 0, 0.7f);
    for (uint32_t n = 0; n < rate / 2; n += frames)
        block();

    const auto threadSeconds = []
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    std::vector<double> times;
    std::vector<double> cpuTimes;
    times.reserve(state.max_iterations);
    cpuTimes.reserve(state.max_iterations);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        {
            QV::RealTimeScope scope;
            block();
        }
        cpuTimes.push_back(threadSeconds() - cpuStart);
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double>(end - start).count());
    }
    const uint32_t faults = QV::RealTimeScope::reportFaults();
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    const double period = static_cast<double>(frames) / rate;
    const auto percentile = [&](const std::vector<double>& t, double p)
    { return 100.0 * t[std::min(t.size() - 1, static_cast<size_t>(p * t.size()))] / period; };
    state.counters["p50_%"] = percentile(times, 0.5);
    state.counters["p99_%"] = percentile(times, 0.99);
    state.counters["p99.9_%"] = percentile(times, 0.999);
    state.counters["cpu_p50_%"] = percentile(cpuTimes, 0.5);
    state.counters["cpu_p99.9_%"] = percentile(cpuTimes, 0.999);
    state.counters["cpu_max_%"] = 100.0 * cpuTimes.back() / period;
    state.counters["faults"] = faults;
    state.counters["frames"] = frames;
}

} // namespace

// Rate x EQ model (1 Classic, 2 P600, 3 NUO4, 4 Xone:92); goal: p99.9 at most 25 %. For figures
// run with --benchmark_min_time=2 or more: the percentiles need thousands of blocks.
BENCHMARK(mixerBlock)
    ->ArgsProduct({{44100, 96000}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->Apply(benchsupport::smokeIterations<16>);
