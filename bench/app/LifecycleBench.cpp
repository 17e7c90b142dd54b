// The application's lifecycle with a large collection: the collection load of the start-up, the
// store of the shutdown (goal: at most the time xmllint --noout takes to read the same file), and
// the 30 ms tick with 100,000 queued background jobs (goal: p99 at most 3 % of the tick period).
// The smoke run (DISQORA_BENCH_SMOKE) uses 200 tracks.
#include "bench/app/BenchCollection.h"
#include "bench/support/BenchSupport.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/app/LifeTestApp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct LifeBenchFixture
{
    LifeBenchFixture()
    {
        tracks = benchsupport::smokeRun() ? 200 : 100000;
        folder = std::filesystem::temp_directory_path() / ("disqora-life-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        app.lifeStartCollection(folder);
        app.lifeLoadCollection();
        SmartPtr<ContentList> list = app.getCollectionList();
        for (int i = 0; list && i < tracks; ++i)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
            benchFillTrack(*static_cast<ContentEntryTrack*>(entry.get()), i, folder / "music");
            list->add(entry, -1, false, true, true);
        }
        if (list)
            list->setDirty(eContentListDirtyStateEdited);
        app.storeCollection();
    }
    ~LifeBenchFixture()
    {
        app.lifeStopCollection();
        std::filesystem::remove_all(folder);
    }

    int tracks = 0;
    std::filesystem::path folder;
    LifeTestApp app;
};

LifeBenchFixture& lifeFixture()
{
    static LifeBenchFixture s_fixture;
    return s_fixture;
}

void storeCollection(benchmark::State& state)
{
    LifeBenchFixture& f = lifeFixture();
    for (auto _ : state)
    {
        f.app.getCollectionList()->setDirty(eContentListDirtyStateUsage);
        if (!f.app.storeCollection())
            state.SkipWithError("the store failed");
    }
    state.counters["tracks"] = f.tracks;
}

// The same collection written the way the store did before it streamed: the whole document built
// as a tree, then written; for comparison with storeCollection.
void storeCollectionWholeTree(benchmark::State& state)
{
    LifeBenchFixture& f = lifeFixture();
    SmartPtr<ContentList> list = f.app.getCollectionList();
    QV::GP::FileName file = list->getFileName();
    QV::GP::FileName target(QV::GP::FileName::POSIX2HFSPath((f.folder / "collectionTree.qrb").string()));
    for (auto _ : state)
    {
        QV::XML::Document document;
        QV::XML::Node root;
        if (!document.create("QRB") || !document.getRoot(root) ||
            !f.app.getContentListManager()->serializeContentList(file, list, root, true, false, 0, 0) ||
            !document.write(target))
            state.SkipWithError("the tree could not be written");
    }
    state.counters["tracks"] = f.tracks;
}

void xmllintSameFile(benchmark::State& state)
{
    LifeBenchFixture& f = lifeFixture();
    const std::string path = (f.folder / "collection.qrb").string();
    for (auto _ : state)
        benchsupport::runTool({"xmllint", "--noout", path});
}

void loadCollection(benchmark::State& state)
{
    LifeBenchFixture& f = lifeFixture();
    int entries = 0;
    for (auto _ : state)
    {
        LifeTestApp app;
        app.lifeStartCollection(f.folder);
        app.lifeLoadCollection();
        entries = app.getCollectionList() ? app.getCollectionList()->getEntryCount() : -1;
        app.lifeStopCollection();
    }
    state.counters["entries"] = entries;
}

// The tick's own work with the collection loaded and 100,000 jobs waiting for the background
// thread; the figures are the tick's time in percent of its 30 ms period.
void tickWithQueuedJobs(benchmark::State& state)
{
    LifeBenchFixture& f = lifeFixture();
    Scheduler* scheduler = f.app.getScheduler();
    scheduler->setDispatchEnabled(false);
    SmartPtr<ContentList> list = f.app.getCollectionList();
    const int jobs = std::min(list->getEntryCount(), benchsupport::smokeRun() ? 200 : 100000);
    for (int i = 0; i < jobs; ++i)
        scheduler->addJob(list->getEntry(i), eJobTypeAnalyzing, -1, false);
    std::vector<double> percent;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        f.app.onTimerTick();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        percent.push_back(elapsed / 0.030 * 100.0);
    }
    scheduler->clear();
    std::sort(percent.begin(), percent.end());
    if (!percent.empty())
    {
        state.counters["p50_percent"] = percent[percent.size() / 2];
        state.counters["p99_percent"] = percent[std::min(percent.size() - 1, percent.size() * 99 / 100)];
    }
    state.counters["jobs"] = jobs;
}

} // namespace

BENCHMARK(loadCollection)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 3);
BENCHMARK(storeCollection)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 5);
BENCHMARK(storeCollectionWholeTree)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 5);
BENCHMARK(xmllintSameFile)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 5);
BENCHMARK(tickWithQueuedJobs)->Unit(benchmark::kMicrosecond)->Iterations(benchsupport::smokeRun() ? 10 : 2000);
