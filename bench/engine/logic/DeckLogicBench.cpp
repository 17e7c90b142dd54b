// The application's per-block deck logic (its pre and post passes) with four decks playing and
// looping beat loops, and cue, jump and loop-move commands arriving, in percent of the block
// period at 44.1 kHz / 128 frames (goal at most 2 %), as mean, p99.9 and max. The engine's own
// control pass and rendering run between the measured passes, outside the timing; decks_playing
// is the mean number of play decks running in a block.
#include "bench/engine/EngineBenchRig.h"
#include "bench/support/BlockTimes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace
{

// Each play deck gets a cue point at the start, a position of its own, play and a beat loop.
void deckLogicStartLoops(enginebench::Rig& rig)
{
    engine::deck::MixerDeck& set = rig.m_engine.getDeckSet();
    ControlManager& c = rig.m_engine.getControls();
    for (int d = 0; d < 4; ++d)
    {
        engine::deck::AudioDeckBase::CuePoint marker;
        marker.m_type = 4;
        marker.m_pos = 0.0;
        set.getDeck(d)->addCuePoint(marker);
        set.getDeck(d)->setPlayPosition(1000.0 * (d + 1));
        c.getControlByID(engine::DeckPlayPause)->setValue(d, 1);
        c.getControlByID(engine::AppLoopSetIn)->setValue(d, 1);
    }
}

void deckLogicPasses(benchmark::State& state)
{
    enginebench::Rig rig(44100);
    deckLogicStartLoops(rig);
    engine::mixer::AudioPipes& pipes = rig.m_engine.getPipes();
    const float ms = pipes.getBlockDuration();
    ControlManager& c = rig.m_engine.getControls();
    benchsupport::BlockTimes percent(ms / 1000.0);
    unsigned block = 0;
    uint64_t playing = 0; // play decks running, summed over the blocks
    for (auto _ : state)
    {
        // Commands arrive now and then, as a controller would send them.
        const int d = static_cast<int>(block % 4);
        if (block % 64 == 0)
            c.getControlByID(engine::AppDeckJumpBeatsFine)->setValue(d, 64);
        if (block % 64 == 16)
            c.getControlByID(engine::AppLoopMoveForward)->setValue(d, 1);
        if (block % 64 == 32)
            c.getControlByID(engine::AppDeckCueNext)->setValue(d, 1);
        // A deck that a jump or a cue command took to the end of the track starts over.
        rig.keepReading(block);
        rig.keepPlaying(4);
        for (int p = 0; p < 4; ++p)
            playing += rig.m_engine.getDeckSet().getDeck(p)->isRunning() ? 1 : 0;

        const auto t0 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePre(ms);
        const auto t1 = std::chrono::steady_clock::now();
        rig.m_engine.updateEngine(ms);
        const auto t2 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePost(ms);
        const auto t3 = std::chrono::steady_clock::now();
        // The deck set renders the block, outside the timing.
        pipes.reset(false);
        rig.m_engine.getDeckSet().putAudio(pipes, 0, nullptr);
        rig.m_engine.m_frames += rig.m_frames;

        const double seconds =
            std::chrono::duration<double>(t1 - t0).count() + std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(seconds);
        percent.add(seconds);
        ++block;
    }
    percent.report(state);
    state.counters["decks_playing"] = block == 0 ? 0 : static_cast<double>(playing) / block;
}
BENCHMARK(deckLogicPasses)->UseManualTime()->Apply(benchsupport::smokeIterations<256>);

} // namespace
