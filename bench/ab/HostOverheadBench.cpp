// Host overhead per device buffer: bus states, events, the client call and, with conversion, both
// converters. The client only fills its outputs, so the figure is the host's own.
#include "tests/ab/TestHost.h"

#include <benchmark/benchmark.h>

namespace
{
void hostPass(benchmark::State& state, unsigned int deviceRate)
{
    const auto frames = static_cast<unsigned int>(state.range(0));
    abtest::TestHost host(8, 12);
    abtest::TestClient* client = host.attachClient();
    client->m_rates = {44100, 48000, 88200, 96000};
    host.init();
    host.notifySampleRateChange(deviceRate);
    abtest::DeviceBuffers in(8, frames), out(12, frames);
    for (auto& s : in.samples)
        s.assign(frames, 0.1f);
    for (auto _ : state)
    {
        host.runCycle(in.data(), out.data(), frames);
        // The test client records every pass; keep that out of the figure's memory.
        client->m_inputFrames.clear();
        client->m_outputFrames.clear();
        benchmark::DoNotOptimize(out.samples[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_HostPassDirect(benchmark::State& state)
{
    hostPass(state, 44100);
}
void BM_HostPassConverted(benchmark::State& state)
{
    hostPass(state, 32000);
}
} // namespace

BENCHMARK(BM_HostPassDirect)->Arg(128)->Arg(512)->Arg(4096);
BENCHMARK(BM_HostPassConverted)->Arg(128)->Arg(512)->Arg(4096);
