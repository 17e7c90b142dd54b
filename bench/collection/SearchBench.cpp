// A search typed into the browser's search field, run over a 100,000-track collection: a bare
// word over every text field, one attribute, and a chain with a number; over the collection list
// as the browser runs it (the matches' positions); and the first search after a title changed,
// which copies that track's texts again. Per-search times, the median and the worst repetition; the
// worst single search in wall time (worst_ms) and in CPU time of the searching thread (worst_cpu_ms):
// a search whose wall time stands far above the worst CPU time waited, on its helper threads or on
// the machine, rather than worked. The goal is at most 5 ms a search at worst, read by people, not
// asserted. Each search is followed by a short rest, as keys typed are: run under a real-time
// policy (chrt), a thread that never rests loses its core for about 50 ms each second to the
// kernel's real-time limit, and that, not the search, would be the worst search. The synthetic collection has short regular texts; the realistic one
// (BM_Realistic...) has names, titles, comments and paths of the lengths and letters of a real
// DJ's collection, some of them accented, where a word's first and last letters turn up far more
// often.
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{

// The smoke run under CTest (sanitizers on) uses 5,000 tracks, so it stays within a few seconds;
// its figures mean nothing anyway.
const int kTracks = benchsupport::smokeRun() ? 5000 : 100000;

// The worst single search of a run, in wall time and in CPU time of the thread that runs it.
class WorstKey
{
public:
    void start()
    {
        m_wall = std::chrono::steady_clock::now();
        m_cpu = threadCpuMs();
    }
    // Ends the search; its wall time in seconds.
    double stop()
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        m_worstWallMs = std::max(m_worstWallMs, wall * 1000.0);
        m_worstCpuMs = std::max(m_worstCpuMs, threadCpuMs() - m_cpu);
        return wall;
    }
    // Between two searches, outside the measured time.
    static void rest() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    void report(benchmark::State& state) const
    {
        state.counters["worst_ms"] = m_worstWallMs;
        state.counters["worst_cpu_ms"] = m_worstCpuMs;
        state.counters["goal_ms"] = 5;
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
    }

    std::chrono::steady_clock::time_point m_wall;
    double m_cpu = 0;
    double m_worstWallMs = 0;
    double m_worstCpuMs = 0;
};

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

// Texts made of syllables and common words, seeded, so that every run searches the same
// collection.
class RealisticText
{
public:
    std::string name()
    {
        static const char* const syllables[] = {"ma", "ri", "ko", "len", "sa", "tor", "vi", "an", "de",
                                                "ber", "lo", "nes", "ka", "mi", "ron", "el", "ta", "sch",
                                                "wa", "gu", "ste", "fan", "jo", "hel", "mon", "ra", "ul"};
        std::string word;
        const int count = 2 + pick(3);
        for (int i = 0; i < count; ++i)
            word += syllables[pick(std::size(syllables))];
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
        return word;
    }
    std::string accented()
    {
        static const char* const names[] = {"Bj\xc3\xb6rk", "Ren\xc3\xa9", "M\xc3\xbcller", "Pe\xc3\xb1" "a",
                                            "\xc3\x85sa", "Fran\xc3\xa7ois", "Dvo\xc5\x99\xc3\xa1k"};
        return names[pick(std::size(names))];
    }
    std::string words(int count)
    {
        static const char* const common[] = {
            "Love",  "Night", "Dance",    "Feel",   "Time",   "Heart",   "Fire",  "Dream",  "Light",
            "Deep",  "Soul",  "Music",    "Never",  "Again",  "Summer",  "Tonight", "Higher", "Stay",
            "the",   "of",    "in",       "on",     "and",    "Baby",    "Moving", "Star",  "Rain",
            "Gold",  "Body",  "Rhythm",   "Sunset", "Paradise", "Alone", "Forever", "Dub",  "Original",
            "Remix", "Edit",  "Extended", "Radio",  "Vocal",  "Instrumental", "Version", "Part", "II"};
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                text += ' ';
            text += pick(9) == 0 ? name() : common[pick(std::size(common))];
        }
        return text;
    }
    int pick(size_t n) { return static_cast<int>(next() % n); }

