// Tempo on music-like tracks, the project's analyser beside qm-dsp's beat tracker in one run.
//
// The corpus is synthesised here (tests/support/MusicCorpus.h): straight and swung hip-hop with
// and without a backbeat, pop-rock with fills, drum and bass, one-drop reggae, ballads, house and
// techno mastered quietly; each track as WAV and as MP3 (lame, 192 kbit/s). Both tempo finders
// hear the same files: the analyser through TrackAnalyzer::analyseFile (the collection's path),
// qm-dsp through its complex-domain onset function and TempoTrackV2, its tempo taken from the
// span of the beats it tracks, the MP3 decoded by lame.
//
// Figures per finder: Acc1 (within 4 % of the true tempo), Acc2 (within 4 % of it or its double,
// half, triple or third), MAE in BPM over the Acc1 hits, and the share of tracks whose MP3 and WAV
// tempi agree within 0.5 %. Goals for the analyser: Acc1 >= 80 %, Acc2 >= 99 %, MAE <= 0.05 BPM,
// agreement 100 %. DISQORA_BENCH_SMOKE=1 makes one short track of each set.
//
// StyleTempo scores both on the style corpus (tests/support/StyleCorpus.h: four on the floor with off-beat bass,
// half-time drum and bass, one-drop, swung hip-hop, drumless ballads, pop-rock, straight hip-hop,
// two-step drum and bass, with low-passed, dark, noisy and quiet variants; 420 tracks as WAV and MP3),
// per style, with the four-on-the-floor readings at two or three halves of the tempo counted, the
// quality the analyser gives its hits and its misses, and its cost per minute of audio. The corpus
// is made once into a cache folder (DISQORA_TEMPO_CORPUS, else ~/.cache/disqora-bench) and read
// from there on later runs; DISQORA_TEMPO_STYLE=<name> scores one style only, and
// DISQORA_TEMPO_OURS_ONLY=1 leaves qm-dsp out (its columns read 0) while rules are being tried.
//
// SyntheticTempo scores the same two finders on the project's own synthetic sets (the drum corpus
// as WAV and as MP3, and the sox patterns of TrackAnalysisBench), so that a rule chosen for the
// music corpus shows at once what it costs there.
#include "AnalysisLibraries.h"
#include "DrumCorpus.h"
#include "SoxCorpus.h"
#include "TempoReading.h"

#include "analysis/track/TrackAnalyzer.h"
#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "collection/TrackID.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/MusicCorpus.h"
#include "tests/support/StyleCorpus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using namespace tempobench;

