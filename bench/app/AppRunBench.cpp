// The whole application as the program runs it, in a temporary home: start-up to a running tick
// and shutdown with a collection of 100,000 tracks, and the 30 ms tick with five decks loaded
// and 100,000 jobs queued (goal: p99 at most 3 % of the tick period). The smoke run uses 200
// tracks and jobs, and one start of the application for the three benchmarks.
#include "app/DisqoraAppMac.h"
#include "bench/app/BenchCollection.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/Scheduler.h"
#include "engine/deck/AudioDeckBase.h"
#include "gp/src/FileName.h"
#include "tests/support/AppSuiteEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The program's environment in a temporary folder, and a stored collection of
// benchCollectionTracks() tracks in the data folders a first start made.
class RunBenchEnvironment
{
public:
    RunBenchEnvironment()
    {
        m_dir = std::filesystem::temp_directory_path() / ("disqora-run-bench-" + std::to_string(::getpid()));
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        testsupport::openAppSuite(m_dir);

        m_track = m_dir / "tone.wav";
        benchsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", m_track.string(), "synth", "30",
                               "sine", "440", "vol", "0.5"});
        // A first start makes the folders; its shutdown stores the collection filled here.
        testsupport::AppRun<PreparingApp> app;
        if (!app.start())
            return;
        SmartPtr<ContentList> list = app->getCollectionList();
        const bool filled = list.get() != nullptr;
        for (int i = 0; list && i < benchCollectionTracks(); ++i)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(app.get(), eContentEntryTypeTrack);
            benchFillTrack(*static_cast<ContentEntryTrack*>(entry.get()), i, m_dir / "music");
            list->add(entry, -1, false, true, true);
        }
        if (list)
            list->setDirty(eContentListDirtyStateEdited);
        // The collection goes with the application that made it.
        list = nullptr;
        app.stop();
        m_ready = filled && app.shutdownReport().collection;
    }
    ~RunBenchEnvironment()
    {
        testsupport::closeAppSuite();
        std::filesystem::remove_all(m_dir);
    }

    bool m_ready = false;
    std::filesystem::path m_dir;
    std::filesystem::path m_track;
};

RunBenchEnvironment& runEnvironment()
{
    static RunBenchEnvironment s_environment;
    return s_environment;
}

// Starting the application is most of a run under the sanitizers. The full run starts it for
// every benchmark, so none sees what another left behind; CTest's smoke run, which only shows that
// each one runs, starts it once for all three: the start-up benchmark's run stays up, the tick is
// measured on it, and the shutdown benchmark stops it.
testsupport::AppRun<>& smokeApp()
{
    static testsupport::AppRun<> s_app;
    return s_app;
}

void startUpWithCollection(benchmark::State& state)
{
    if (!runEnvironment().m_ready)
        return state.SkipWithError("the collection could not be prepared");
    int entries = 0;
    for (auto _ : state)
    {
        testsupport::AppRun<> own;
        testsupport::AppRun<>& app = benchsupport::smokeRun() ? smokeApp() : own;
        const bool up = app.start();
        // The first tick runs once the start-up has returned.
        if (up)
            app->onTimerTick();
        state.PauseTiming();
        entries = app->getCollectionList() ? app->getCollectionList()->getEntryCount() : -1;
        if (!benchsupport::smokeRun())
            app.stop();
        state.ResumeTiming();
        if (!up)
            return state.SkipWithError("the start-up failed");
    }
    state.counters["entries"] = entries;
}

void shutdownWithCollection(benchmark::State& state)
{
    if (!runEnvironment().m_ready)
        return state.SkipWithError("the collection could not be prepared");
    for (auto _ : state)
    {
        state.PauseTiming();
        testsupport::AppRun<> own;
        const bool lent = benchsupport::smokeRun() && smokeApp();
        testsupport::AppRun<>& app = lent ? smokeApp() : own;
        if (!lent && !app.start())
            return state.SkipWithError("the start-up failed");
        // An edited collection: the shutdown stores it with a backup.
        app->getCollectionList()->setDirty(eContentListDirtyStateEdited);
        state.ResumeTiming();
        app.stop();
        state.PauseTiming();
        const bool stored = app.shutdownReport().collection;
        state.ResumeTiming();
        if (!stored)
            return state.SkipWithError("the shutdown did not store the collection");
    }
    state.counters["tracks"] = benchCollectionTracks();
}

// The tick's own work, in percent of its period, with the four play decks and the preview deck
// holding a track and the background jobs of every track waiting.
void tickFiveDecksLoaded(benchmark::State& state)
{
    RunBenchEnvironment& environment = runEnvironment();
    if (!environment.m_ready)
        return state.SkipWithError("the collection could not be prepared");
    testsupport::AppRun<> own;
    const bool lent = benchsupport::smokeRun() && smokeApp();
    testsupport::AppRun<>& run = lent ? smokeApp() : own;
    if (!lent && !run.start())
        return state.SkipWithError("the start-up failed");
    DisqoraStudioAppMac& app = *run;
    for (unsigned deck = 0; deck < 5; ++deck)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(environment.m_track.string())));
        // The fifth deck is the preview deck, which has a load of its own.
        if (deck < 4)
            app.processLoadDeck(deck, entry);
        else
            app.loadPreviewDeck(entry);
    }
    int loaded = 0;
    for (int wait = 0; wait < 500; ++wait)
    {
        loaded = 0;
        for (unsigned deck = 0; deck < 5; ++deck)
            loaded += app.getDeck(deck) && app.getDeck(deck)->isLoaded() ? 1 : 0;
        if (loaded == 5)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Scheduler* scheduler = app.getScheduler();
    scheduler->setDispatchEnabled(false);
    int jobs = 0;
    {
        SmartPtr<ContentList> list = app.getCollectionList();
        jobs = list ? std::min(list->getEntryCount(), benchCollectionTracks()) : 0;
        for (int i = 0; i < jobs; ++i)
            scheduler->addJob(list->getEntry(i), eJobTypeAnalyzing, -1, false);
    }

    std::vector<double> percent;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        app.onTimerTick();
        percent.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / 0.030 *
                          100.0);
    }
    scheduler->clear();
    // A lent run goes on to the shutdown benchmark.
    if (lent)
        scheduler->setDispatchEnabled(true);
    else
        run.stop();
    std::sort(percent.begin(), percent.end());
    if (!percent.empty())
    {
        state.counters["p50_percent"] = percent[percent.size() / 2];
        state.counters["p99_percent"] = percent[std::min(percent.size() - 1, percent.size() * 99 / 100)];
    }
    state.counters["decks_loaded"] = loaded;
    state.counters["jobs"] = jobs;
}

} // namespace

BENCHMARK(startUpWithCollection)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 3);

namespace
{

// The smoke run measures the tick before the shutdown, which stops the run they share.
const bool s_registered = []
{
    const auto shutdown = []
    {
        benchmark::RegisterBenchmark("shutdownWithCollection", shutdownWithCollection)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(benchsupport::smokeRun() ? 1 : 3);
    };
    if (!benchsupport::smokeRun())
        shutdown();
    benchmark::RegisterBenchmark("tickFiveDecksLoaded", tickFiveDecksLoaded)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(benchsupport::smokeRun() ? 10 : 2000);
    if (benchsupport::smokeRun())
        shutdown();
    return true;
}();

} // namespace