private:
    uint64_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return m_state >> 33;
    }
    uint64_t m_state = 0x2545F4914F6CDD1DULL;
};

const char* const kRealGenres[] = {"House",   "Deep House", "Tech House", "Techno",     "Drum & Bass",
                                   "Hip-Hop", "R&B",        "Pop",        "Rock",       "Reggae",
                                   "Disco",   "Funk",       "Soul",       "Electronica", "Trance"};

struct RealisticLibrary
{
    RealisticLibrary()
    {
        ContentEntry::initSinkCS();
        manager = new ContentCollectionManager(nullptr);
        collection = manager->createContentCollection(true);
        RealisticText text;
        std::vector<std::string> artists;
        for (int i = 0; i < kTracks / 8; ++i)
            artists.push_back(text.pick(12) == 0 ? text.accented() + " " + text.name()
                                                 : text.name() + (text.pick(3) == 0 ? " & " + text.name() : ""));
        for (int i = 0; i < kTracks; ++i)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            const std::string& artist = artists[static_cast<size_t>(text.pick(artists.size()))];
            const std::string album = text.words(1 + text.pick(4));
            const std::string title = text.words(1 + text.pick(5)) +
                                      (text.pick(3) == 0 ? " (" + text.words(2) + ")" : "");
            track->setFileName(QV::GP::FileName("Macintosh HD:Users:dj:Music:iTunes:iTunes Music:" + artist + ":" +
                                                album + ":" + std::to_string(1 + i % 14) + " " + title + ".mp3"));
            track->setArtist(String(artist.c_str()));
            track->setTitle(String(title.c_str()));
            track->setAlbum(String(album.c_str()));
            track->setGenre(String(kRealGenres[text.pick(std::size(kRealGenres))]));
            if (text.pick(2) == 0)
                track->setLabel(String((text.name() + " Records").c_str()));
            if (text.pick(3) == 0)
                track->setComment(String(text.words(3 + text.pick(8)).c_str()));
            if (text.pick(5) == 0)
                track->setRemixer(String(text.name().c_str()));
            if (text.pick(4) == 0)
                track->setMix(String(text.words(2).c_str()));
            track->setBPM(70.0f + static_cast<float>(text.pick(110)));
            track->setBitRate(text.pick(3) == 0 ? 192 : 320);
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

RealisticLibrary& realisticLibrary()
{
    static RealisticLibrary s_library;
    return s_library;
}

template <class Lib> void runSearchOn(benchmark::State& state, Lib& lib, const wchar_t* text)
{
    SearchExpression expression;
    if (!SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr))
    {
        state.SkipWithError("the search text was refused");
        return;
    }
    // The collection's first search copies every text: BM_RealisticWordAfterEdit's measure.
    std::set<SmartPtr<ContentEntry>> first;
    lib.collection->search(expression, first);
    first.clear();
    WorstKey worst;
    int matches = 0;
    for (auto _ : state)
    {
        worst.start();
        {
            std::set<SmartPtr<ContentEntry>> found;
            matches = lib.collection->search(expression, found);
        }
        state.SetIterationTime(worst.stop());
        WorstKey::rest();
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
    worst.report(state);
    state.counters["matches"] = matches;
}

void runSearch(benchmark::State& state, const wchar_t* text)
{
    runSearchOn(state, library(), text);
}

void runRealisticSearch(benchmark::State& state, const wchar_t* text)
{
    runSearchOn(state, realisticLibrary(), text);
}

// The browser's path: the positions of the matches in the collection list.
void runRealisticListSearch(benchmark::State& state, const wchar_t* text)
{
    RealisticLibrary& lib = realisticLibrary();
    // The collection list as the application makes it: a set with a collection of its own.
    static SmartPtr<ContentList> s_list = [&]
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(nullptr, eContentListTypeSet, lib.manager, none);
        for (const SmartPtr<ContentEntry>& entry : lib.collection->getEntries())
            list->add(entry, -1, false, false, true);
        return list;
    }();
    SearchExpression expression;
    SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr);
    // The list's first search copies every text of its collection: BM_RealisticWordAfterEdit's
    // measure, not this one's.
    std::vector<int> first;
    s_list->search(expression, first);
    WorstKey worst;
    int matches = 0;
    for (auto _ : state)
    {
        worst.start();
        {
            std::vector<int> positions;
            matches = s_list->search(expression, positions);
        }
        state.SetIterationTime(worst.stop());
        WorstKey::rest();
    }
    worst.report(state);
    state.counters["matches"] = matches;
}

