// A change of one track reaching every list that holds it: the work of one timer tick after an
// edit in the track editor, with many playlists loaded.
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

SmartPtr<ContentEntryTrack> makeTrack(int i)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
    SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
    track->setFileName(QV::GP::FileName("Root:music:Track" + std::to_string(i) + ".mp3"));
    track->setPlayTime(180 + i % 100);
    return track;
}

// range(0) lists, each holding the shared track among 100 others (10 in the smoke run).
void changeReachesEveryList(benchmark::State& state)
{
    const int others = benchsupport::smokeRun() ? 10 : 100;
    ContentEntry::initSinkCS();
    SmartPtr<ContentCollectionManager> manager(new ContentCollectionManager(nullptr));
    SmartPtr<ContentEntryTrack> shared = makeTrack(-1);
    std::vector<SmartPtr<ContentList>> lists;
    SmartPtr<ContentCollection> none;
    for (int l = 0; l < state.range(0); ++l)
    {
        SmartPtr<ContentList> list = ContentList::create(nullptr, eContentListTypeList, manager, none);
        for (int i = 0; i < others; ++i)
            list->add(SmartPtr<ContentEntry>(makeTrack(l * others + i)), -1, false, false, true);
        list->add(SmartPtr<ContentEntry>(shared), others / 2, false, false, true);
        lists.push_back(list);
    }
    int playTime = 200;
    for (auto _ : state)
    {
        shared->setPlayTime(++playTime);
        manager->propagateCallbacks();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["total"] = static_cast<double>(lists.front()->getTotalPlayTime());
}
BENCHMARK(changeReachesEveryList)->Arg(10)->Arg(100);

} // namespace
