// What the audio thread pays per control write and per consumer poll.
#include "controls/Control.h"
#include "controls/ControlManager.h"

#include <benchmark/benchmark.h>

namespace
{

// One changing write plus the engine clearing its bit, as one engine block does per control.
void BM_SetValueAndClearDirty(benchmark::State& state)
{
    Control control(L"Deck Pitch Bend", 1, 4, Control::eKindCentred, 0, 256, 128);
    int value = 0;
    for (auto _ : state)
    {
        control.setValue(1, value);
        value ^= 1;
        benchmark::DoNotOptimize(control.testAndClearDirty(1, Control::eDirtyEngine));
    }
}
BENCHMARK(BM_SetValueAndClearDirty);

// A write of the value already stored: the common case for a steady fader.
void BM_SetUnchangedValue(benchmark::State& state)
{
    Control control(L"Master Volume", 6, 1, Control::eKindContinuous, 0, 255, 191);
    for (auto _ : state)
    {
        control.setValue(0, 191);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetUnchangedValue);

// Lookup by id and a dirty poll over 360 controls, as the per-block logic scans them.
void BM_PollAllControls(benchmark::State& state)
{
    ControlManager manager;
    for (unsigned id = 0; id < 360; ++id)
        manager.createControl(L"c", id * 20, 4, Control::eKindContinuous, 0, 255, 0);
    for (auto _ : state)
    {
        int dirty = 0;
        for (unsigned id = 0; id < 360; ++id)
            dirty += manager.getControlByID(id * 20)->testAndClearDirty(0, Control::eDirtyEngine) ? 1 : 0;
        benchmark::DoNotOptimize(dirty);
    }
    state.SetItemsProcessed(state.iterations() * 360);
}
BENCHMARK(BM_PollAllControls);

} // namespace
