// Sorting a large list by a text column with ties (the artist, whose chain reads release date,
// album and track text) and by a stored number: what a click on a column header costs. 20,000
// tracks; 2,000 in the smoke run (DISQORA_BENCH_SMOKE). The goal (goal_ms) is the track list's
// 100 ms for 100,000 tracks, scaled to the tracks sorted here.
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

const int kTracks = benchsupport::smokeRun() ? 2000 : 20000;

void sortByColumn(benchmark::State& state)
{
    ContentEntry::initSinkCS();
    SmartPtr<ContentCollectionManager> manager(new ContentCollectionManager(nullptr));
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(nullptr, eContentListTypeList, manager, none);
    for (int i = 0; i < kTracks; ++i)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName("Root:music:Track" + std::to_string(i) + ".mp3"));
        track->setArtist(String(("Artist " + std::to_string(i % 300)).c_str()));
        track->setAlbum(String(("Album " + std::to_string(i % 40)).c_str()));
        track->setTrackNum(1 + i % 12);
        track->setBPM(static_cast<float>(90 + i % 60));
        list->add(entry, -1, false, false, true);
    }
    const auto column = static_cast<unsigned>(state.range(0));
    eListSortDirection direction = eListSortAscending;
    for (auto _ : state)
    {
        // Alternating directions so every run really reorders the items.
        list->sort(ContentListSortOrder{{column, direction}});
        direction = direction == eListSortAscending ? eListSortDescending : eListSortAscending;
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
    state.counters["goal_ms"] = 100.0 * kTracks / 100000;
}
BENCHMARK(sortByColumn)
    ->Arg(eContentListColumnArtist)
    ->Arg(eContentListColumnBPM)
    ->Unit(benchmark::kMillisecond);

} // namespace