void MusicTempo(benchmark::State& state)
{
    const AnalysisLibraries setting("disqora-music-tempo");
    const fs::path& dir = setting.dir();
    {
        auto analyzer = std::make_unique<TrackAnalyzer>();
        const bool smoke = benchsupport::smokeRun();
        const int perStyle = smoke ? 1 : 4;
        const double seconds = smoke ? 6.0 : 30.0;
        std::vector<Entry> entries;
        const int styles = static_cast<int>(musiccorpus::styles().size());
        for (int k = 0; k < perStyle * styles; ++k)
        {
            // The smoke run takes the swung hip-hop track only.
            if (smoke && k != 1)
                continue;
            const musiccorpus::Track t = musiccorpus::make(k, perStyle, seconds);
            Entry e;
            e.name = t.name;
            e.style = musiccorpus::styles()[static_cast<size_t>(k % styles)].name;
            e.truth = t.bpm;
            e.wav = dir / (t.name + ".wav");
            e.mp3 = dir / (t.name + ".mp3");
            const fs::path decoded = dir / (t.name + ".mp3.wav");
            if (!musiccorpus::writeWav(e.wav.string(), t) ||
                !benchsupport::runTool({"lame", "--silent", "-b", "192", e.wav.string(), e.mp3.string()}) ||
                !benchsupport::runTool({"lame", "--silent", "--decode", e.mp3.string(), decoded.string()}))
            {
                state.SkipWithError("writing the corpus failed (lame?)");
                break;
            }
            entries.push_back(e);
        }
        for (auto _ : state)
        {
            for (Entry& e : entries)
                readTempos(*analyzer, e);
        }
        Figures ours, qm;
        std::map<std::string, std::pair<int, int>> byStyle; // style: (our Acc1 hits, qm-dsp's), of 2 per track
        std::printf("\n%-32s %8s | %9s %9s | %9s %9s\n", "track", "true", "ours WAV", "ours MP3", "qm WAV", "qm MP3");
        for (const Entry& e : entries)
        {
            for (int f = 0; f < 2; ++f)
            {
                ours.add(e.truth, e.ours[f]);
                qm.add(e.truth, e.qm[f]);
                byStyle[e.style].first += within(e.ours[f], e.truth, 0.04) ? 1 : 0;
                byStyle[e.style].second += within(e.qm[f], e.truth, 0.04) ? 1 : 0;
            }
            ours.addPair(e.ours[0], e.ours[1]);
            qm.addPair(e.qm[0], e.qm[1]);
            std::printf("%-32s %8.2f | %9.3f %9.3f | %9.3f %9.3f\n", e.name.c_str(), e.truth, e.ours[0], e.ours[1],
                        e.qm[0], e.qm[1]);
        }
        std::printf("\n%-20s %8s %8s\n", "Acc1 by style", "ours", "qm-dsp");
        for (const auto& [style, hits] : byStyle)
        {
            const int files = 2 * static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                                 [&](const Entry& e) { return e.style == style; }));
            std::printf("%-20s %7.0f%% %7.0f%%\n", style.c_str(), 100.0 * hits.first / files,
                        100.0 * hits.second / files);
        }
        std::printf("\n%-22s %10s %10s   goal\n", "", "ours", "qm-dsp");
        std::printf("%-22s %9.1f%% %9.1f%%   >= 80 %%\n", "Acc1", ours.acc1Pct(), qm.acc1Pct());
        std::printf("%-22s %9.1f%% %9.1f%%   >= 99 %%\n", "Acc2", ours.acc2Pct(), qm.acc2Pct());
        std::printf("%-22s %10.4f %10.4f   <= 0.05 BPM\n", "MAE of Acc1 hits", ours.mae(), qm.mae());
        std::printf("%-22s %9.1f%% %9.1f%%   100 %%\n\n", "MP3/WAV within 0.5 %", ours.agreePct(), qm.agreePct());
        state.counters["files"] = ours.tracks;
        state.counters["acc1_pct"] = ours.acc1Pct();
        state.counters["acc2_pct"] = ours.acc2Pct();
        state.counters["mae_bpm"] = ours.mae();
        state.counters["mp3_wav_agree_pct"] = ours.agreePct();
        state.counters["qm_acc1_pct"] = qm.acc1Pct();
        state.counters["qm_acc2_pct"] = qm.acc2Pct();
        state.counters["qm_mae_bpm"] = qm.mae();
        state.counters["qm_mp3_wav_agree_pct"] = qm.agreePct();
    }
}
BENCHMARK(MusicTempo)->Iterations(1)->Unit(benchmark::kSecond);

