// The engine per block, in percent of the block period. The whole engine block runs the way the
// application's audio block runs it on the audio thread: the application's deck logic, the
// engine's control pass and the post pass, then five decks under key lock (the time-stretch
// layer) and the mixer with an EQ and one effect on each play deck, at 44.1 kHz / 128 frames and
// 96 kHz / 279 frames (goals, printed beside the figures: mean at most 10 % at 44.1 kHz and 15 %
// at 96 kHz, p99.9 at most 60 %; the three passes at most 3 %). Its first blocks are a warm-up
// that must neither allocate nor wait. After it the blocks come a period apart, as a device asks
// for them, so the workers wait between blocks as they do in the application.
// The passes benchmark times the three passes alone with a fader and a knob moving.
//
// The decks render on the deck set's worker threads beside the block's own thread as the cores
// allow, while the decks are a heavy load (the engineBlock... runs; spread_% is the share of
// blocks the workers took part in); engineBlock44kSpread spreads every block however light; the
// ...OneThread runs render every deck on the block's thread, as a one-core machine does. mean_%
// and p99.9_% are the block's wall time (what the device sees), cpu_ the block thread's own
// processor time in the block, and cpu_all_ that plus the other threads' processor time over the
// whole period (the workers' jobs and their waiting).
//
// The scenario rows are the situations a DJ's set moves between, as the side-by-side script
// (bench/peer) plays them in the program: the four decks loaded and none playing, two decks
// playing, and four decks under key lock at +6 % tempo at 44.1 kHz and at 96 kHz, no effect
// selected. Each prints the block thread's processor time and that of all threads as CPU seconds
// per minute of playing (60 is one core): thread_cpu_s/min and all_cpu_s/min.
#include "bench/engine/EngineBenchRig.h"
#include "bench/support/BlockTimes.h"
#include "foundation/RealTimeScope.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace
{

// The smoke run (DISQORA_BENCH_SMOKE) warms up over a tenth as many blocks.
const unsigned kBlockWarmUp = benchsupport::smokeRun() ? 20 : 200;

// Setting up the engine and loading its decks is most of a run under the sanitizers. The full run
// sets up a fresh engine for every benchmark, so none sees what another left behind; CTest's smoke
// run, which only shows that each one runs, sets up one engine per rate and lends it to all, each
// benchmark setting the render threads it asks for.
class RigFor
{
public:
    explicit RigFor(unsigned rate)
    {
        if (!benchsupport::smokeRun())
        {
            m_pOwn = std::make_unique<enginebench::Rig>(rate, 2);
            m_pRig = m_pOwn.get();
            return;
        }
        // The tracks outlive the engines that play them.
        enginebench::Tracks::get();
        static std::map<unsigned, std::pair<std::unique_ptr<enginebench::Rig>, unsigned>> s_shared;
        auto& [rig, workers] = s_shared[rate];
        if (!rig)
        {
            rig = std::make_unique<enginebench::Rig>(rate, 2);
            workers = rig->m_engine.getDeckSet().getRenderWorkers();
        }
        engine::deck::MixerDeck& set = rig->m_engine.getDeckSet();
        if (set.getRenderWorkers() != workers)
            set.setRenderWorkers(workers);
        set.setRenderSpread(engine::deck::DeckRenderPool::Spread::Auto);
        m_pRig = rig.get();
    }
    enginebench::Rig& operator*() const { return *m_pRig; }

private:
    std::unique_ptr<enginebench::Rig> m_pOwn;
    enginebench::Rig* m_pRig = nullptr;
};

// Four play decks and the preview deck playing at tempo 1.05 under key lock; the play decks with
// the effects 0 to 3 selected (their EQ is on by default).
void blockPlayUnderKeyLock(enginebench::Rig& rig)
{
    ControlManager& c = rig.m_engine.getControls();
    for (int d = 0; d < 4; ++d)
    {
        c.getControlByID(engine::DeckTimeStretchOn)->setValue(d, 1);
        c.getControlByID(engine::DeckTempo)->setValue(d, engine::DisqoraEngine::tempoFader(1.05, 0.35));
        c.getControlByID(engine::DeckPlayPause)->setValue(d, 1);
        c.getControlByID(engine::EffectSelect)->setValue(d, d % 6);
    }
    engine::deck::AudioDeckBase* preview =
        rig.m_engine.getDeckSet().getDeck(engine::deck::MixerDeck::c_iPreviewDeck);
    preview->enableTimeStretch(true);
    preview->setTimeStretchPSOLA(false, false);
    preview->setTimeStretchFactor(1.0f / 1.05f);
    preview->setPitch(1.05f);
    c.getControlByID(engine::AppPreviewDeckStartStop)->setValue(0, 1);
}

// The application's pass, the engine's control pass and the post pass, with a fader and a knob
// moving every block so that changes reach the mixer; nothing renders in between.
void passes(benchmark::State& state)
{
    const RigFor lent(44100);
    enginebench::Rig& rig = *lent;
    blockPlayUnderKeyLock(rig);
    const float ms = rig.m_engine.getPipes().getBlockDuration();
    Control* fader = rig.m_engine.getControls().getControlByID(engine::XFader);
    Control* knob = rig.m_engine.getControls().getControlByID(engine::EQLow);
    benchsupport::BlockTimes percent(ms / 1000.0);
    unsigned block = 0;
    for (auto _ : state)
    {
        fader->setValue(0, block % 256);
        knob->setValue(block % 4, (block * 7) % 256);
        const auto t0 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePre(ms);
        rig.m_engine.updateEngine(ms);
        rig.m_engine.updateEnginePost(ms);
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        percent.add(seconds);
        ++block;
    }
    percent.report(state);
}
BENCHMARK(passes)->UseManualTime()->Apply(benchsupport::smokeIterations<100>);

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

enum class Threads
{
    Pool,      // the deck set's pool, spreading by load
    Spread,    // the pool spreading every block
    OneThread, // every deck on the block's thread
};

enum class Scenario
{
    FiveDecksWithEffects, // the heavy load the goals of this file are for
    Idle,                 // four decks loaded, none playing
    TwoDecks,             // decks A and B playing at their own tempo
    FourDecksKeyLock,     // decks A to D under key lock at +6 %
};

// The play decks as the scenario has them; the preview deck stopped.
void playScenario(enginebench::Rig& rig, Scenario scenario)
{
    ControlManager& c = rig.m_engine.getControls();
    const int playing = scenario == Scenario::Idle ? 0 : scenario == Scenario::TwoDecks ? 2 : 4;
    const bool keyLock = scenario == Scenario::FourDecksKeyLock;
    for (int d = 0; d < 4; ++d)
    {
        c.getControlByID(engine::DeckTimeStretchOn)->setValue(d, keyLock ? 1 : 0);
        c.getControlByID(engine::DeckTempo)
            ->setValue(d, engine::DisqoraEngine::tempoFader(keyLock ? 1.06 : 1.0, 0.35));
        c.getControlByID(engine::DeckPlayPause)->setValue(d, d < playing ? 1 : 0);
    }
    c.getControlByID(engine::AppPreviewDeckStartStop)->setValue(0, 0);
}

int scenarioDecks(Scenario scenario)
{
    switch (scenario)
    {
    case Scenario::Idle:
        return 0;
    case Scenario::TwoDecks:
        return 2;
    case Scenario::FourDecksKeyLock:
        return 4;
    case Scenario::FiveDecksWithEffects:
        break;
    }
    return engine::deck::MixerDeck::c_iDecks;
}

void engineBlock(benchmark::State& state, unsigned rate, Threads threads = Threads::Pool,
                 Scenario scenario = Scenario::FiveDecksWithEffects)
{
    const RigFor lent(rate);
    enginebench::Rig& rig = *lent;
    if (!rig.allLoaded())
    {
        state.SkipWithError("the tracks did not load");
        return;
    }
    if (threads == Threads::OneThread)
        rig.m_engine.getDeckSet().setRenderWorkers(0);
    if (threads == Threads::Spread)
        rig.m_engine.getDeckSet().setRenderSpread(engine::deck::DeckRenderPool::Spread::Always);
    state.counters["workers"] = rig.m_engine.getDeckSet().getRenderWorkers();
    if (scenario == Scenario::FiveDecksWithEffects)
        blockPlayUnderKeyLock(rig);
    else
        playScenario(rig, scenario);
    const int decks = scenarioDecks(scenario);
    unsigned block = 0;
    // Warm-up: the key-lock engines and the effects set themselves up in their first blocks, as
    // on the audio thread: none of them may allocate, lock, log or open a file.
    {
        QV::RealTimeScope::FaultCatcher faults;
        for (; block < kBlockWarmUp; ++block)
        {
            rig.keepReading(block);
            QV::RealTimeScope scope;
            rig.renderBlock();
        }
        if (faults.getCount() != 0)
        {
            state.SkipWithError((std::to_string(faults.getCount()) + " calls in the warm-up blocks that may block, "
                                 "the first: " + faults.getFirstCall())
                                    .c_str());
            return;
        }
    }

    if (!rig.running(decks) || (decks < 4 && rig.m_engine.getDeckSet().getDeck(decks)->isRunning()))
    {
        state.SkipWithError("a deck stopped in the warm-up, or one plays that should not");
        return;
    }
    const double period = rig.period();
    benchsupport::BlockTimes wall(period), cpu(period), cpuAll(period), pre(period), control(period), post(period),
        passes(period);
    rig.m_engine.m_timePasses = true;
    QV::RealTimeScope::reportFaults();
    uint64_t spreadBlocks = 0, blocks = 0;
    const auto periodTime = std::chrono::nanoseconds(static_cast<int64_t>(period * 1e9));
    auto due = std::chrono::steady_clock::now();
    // The other threads' processor time is counted from one block's start to the next: the
    // workers' spinning before a block is part of what spreading costs.
    double lastAll = 0, lastOwn = 0, lastBlockCpu = 0;
    for (auto _ : state)
    {
        rig.keepReading(block++);
        // The next block comes when the device asks for it, a period after the last; one that
        // has run late does not make the following ones come early.
        due = std::max(due + periodTime, std::chrono::steady_clock::now() - periodTime);
        std::this_thread::sleep_until(due);
        const double cpu0 = benchsupport::threadSeconds();
        const double all0 = processSeconds();
        if (blocks != 0)
            cpuAll.add(lastBlockCpu + (all0 - lastAll) - (cpu0 - lastOwn));
        const auto t0 = std::chrono::steady_clock::now();
        {
            QV::RealTimeScope scope;
            rig.renderBlock();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpuSeconds = benchsupport::threadSeconds() - cpu0;
        lastAll = all0;
        lastOwn = cpu0;
        lastBlockCpu = cpuSeconds;
        spreadBlocks += rig.m_engine.getDeckSet().isRenderSpread() ? 1 : 0;
        ++blocks;
        state.SetIterationTime(seconds);
        wall.add(seconds);
        cpu.add(cpuSeconds);
        const enginebench::Engine& e = rig.m_engine;
        pre.add(e.m_preSeconds);
        control.add(e.m_controlSeconds);
        post.add(e.m_postSeconds);
        passes.add(e.m_preSeconds + e.m_controlSeconds + e.m_postSeconds);
    }
    wall.report(state);
    cpu.report(state, "cpu_");
    cpuAll.report(state, "cpu_all_", true);
    passes.report(state, "passes_");
    pre.report(state, "logic_", true);
    control.report(state, "control_", true);
    post.report(state, "post_", true);
    state.counters["faults"] = QV::RealTimeScope::reportFaults();
    state.counters["frames"] = rig.m_frames;
    state.counters["spread_%"] = blocks ? 100.0 * static_cast<double>(spreadBlocks) / static_cast<double>(blocks) : 0.0;
    if (scenario != Scenario::FiveDecksWithEffects)
    {
        state.counters["thread_cpu_s/min"] = cpu.mean() * 0.6;
        state.counters["all_cpu_s/min"] = cpuAll.mean() * 0.6;
        return;
    }
    state.counters["goal_mean_%"] = rate > 48000 ? 15 : 10;
    state.counters["goal_p99.9_%"] = 60;
}

// One minute of blocks at the rate (thirty in the smoke run): p99.9 then rests on some twenty
// blocks.
int64_t blockMinute(unsigned rate, unsigned frames)
{
    return benchsupport::smokeRun() ? 30 : int64_t(60) * rate / frames;
}

void engineBlock44k(benchmark::State& state)
{
    engineBlock(state, 44100);
}
void engineBlock96k(benchmark::State& state)
{
    engineBlock(state, 96000);
}
void engineBlock44kSpread(benchmark::State& state)
{
    engineBlock(state, 44100, Threads::Spread);
}
void engineBlock44kOneThread(benchmark::State& state)
{
    engineBlock(state, 44100, Threads::OneThread);
}
void engineBlock96kOneThread(benchmark::State& state)
{
    engineBlock(state, 96000, Threads::OneThread);
}
void scenarioIdle44k(benchmark::State& state)
{
    engineBlock(state, 44100, Threads::Pool, Scenario::Idle);
}
void scenarioTwoDecks44k(benchmark::State& state)
{
    engineBlock(state, 44100, Threads::Pool, Scenario::TwoDecks);
}
void scenarioFourDecksKeyLock44k(benchmark::State& state)
{
    engineBlock(state, 44100, Threads::Pool, Scenario::FourDecksKeyLock);
}
void scenarioFourDecksKeyLock96k(benchmark::State& state)
{
    engineBlock(state, 96000, Threads::Pool, Scenario::FourDecksKeyLock);
}
BENCHMARK(engineBlock44k)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(engineBlock96k)->UseManualTime()->Iterations(blockMinute(96000, 279));
BENCHMARK(engineBlock44kSpread)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(engineBlock44kOneThread)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(engineBlock96kOneThread)->UseManualTime()->Iterations(blockMinute(96000, 279));
BENCHMARK(scenarioIdle44k)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(scenarioTwoDecks44k)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(scenarioFourDecksKeyLock44k)->UseManualTime()->Iterations(blockMinute(44100, 128));
BENCHMARK(scenarioFourDecksKeyLock96k)->UseManualTime()->Iterations(blockMinute(96000, 279));

} // namespace
