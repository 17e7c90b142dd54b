// The collection's track analysis: tempo accuracy over a synthesised drum corpus, analysis speed
// for WAV, MP3 and FLAC, and the cost of naming and reading one stripe file.
//
// Tempo accuracy (TempoAccuracy/*): share of tracks within 4 % of the true tempo ("strict_pct"),
// share within 4 % of the tempo or its double, half, triple or third ("octave_pct"), and the mean
// absolute error in BPM over the strict hits ("hit_err_bpm"). Goals: octave_pct >= 99, strict_pct
// > 70, hit_err_bpm <= 0.05. TempoAccuracySox scores the same on patterns made by sox.
// The smoke run (DISQORA_BENCH_SMOKE=1) analyses one short track of each set.
// Speed (AnalysisSpeed/*): items are seconds of audio, so items_per_second is the multiple of
// real time (goal >= 50). Stripe (StripeNameAndRead): microseconds per name plus read.
#include "AnalysisLibraries.h"
#include "DrumCorpus.h"
#include "SoxCorpus.h"

#include "analysis/track/TrackAnalyzer.h"
#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "collection/StripeFileStore.h"
#include "collection/TrackID.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{

namespace fs = std::filesystem;

class Environment
{
public:
    Environment() : m_libraries("disqora-analysis-bench"), m_analyzer(std::make_unique<TrackAnalyzer>()) {}
    ~Environment() { m_analyzer.reset(); }

    static Environment& get()
    {
        static Environment s_environment;
        return s_environment;
    }

    // The tempo the analyser finds for a file, 0 when none.
    float tempoOf(const fs::path& file)
    {
        QV::GP::ResizableArray<char> stripe;
        TrackID id;
        float bpm = 0.0f, quality = 0.0f, perceived = 0.0f, peak = 0.0f;
        int playTime = 0, bitRate = 0;
        const QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(file.string()));
        if (!m_analyzer->analyseFile(name, stripe, id, bpm, quality, playTime, perceived, peak, bitRate, nullptr))
            return 0.0f;
        return bpm;
    }

    const fs::path& dir() const { return m_libraries.dir(); }

    AnalysisLibraries m_libraries;
    std::unique_ptr<TrackAnalyzer> m_analyzer;
};

bool within(double found, double truth)
{
    return std::fabs(found - truth) <= 0.04 * truth;
}

struct Score
{
    int strict = 0, octave = 0;
    double error = 0.0;
};

// Scores the analyser's tempo for each file against its true tempo; misses are listed.
Score scoreTempo(Environment& env, const std::vector<std::pair<fs::path, double>>& files)
{
    Score score;
    for (const auto& [file, truth] : files)
    {
        const double found = env.tempoOf(file);
        const bool hit = within(found, truth);
        bool related = hit;
        for (double f : {2.0, 0.5, 3.0, 1.0 / 3.0})
            related = related || within(found, truth * f);
        if (hit)
        {
            ++score.strict;
            score.error += std::fabs(found - truth);
        }
        score.octave += related ? 1 : 0;
        if (!hit && !benchsupport::smokeRun())
            std::fprintf(stderr, "  %s: %.3f BPM found, %.2f true%s\n", file.filename().c_str(), found, truth,
                         related ? " (related)" : "");
    }
    return score;
}

void reportTempo(benchmark::State& state, const Score& score, size_t count)
{
    state.counters["tracks"] = static_cast<double>(count);
    state.counters["strict_pct"] = 100.0 * score.strict / static_cast<double>(count);
    state.counters["octave_pct"] = 100.0 * score.octave / static_cast<double>(count);
    state.counters["hit_err_bpm"] = score.strict ? score.error / score.strict : 0.0;
}