void SyntheticTempo(benchmark::State& state)
{
    const AnalysisLibraries setting("disqora-music-tempo");
    const fs::path& dir = setting.dir();
    const bool smoke = benchsupport::smokeRun();
    auto analyzer = std::make_unique<TrackAnalyzer>();

    // The drum corpus as TrackAnalysisBench makes it: six tracks a style, 40 seconds each.
    std::vector<Entry> drums;
    const int perStyle = smoke ? 1 : 6;
    const int count = smoke ? 1 : perStyle * static_cast<int>(drumcorpus::styles().size());
    for (int k = 0; k < count; ++k)
    {
        const drumcorpus::Track t = drumcorpus::make(k, perStyle, smoke ? 6.0 : 40.0);
        Entry e;
        e.name = t.name;
        e.truth = t.bpm;
        e.wav = dir / (t.name + ".wav");
        e.mp3 = dir / (t.name + ".mp3");
        if (!drumcorpus::writeWav(e.wav.string(), t) ||
            !benchsupport::runTool({"lame", "--silent", "-b", "192", e.wav.string(), e.mp3.string()}) ||
            !benchsupport::runTool({"lame", "--silent", "--decode", e.mp3.string(), e.mp3.string() + ".wav"}))
        {
            state.SkipWithError("writing the drum corpus failed (lame?)");
            return;
        }
        drums.push_back(e);
    }
    // The sox patterns, six tempi each, 30 seconds; the smoke run takes four to the floor only.
    std::vector<Entry> patterns;
    const fs::path soxDir = dir / "sox";
    fs::create_directories(soxDir);
    soxcorpus::Builder builder(soxDir);
    if (!builder.makeSounds())
    {
        state.SkipWithError("sox failed");
        return;
    }
    for (const soxcorpus::Pattern& pattern : soxcorpus::patterns())
    {
        if (smoke && std::string(pattern.name) != "fourfloor")
            continue;
        for (int k = 0; k < (smoke ? 1 : 6); ++k)
        {
            const soxcorpus::Track t = builder.make(pattern, k, smoke ? 6.0 : 30.0);
            if (t.file.empty())
            {
                state.SkipWithError("sox failed");
                return;
            }
            Entry e;
            e.name = t.name;
            e.truth = t.bpm;
            e.wav = t.file;
            patterns.push_back(e);
        }
    }

    for (auto _ : state)
    {
        for (Entry& e : drums)
            readTempos(*analyzer, e);
        for (Entry& e : patterns)
            readTempos(*analyzer, e);
    }

    // Per set: Acc1, Acc2 and MAE of ours and qm-dsp's; the misses of ours are listed.
    const auto score = [&](const char* set, const std::vector<Entry>& entries, int format, const char* key) {
        Figures ours, qm;
        for (const Entry& e : entries)
        {
            ours.add(e.truth, e.ours[format]);
            qm.add(e.truth, e.qm[format]);
            if (!within(e.ours[format], e.truth, 0.04) && !smoke)
                std::printf("  %-20s %-34s %9.3f found, %7.2f true\n", set, e.name.c_str(), e.ours[format], e.truth);
        }
        state.counters[std::string(key) + "_acc1_pct"] = ours.acc1Pct();
        state.counters[std::string(key) + "_qm_acc1_pct"] = qm.acc1Pct();
        return std::pair{ours, qm};
    };
    std::printf("\nMisses (ours):\n");
    const std::pair<Figures, Figures> sets[] = {score("drum corpus WAV", drums, 0, "drum_wav"),
                                                score("drum corpus MP3", drums, 1, "drum_mp3"),
                                                score("sox patterns", patterns, 0, "sox")};
    const char* names[] = {"drum corpus WAV", "drum corpus MP3", "sox patterns"};
    std::printf("\n%-18s %6s | %9s %9s | %9s %9s | %8s %8s\n", "set", "files", "Acc1 ours", "qm-dsp", "Acc2 ours",
                "qm-dsp", "MAE ours", "qm-dsp");
    for (size_t i = 0; i < std::size(sets); ++i)
    {
        const Figures& ours = sets[i].first;
        const Figures& qm = sets[i].second;
        std::printf("%-18s %6d | %8.1f%% %8.1f%% | %8.1f%% %8.1f%% | %8.4f %8.4f\n", names[i], ours.tracks,
                    ours.acc1Pct(), qm.acc1Pct(), ours.acc2Pct(), qm.acc2Pct(), ours.mae(), qm.mae());
    }
    std::printf("\n");
}
BENCHMARK(SyntheticTempo)->Iterations(1)->Unit(benchmark::kSecond);

// The style corpus's folder: made once, kept between runs (a temporary folder in a smoke run).
fs::path styleCorpusDir(const fs::path& scratch)
{
    if (benchsupport::smokeRun())
        return scratch / "styles";
    if (const char* dir = std::getenv("DISQORA_TEMPO_CORPUS"); dir && *dir)
        return dir;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = cache && *cache ? fs::path(cache) : fs::path(home ? home : "/tmp") / ".cache";
    return base / "disqora-bench" / "style-corpus-1";
}

