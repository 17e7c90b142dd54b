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
// SyntheticTempo scores the same two finders on the project's own synthetic sets (the drum corpus
// as WAV and as MP3, and the sox patterns of TrackAnalysisBench), so that a rule chosen for the
// music corpus shows at once what it costs there.
#include "AnalysisLibraries.h"
#include "DrumCorpus.h"
#include "SoxCorpus.h"

#include "analysis/track/TrackAnalyzer.h"
#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "collection/TrackID.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/MusicCorpus.h"

#include <benchmark/benchmark.h>
#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace
{

namespace fs = std::filesystem;

struct Entry
{
    std::string name, style;
    double truth = 0.0;
    fs::path wav, mp3;
    double ours[2] = {0.0, 0.0}; // WAV, MP3
    double qm[2] = {0.0, 0.0};
};

// The mono mix of a 16-bit PCM WAV file, and its rate.
std::vector<double> readWav(const fs::path& path, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> out;
    size_t p = 12;
    int channels = 2;
    rate = 44100;
    while (p + 8 <= d.size())
    {
        uint32_t length = 0;
        std::memcpy(&length, &d[p + 4], 4);
        if (std::memcmp(&d[p], "fmt ", 4) == 0 && p + 16 <= d.size())
        {
            uint16_t c = 0;
            uint32_t r = 0;
            std::memcpy(&c, &d[p + 10], 2);
            std::memcpy(&r, &d[p + 12], 4);
            channels = std::max<int>(c, 1);
            rate = static_cast<int>(r);
        }
        if (std::memcmp(&d[p], "data", 4) == 0)
        {
            const size_t frames = std::min<size_t>(length, d.size() - p - 8) / 2 / static_cast<size_t>(channels);
            out.resize(frames);
            for (size_t i = 0; i < frames; ++i)
            {
                double x = 0.0;
                for (int c = 0; c < channels; ++c)
                {
                    int16_t s = 0;
                    std::memcpy(&s, &d[p + 8 + 2 * (i * static_cast<size_t>(channels) + static_cast<size_t>(c))], 2);
                    x += s;
                }
                out[i] = x / channels / 32768.0;
            }
            break;
        }
        p += 8 + length + (length & 1);
    }
    return out;
}

// qm-dsp's tempo of a WAV file: the beats TempoTrackV2 tracks over the complex spectral
// difference onset function (512-frame steps, 1,024-frame windows at 44.1 kHz), the tempo from
// the number of median intervals their span holds.
double qmTempo(const fs::path& wav)
{
    int rate = 44100;
    const std::vector<double> samples = readWav(wav, rate);
    const unsigned step = 512, frame = 1024;
    DFConfig config;
    config.stepSize = step;
    config.frameLength = frame;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction detection(config);
    std::vector<double> df;
    std::vector<double> window(frame);
    for (size_t at = 0; at + frame <= samples.size(); at += step)
    {
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), frame, window.begin());
        df.push_back(detection.processTimeDomain(window.data()));
    }
    if (df.size() < 3)
        return 0.0;
    df.erase(df.begin(), df.begin() + 2); // as its own beat tracker does: the first two are start-up
    TempoTrackV2 tracker(static_cast<float>(rate), step);
    // The tracker writes one beat period per onset value into a vector of that size.
    std::vector<double> periods(df.size(), 0.0), tempi, beats;
    tracker.calculateBeatPeriod(df, periods, tempi);
    tracker.calculateBeats(df, periods, beats);
    if (beats.size() < 3)
        return 0.0;
    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i)
        intervals.push_back(beats[i] - beats[i - 1]);
    std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2),
                     intervals.end());
    const double median = intervals[intervals.size() / 2];
    const double span = beats.back() - beats.front();
    const double count = std::round(span / median);
    return 60.0 * count / (span * step / rate);
}

double ourTempo(TrackAnalyzer& analyzer, const fs::path& file)
{
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    float bpm = 0.0f, quality = 0.0f, perceived = 0.0f, peak = 0.0f;
    int playTime = 0, bitRate = 0;
    const QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(file.string()));
    if (!analyzer.analyseFile(name, stripe, id, bpm, quality, playTime, perceived, peak, bitRate, nullptr))
        return 0.0;
    return bpm;
}

// Both finders' tempos of an entry's WAV, and of its MP3 where it has one.
void readTempos(TrackAnalyzer& analyzer, Entry& e)
{
    e.ours[0] = ourTempo(analyzer, e.wav);
    e.qm[0] = qmTempo(e.wav);
    if (e.mp3.empty())
        return;
    e.ours[1] = ourTempo(analyzer, e.mp3);
    e.qm[1] = qmTempo(e.mp3.string() + ".wav");
}

bool within(double found, double truth, double share) { return std::fabs(found - truth) <= share * truth; }

struct Figures
{
    int tracks = 0, acc1 = 0, acc2 = 0, pairs = 0, agree = 0;
    double error = 0.0;

    void add(double truth, double found)
    {
        ++tracks;
        if (within(found, truth, 0.04))
        {
            ++acc1;
            error += std::fabs(found - truth);
        }
        bool related = false;
        for (double f : {1.0, 2.0, 0.5, 3.0, 1.0 / 3.0})
            related = related || within(found, truth * f, 0.04);
        acc2 += related ? 1 : 0;
    }
    void addPair(double wav, double mp3)
    {
        ++pairs;
        agree += wav > 0.0 && within(mp3, wav, 0.005) ? 1 : 0;
    }
    double acc1Pct() const { return tracks ? 100.0 * acc1 / tracks : 0.0; }
    double acc2Pct() const { return tracks ? 100.0 * acc2 / tracks : 0.0; }
    double mae() const { return acc1 ? error / acc1 : 0.0; }
    double agreePct() const { return pairs ? 100.0 * agree / pairs : 0.0; }
};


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

} // namespace
