// Building a collection's worth of tracks and changing their properties: the cost a collection
// load and a tag-reading pass pay per track, with one sink registered as in the application.
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntrySink.h"
#include "collection/ContentEntryTrack.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace
{

class CountingSink : public ContentEntrySink
{
public:
    CountingSink() { ContentEntry::addCallbackSink(this); }
    ~CountingSink() override { ContentEntry::removeCallbackSink(this); }
    void onEntryChanged(SmartPtr<ContentEntry>, EContentListDirtyState, EContentEntryProperties,
                        const Value&) override
    {
        m_nChanges.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> m_nChanges{0};
};

SmartPtr<ContentEntryTrack> makeTrack()
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

// The texts are made before the timing starts: formatting is not what is measured.
struct Texts
{
    explicit Texts(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            String text;
            text.format(L"Artist %d", i % 5000);
            m_artists.push_back(text);
            text.format(L"Title %d", i);
            m_titles.push_back(text);
        }
    }
    std::vector<String> m_artists;
    std::vector<String> m_titles;
    String m_house{L"House"};
    String m_techno{L"Techno"};
};

void fill(ContentEntryTrack& track, const Texts& texts, int i)
{
    track.setArtist(texts.m_artists[i]);
    track.setTitle(texts.m_titles[i]);
    track.setGenre(i % 2 ? texts.m_house : texts.m_techno);
    track.setBPM(120.0f + static_cast<float>(i % 40));
    track.setPlayTime(180 + i % 300);
    track.setKey("Am");
    track.setImportDate(1 + i % 28, 1 + i % 12, 2020);
}

// Creates the tracks and sets seven properties on each.
void createTracks(benchmark::State& state)
{
    ContentEntry::initSinkCS();
    CountingSink sink;
    const int count = static_cast<int>(state.range(0));
    const Texts texts(count);
    for (auto _ : state)
    {
        std::vector<SmartPtr<ContentEntryTrack>> tracks;
        tracks.reserve(count);
        for (int i = 0; i < count; ++i)
        {
            tracks.push_back(makeTrack());
            fill(*tracks.back(), texts, i);
        }
        benchmark::DoNotOptimize(tracks.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["changes"] = static_cast<double>(sink.m_nChanges.load());
}
// The smoke run (DISQORA_BENCH_SMOKE) makes a tenth: the sanitizers' allocator would take seconds.
const int kCollectionSize = benchsupport::smokeRun() ? 10000 : 100000;
BENCHMARK(createTracks)->Arg(kCollectionSize)->Unit(benchmark::kMillisecond);

// One property change on an existing track, told to the registered sink.
void changeProperty(benchmark::State& state)
{
    ContentEntry::initSinkCS();
    CountingSink sink;
    SmartPtr<ContentEntryTrack> track = makeTrack();
    float bpm = 100.0f;
    for (auto _ : state)
    {
        track->setBPM(bpm);
        bpm += 0.5f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(changeProperty);

} // namespace