void StyleTempo(benchmark::State& state)
{
    const AnalysisLibraries setting("disqora-style-tempo");
    const bool smoke = benchsupport::smokeRun();
    const fs::path dir = styleCorpusDir(setting.dir());
    fs::create_directories(dir);
    const char* only = std::getenv("DISQORA_TEMPO_STYLE");

    // The tracks to score: the whole corpus, or in a smoke run the first track of each style, short.
    std::vector<int> picks;
    for (int k = 0, first = 0; k < static_cast<int>(stylecorpus::styles().size()); ++k)
    {
        const stylecorpus::Style& style = stylecorpus::styles()[static_cast<size_t>(k)];
        if (!only || style.name == std::string(only))
            for (int i = 0; i < (smoke ? 1 : style.count); ++i)
                picks.push_back(first + i);
        first += style.count;
    }
    const double seconds = smoke ? 6.0 : 30.0;

    // Made on three threads: the WAV, its MP3 and the MP3 as lame decodes it (for qm-dsp).
    std::vector<Entry> entries(picks.size());
    std::vector<double> lengths(picks.size(), 0.0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto makeTracks = [&] {
        for (size_t i = next++; i < picks.size(); i = next++)
        {
            const stylecorpus::Track t = stylecorpus::make(picks[i], seconds);
            Entry& e = entries[i];
            e.name = t.name;
            e.style = t.style;
            e.truth = t.bpm;
            e.wav = dir / (t.name + ".wav");
            e.mp3 = dir / (t.name + ".mp3");
            lengths[i] = static_cast<double>(t.left.size()) / 44100.0;
            const fs::path decoded = dir / (t.name + ".mp3.wav");
            if (fs::exists(decoded))
                continue;
            if (!stylecorpus::writeWav(e.wav.string(), t) ||
                !benchsupport::runTool({"lame", "--silent", "-b", "192", e.wav.string(), e.mp3.string()}) ||
                !benchsupport::runTool({"lame", "--silent", "--decode", e.mp3.string(), decoded.string()}))
                failed = true;
        }
    };
    {
        std::vector<std::thread> makers;
        for (int m = 0; m < 3; ++m)
            makers.emplace_back(makeTracks);
        for (std::thread& m : makers)
            m.join();
    }
    if (failed)
    {
        state.SkipWithError("writing the style corpus failed (lame?)");
        return;
    }

    auto analyzer = std::make_unique<TrackAnalyzer>();
    double ourSeconds = 0.0;
    for (auto _ : state)
    {
        // qm-dsp's on three threads, then ours one file at a time, timed alone.
        next = 0;
        std::vector<std::thread> qmThreads;
        const char* oursOnly = std::getenv("DISQORA_TEMPO_OURS_ONLY");
        for (int m = 0; m < (oursOnly && *oursOnly == '1' ? 0 : 3); ++m)
            qmThreads.emplace_back([&] {
                for (size_t i = next++; i < entries.size(); i = next++)
                {
                    entries[i].qm[0] = qmTempo(entries[i].wav);
                    entries[i].qm[1] = qmTempo(entries[i].mp3.string() + ".wav");
                }
            });
        for (std::thread& t : qmThreads)
            t.join();
        const auto start = std::chrono::steady_clock::now();
        for (Entry& e : entries)
        {
            e.ours[0] = ourTempo(*analyzer, e.wav, &e.quality[0]);
            e.ours[1] = ourTempo(*analyzer, e.mp3, &e.quality[1]);
        }
        ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    struct StyleFigures
    {
        Figures ours, qm;
        int thirds = 0; // readings at two or three halves of the tempo
        double hitQuality = 0.0, missQuality = 0.0, worstPair = 0.0;
        int hits = 0, misses = 0;
    };
    std::map<std::string, StyleFigures> byStyle;
    Figures allOurs, allQm;
    std::printf("\nMisses and disagreements (ours):\n%-52s %8s | %9s %5s %9s %5s | %9s %9s\n", "track", "true",
                "WAV", "q", "MP3", "q", "qm WAV", "qm MP3");
    for (const Entry& e : entries)
    {
        StyleFigures& f = byStyle[e.style];
        bool listed = false;
        for (int k = 0; k < 2; ++k)
        {
            f.ours.add(e.truth, e.ours[k]);
            f.qm.add(e.truth, e.qm[k]);
            allOurs.add(e.truth, e.ours[k]);
            allQm.add(e.truth, e.qm[k]);
            for (double ratio : {2.0 / 3.0, 1.5})
                f.thirds += within(e.ours[k], e.truth * ratio, 0.04) ? 1 : 0;
            if (within(e.ours[k], e.truth, 0.04))
                f.hitQuality += e.quality[k], ++f.hits;
            else
                f.missQuality += e.quality[k], ++f.misses, listed = true;
        }
        f.ours.addPair(e.ours[0], e.ours[1]);
        f.qm.addPair(e.qm[0], e.qm[1]);
        allOurs.addPair(e.ours[0], e.ours[1]);
        allQm.addPair(e.qm[0], e.qm[1]);
        const double apart = e.ours[0] > 0.0 ? std::fabs(e.ours[1] - e.ours[0]) / e.ours[0] : 1.0;
        f.worstPair = std::max(f.worstPair, apart);
        if (listed || apart > 0.005 || smoke)
            std::printf("%-52s %8.2f | %9.3f %4.0f%% %9.3f %4.0f%% | %9.3f %9.3f\n", e.name.c_str(), e.truth,
                        e.ours[0], 100.0 * e.quality[0], e.ours[1], 100.0 * e.quality[1], e.qm[0], e.qm[1]);
    }
    std::printf("\n%-14s %5s | %9s %7s | %9s %7s | %8s %8s | %6s | %8s %8s | %9s\n", "style", "files", "Acc1 ours",
                "qm-dsp", "Acc2 ours", "qm-dsp", "MAE ours", "qm-dsp", "2/3,3/2", "q hits", "q misses",
                "MP3~WAV");
    for (const auto& [style, f] : byStyle)
        std::printf("%-14s %5d | %8.1f%% %6.1f%% | %8.1f%% %6.1f%% | %8.4f %8.4f | %7d | %7.0f%% %7.0f%% | %8.1f%%\n",
                    style.c_str(), f.ours.tracks, f.ours.acc1Pct(), f.qm.acc1Pct(), f.ours.acc2Pct(),
                    f.qm.acc2Pct(), f.ours.mae(), f.qm.mae(), f.thirds,
                    f.hits ? 100.0 * f.hitQuality / f.hits : 0.0, f.misses ? 100.0 * f.missQuality / f.misses : 0.0,
                    f.ours.agreePct());
    std::printf("%-14s %5d | %8.1f%% %6.1f%% | %8.1f%% %6.1f%% | %8.4f %8.4f | %7s | %8s %8s | %8.1f%%\n", "all",
                allOurs.tracks, allOurs.acc1Pct(), allQm.acc1Pct(), allOurs.acc2Pct(), allQm.acc2Pct(),
                allOurs.mae(), allQm.mae(), "", "", "", allOurs.agreePct());

    double audioSeconds = 0.0;
    for (double l : lengths)
        audioSeconds += 2.0 * l; // WAV and MP3
    double load[3] = {0.0, 0.0, 0.0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0.0;
        std::fclose(f);
    }
    const double perMinute = audioSeconds > 0.0 ? 1000.0 * ourSeconds / (audioSeconds / 60.0) : 0.0;
    std::printf("\nAnalysis (ours, decoding included): %.1f ms per minute of audio over %.0f minutes; load "
                "average %.2f %.2f %.2f on %u cores\n\n",
                perMinute, audioSeconds / 60.0, load[0], load[1], load[2], std::thread::hardware_concurrency());
    state.counters["files"] = allOurs.tracks;
    state.counters["acc1_pct"] = allOurs.acc1Pct();
    state.counters["acc2_pct"] = allOurs.acc2Pct();
    state.counters["mae_bpm"] = allOurs.mae();
    state.counters["mp3_wav_agree_pct"] = allOurs.agreePct();
    state.counters["qm_acc1_pct"] = allQm.acc1Pct();
    state.counters["qm_acc2_pct"] = allQm.acc2Pct();
    state.counters["ms_per_audio_minute"] = perMinute;
}
BENCHMARK(StyleTempo)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