void BM_RealisticListWord(benchmark::State& state) { runRealisticListSearch(state, L"love"); }
BENCHMARK(BM_RealisticListWord)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first letter typed: most of the collection matches.
void BM_RealisticListLetter(benchmark::State& state) { runRealisticListSearch(state, L"a"); }
BENCHMARK(BM_RealisticListLetter)->UseManualTime()->Unit(benchmark::kMillisecond);

// A title changed before every search: the search brings its copy of the texts up to date first.
void BM_RealisticWordAfterEdit(benchmark::State& state)
{
    RealisticLibrary& lib = realisticLibrary();
    SearchExpression expression;
    SearchExpressionParser::parseExpression(String(L"love"), expression, nullptr, nullptr, nullptr);
    auto* track = static_cast<ContentEntryTrack*>(lib.collection->getEntries().front().get());
    // The first search of the collection copies every text anyway: not what this measures.
    std::set<SmartPtr<ContentEntry>> first;
    lib.collection->search(expression, first);
    WorstKey worst;
    int round = 0;
    for (auto _ : state)
    {
        track->setTitle(String(round++ % 2 ? "Edited" : "Edited again"));
        worst.start();
        {
            std::set<SmartPtr<ContentEntry>> found;
            lib.collection->search(expression, found);
        }
        state.SetIterationTime(worst.stop());
        WorstKey::rest();
    }
    worst.report(state);
}
// The time is the search's alone, without the edit and its notices.
BENCHMARK(BM_RealisticWordAfterEdit)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RealisticWordNoMatch(benchmark::State& state) { runRealisticSearch(state, L"zebra"); }
BENCHMARK(BM_RealisticWordNoMatch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RealisticWord(benchmark::State& state) { runRealisticSearch(state, L"love"); }
BENCHMARK(BM_RealisticWord)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RealisticAccented(benchmark::State& state) { runRealisticSearch(state, L"bj\u00f6rk"); }
BENCHMARK(BM_RealisticAccented)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RealisticTwoWords(benchmark::State& state) { runRealisticSearch(state, L"deep & remix"); }
BENCHMARK(BM_RealisticTwoWords)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RealisticChain(benchmark::State& state)
{
    runRealisticSearch(state, L"house | techno & $BPM~128 $BITRATE>200");
}
BENCHMARK(BM_RealisticChain)->UseManualTime()->Unit(benchmark::kMillisecond);

// Matches nothing, so every field of every track is read.
void BM_SearchWordNoMatch(benchmark::State& state)
{
    runSearch(state, L"zebra");
}
BENCHMARK(BM_SearchWordNoMatch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchWord(benchmark::State& state)
{
    runSearch(state, L"deep");
}
BENCHMARK(BM_SearchWord)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchArtist(benchmark::State& state)
{
    runSearch(state, L"$ARTIST=\"artist 12\"");
}
BENCHMARK(BM_SearchArtist)->UseManualTime()->Unit(benchmark::kMillisecond);

// One number per track: the cost of the walk itself.
void BM_SearchNumber(benchmark::State& state) { runSearch(state, L"$BPM>200"); }
BENCHMARK(BM_SearchNumber)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SearchChain(benchmark::State& state)
{
    runSearch(state, L"house | techno & $BPM~128 $BITRATE>200");
}
BENCHMARK(BM_SearchChain)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
