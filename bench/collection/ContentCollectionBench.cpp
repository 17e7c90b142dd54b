// A 100,000-track collection: adding tracks, finding a track by its file and the tracks of an
// artist, and clearing a playlist of 100 of its tracks (the registry is walked whole only by the
// first clear after new registrations). Per-operation times; figures are read by people, not asserted. The smoke run
// (DISQORA_BENCH_SMOKE) uses 10,000 tracks.
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

const int kTracks = benchsupport::smokeRun() ? 10000 : 100000;
constexpr int kArtists = 2000;

struct Library
{
    Library()
    {
        ContentEntry::initSinkCS();
        manager = new ContentCollectionManager(nullptr);
        collection = manager->createContentCollection(true);
        tracks.reserve(kTracks);
        for (int i = 0; i < kTracks; ++i)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            const std::string artist = "Artist " + std::to_string(i % kArtists);
            // The key a location gives, without touching the file system for 100,000 files.
            track->setPrimaryKey(ContentEntryPrimaryKey(
                eContentEntryTypeTrack,
                String(("root:music:" + artist + ":track " + std::to_string(i) + ".mp3").c_str())));
            track->setArtist(String(artist.c_str()));
            tracks.push_back(entry);
            collection->add(entry, false, false);
        }
        collection->getArtists(); // build the maps once
    }

    SmartPtr<ContentCollectionManager> manager;
    SmartPtr<ContentCollection> collection;
    std::vector<SmartPtr<ContentEntry>> tracks;
};

Library& library()
{
    static Library s_library;
    return s_library;
}

void BM_AddTrack(benchmark::State& state)
{
    Library& lib = library();
    SmartPtr<ContentCollection> target = lib.manager->createContentCollection(true);
    size_t next = 0;
    for (auto _ : state)
    {
        if (next == lib.tracks.size())
        {
            state.PauseTiming();
            target->clear();
            next = 0;
            state.ResumeTiming();
        }
        target->add(lib.tracks[next++], false, false);
    }
    target->clear();
    lib.manager->removeContentCollection(target);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddTrack)->Unit(benchmark::kMicrosecond);

void BM_ClearPlaylist(benchmark::State& state)
{
    Library& lib = library();
    SmartPtr<ContentCollection> playlist = lib.manager->createContentCollection(true);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < 100; ++i)
            playlist->add(lib.tracks[i * 97 % lib.tracks.size()], false, false);
        state.ResumeTiming();
        playlist->clear();
    }
    lib.manager->removeContentCollection(playlist);
}
BENCHMARK(BM_ClearPlaylist)->Unit(benchmark::kMicrosecond);

void BM_LookupByFile(benchmark::State& state)
{
    Library& lib = library();
    std::vector<ContentEntryPrimaryKey> keys;
    for (size_t i = 0; i < lib.tracks.size(); i += 97)
        keys.push_back(lib.tracks[i]->getPrimaryKey());
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lib.collection->contains(keys[next]));
        next = (next + 1) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByFile)->Unit(benchmark::kMicrosecond);

void BM_LookupByArtist(benchmark::State& state)
{
    Library& lib = library();
    std::vector<String> artists;
    for (int i = 0; i < kArtists; i += 7)
    {
        // Looked up in lower case: the maps ignore letter case.
        String artist(("artist " + std::to_string(i)).c_str());
        artists.push_back(artist);
    }
    size_t next = 0;
    for (auto _ : state)
    {
        lib.collection->lockHashSets();
        ContentCollection::HashMap& map = lib.collection->getArtists();
        auto found = map.find(artists[next]);
        benchmark::DoNotOptimize(found->second.size());
        lib.collection->unlockHashSets();
        next = (next + 1) % artists.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByArtist)->Unit(benchmark::kMicrosecond);

} // namespace
