// What the audio thread pays for a burst of controller messages: 32 messages against four
// pages of 200 MIDI accessors each, as a share of one engine block (128 frames at 44.1 kHz).
// Goal: at most 2 % of the block, with no allocation (the burst runs under the real-time guard,
// which aborts on one).
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using mapping::ControlAccessor;
using mapping::midi::ControlAccessorManagerMidi;
using mapping::midi::ControlAccessorMidi;

constexpr double kBlockSeconds = 128.0 / 44100.0;

void BM_ProcessMidiInBurst(benchmark::State& state)
{
    mapping::ControlAccessorManager::init();
    ControlManager controls;
    for (unsigned id = 0; id < 200; ++id)
        controls.createControl("Fader", 1000 + id, 4, Control::eKindContinuous, 0, 255, 0);
    auto midi = std::make_unique<ControlAccessorManagerMidi>();
    for (int page = 0; page < 4; ++page)
        for (int i = 0; i < 200; ++i)
        {
            // Half faders on control changes, half buttons on notes, over all channels.
            const bool fader = i % 2 == 0;
            midi->createAccessor(
                page, controls.getControlByID(1000 + static_cast<unsigned>(i)),
                fader ? ControlAccessor::eAccessDirect : ControlAccessor::eAccessToggle, i % 4,
                fader ? ControlAccessorMidi::eModeAbsolute : ControlAccessorMidi::eModeButton, i % 16,
                fader ? i % 128 : 256 + i % 128);
        }
    char burst[32][3];
    for (int m = 0; m < 32; ++m)
    {
        const bool note = m % 2 == 1;
        burst[m][0] = static_cast<char>((note ? 0x90 : 0xB0) | (m % 16));
        burst[m][1] = static_cast<char>((m * 2) % 128);
        burst[m][2] = static_cast<char>(m * 4 % 128);
    }
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            QV::RealTimeScope realTime;
            for (const auto& message : burst)
                benchmark::DoNotOptimize(midi->processMidiIn(message));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations() > 0)
        state.counters["block_percent"] =
            total / static_cast<double>(state.iterations()) / kBlockSeconds * 100.0;
    midi.reset();
    mapping::ControlAccessorManager::deInit();
}
BENCHMARK(BM_ProcessMidiInBurst)->UseManualTime();

} // namespace