// Arg 0: WAV files, 1: the same tracks as MP3 (lame at 192 kbit/s).
void TempoAccuracy(benchmark::State& state)
{
    Environment& env = Environment::get();
    const bool mp3 = state.range(0) == 1;
    const int perStyle = benchsupport::smokeRun() ? 1 : 6;
    const int count = benchsupport::smokeRun() ? 1 : perStyle * static_cast<int>(drumcorpus::styles().size());
    const double seconds = benchsupport::smokeRun() ? 6.0 : 40.0;
    std::vector<std::pair<fs::path, double>> files;
    for (int k = 0; k < count; ++k)
    {
        const drumcorpus::Track t = drumcorpus::make(k, perStyle, seconds);
        fs::path path = env.dir() / (t.name + ".wav");
        drumcorpus::writeWav(path.string(), t);
        if (mp3)
        {
            const fs::path encoded = env.dir() / (t.name + ".mp3");
            if (!benchsupport::runTool({"lame", "--silent", "-b", "192", path.string(), encoded.string()}))
            {
                state.SkipWithError("lame failed");
                return;
            }
            path = encoded;
        }
        files.emplace_back(path, t.bpm);
    }
    Score score;
    for (auto _ : state)
        score = scoreTempo(env, files);
    reportTempo(state, score, files.size());
    for (const auto& file : files)
        fs::remove(file.first);
}
BENCHMARK(TempoAccuracy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// The sox-made patterns (click, four to the floor, backbeat, swung sixteenths, bass line, breaks).
void TempoAccuracySox(benchmark::State& state)
{
    Environment& env = Environment::get();
    const fs::path dir = env.dir() / "sox";
    fs::create_directories(dir);
    soxcorpus::Builder builder(dir);
    if (!builder.makeSounds())
    {
        state.SkipWithError("sox failed");
        return;
    }
    const double seconds = benchsupport::smokeRun() ? 6.0 : 30.0;
    std::vector<std::pair<fs::path, double>> files;
    for (const soxcorpus::Pattern& pattern : soxcorpus::patterns())
    {
        // The smoke run takes four to the floor only: each bar is some twenty sox runs.
        const std::string name = pattern.name;
        if (benchsupport::smokeRun() && name != "fourfloor")
            continue;
        for (int k = 0; k < (benchsupport::smokeRun() ? 1 : 6); ++k)
        {
            const soxcorpus::Track t = builder.make(pattern, k, seconds);
            if (t.file.empty())
            {
                state.SkipWithError("sox failed");
                return;
            }
            files.emplace_back(t.file, t.bpm);
        }
    }
    Score score;
    for (auto _ : state)
        score = scoreTempo(env, files);
    reportTempo(state, score, files.size());
    fs::remove_all(dir);
}
BENCHMARK(TempoAccuracySox)->Iterations(1)->Unit(benchmark::kSecond);

// Arg 0: WAV, 1: MP3, 2: FLAC; one 60-second drum track.
void AnalysisSpeed(benchmark::State& state)
{
    Environment& env = Environment::get();
    const double seconds = benchsupport::smokeRun() ? 5.0 : 60.0;
    const drumcorpus::Track t = drumcorpus::make(0, 1, seconds);
    const fs::path wav = env.dir() / "speed.wav";
    drumcorpus::writeWav(wav.string(), t);
    fs::path file = wav;
    if (state.range(0) == 1)
    {
        file = env.dir() / "speed.mp3";
        benchsupport::runTool({"lame", "--silent", "-b", "192", wav.string(), file.string()});
    }
    else if (state.range(0) == 2)
    {
        file = env.dir() / "speed.flac";
        benchsupport::runTool({"flac", "-s", "-f", "-o", file.string(), wav.string()});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(env.tempoOf(file));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seconds));
    state.SetLabel(state.range(0) == 0 ? "WAV" : state.range(0) == 1 ? "MP3" : "FLAC");
}
BENCHMARK(AnalysisSpeed)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(benchsupport::smokeIterations<1>);

void StripeNameAndRead(benchmark::State& state)
{
    Environment& env = Environment::get();
    fs::create_directories(env.dir() / "Collection");
    StripeFileStore store;
    store.init(nullptr, QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((env.dir() / "Collection").string()) + ":"));
    TrackID id;
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(i * 7 + 1));
    QV::GP::ResizableArray<char> stripe(2 * 7752); // a 3-minute track
    store.createStripeData(id, stripe);
    QV::GP::ResizableArray<char> read;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.getStripeData(id, read, nullptr));
}
BENCHMARK(StripeNameAndRead)->Unit(benchmark::kMicrosecond);

} // namespace
