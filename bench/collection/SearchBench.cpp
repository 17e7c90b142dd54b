// A search typed into the browser's search field, run over a 100,000-track collection: a bare
// word over every text field, one attribute, and a chain with a number. Per-search times; the
// goal is at most 10 ms a search, read by people, not asserted.
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitized test build only smoke-runs the program; its figures mean nothing anyway.
constexpr int kTracks = 5000;
#else
constexpr int kTracks = 100000;
#endif

const char* const kGenres[] = {"House", "Deep House", "Techno", "Drum & Bass", "Disco", "Hip Hop", "Trance"};

struct Library
{
    Library()
    {
        ContentEntry::initSinkCS();
        manager = new ContentCollectionManager(nullptr);
        collection = manager->createContentCollection(true);
        for (int i = 0; i < kTracks; ++i)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            const std::string artist = "Artist " + std::to_string(i % 2000);
            const std::string album = "Album " + std::to_string(i % 9000);
            track->setFileName(QV::GP::FileName("Music:Collection:" + artist + ":" + album + ":Track " +
                                                std::to_string(i) + ".mp3"));
            track->setArtist(String(artist.c_str()));
            track->setTitle(String(("Track number " + std::to_string(i)).c_str()));
            track->setAlbum(String(album.c_str()));
            track->setGenre(String(kGenres[i % 7]));
            track->setLabel(String(("Label " + std::to_string(i % 300)).c_str()));
            track->setComment(String("Ripped from vinyl, cleaned up"));
            track->setBPM(90.0f + static_cast<float>(i % 80));
            track->setBitRate(i % 3 == 0 ? 192 : 320);
            collection->add(entry, false, false);
        }
    }

    SmartPtr<ContentCollectionManager> manager;
    SmartPtr<ContentCollection> collection;
};

Library& library()
{
    static Library s_library;
    return s_library;
}

void runSearch(benchmark::State& state, const wchar_t* text)
{
    Library& lib = library();
    SearchExpression expression;
    if (!SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr))
    {
        state.SkipWithError("the search text was refused");
        return;
    }
    for (auto _ : state)
    {
        std::set<SmartPtr<ContentEntry>> found;
        benchmark::DoNotOptimize(lib.collection->search(expression, found));
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
}

// Matches nothing, so every field of every track is read.
void BM_SearchWordNoMatch(benchmark::State& state)
{
    runSearch(state, L"zebra");
}
BENCHMARK(BM_SearchWordNoMatch)->Unit(benchmark::kMillisecond);

void BM_SearchWord(benchmark::State& state)
{
    runSearch(state, L"deep");
}
BENCHMARK(BM_SearchWord)->Unit(benchmark::kMillisecond);

void BM_SearchArtist(benchmark::State& state)
{
    runSearch(state, L"$ARTIST=\"artist 12\"");
}
BENCHMARK(BM_SearchArtist)->Unit(benchmark::kMillisecond);

// One number per track: the cost of the walk itself.
void BM_SearchNumber(benchmark::State& state) { runSearch(state, L"$BPM>200"); }
BENCHMARK(BM_SearchNumber)->Unit(benchmark::kMillisecond);

void BM_SearchChain(benchmark::State& state)
{
    runSearch(state, L"house | techno & $BPM~128 $BITRATE>200");
}
BENCHMARK(BM_SearchChain)->Unit(benchmark::kMillisecond);

} // namespace
