// One deck's rendering per engine block (128 frames at 44.1 kHz, 279 at 96 kHz), plain and under each
// key-lock engine, as mean, p99 and max in percent of the block period; and the read-ahead's decode
// speed per format in multiples of real time, with the beat detector fed (a track without a locked
// tempo) and without (the ..._locked runs: a beat marker and a known tempo). Fixtures are made at start-up with sox, flac, oggenc,
// lame and ffmpeg.
#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/BlockTimes.h"
#include "dsp/src/AudioWave.h"
#include "engine/deck/AudioDeck.h"
#include "engine/deck/StreamBuffer.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using benchsupport::runTool;
using engine::deck::AudioDeck;
using engine::deck::StreamBuffer;

struct Fixtures
{
    Fixtures()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        MP4AudioStream::staticInit();
        m_dir = std::filesystem::temp_directory_path() / ("disqora-deck-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const char* seconds = benchsupport::smokeRun() ? "2" : "20";
        for (const char* rate : {"44100", "96000"})
            runTool({"sox", "-n", "-r", rate, "-c", "2", "-b", "16", (m_dir / (std::string("music") + rate + ".wav")).string(),
                     "synth", seconds, "sine", "200-3000", "pinknoise", "vol", "0.5"});
        const std::string wav = (m_dir / "music44100.wav").string();
        runTool({"sox", wav, (m_dir / "music.aiff").string()});
        runTool({"flac", "-s", "-f", wav, "-o", (m_dir / "music.flac").string()});
        runTool({"oggenc", "-Q", wav, "-o", (m_dir / "music.ogg").string()});
        runTool({"lame", "--quiet", "-b", "192", wav, (m_dir / "music.mp3").string()});
        runTool({"ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "192k",
                 (m_dir / "music.m4a").string()});
    }
    ~Fixtures() { std::filesystem::remove_all(m_dir); }
    std::string colon(const std::string& name) const
    {
        return QV::GP::FileName::POSIX2HFSPath((m_dir / name).string());
    }
    std::filesystem::path m_dir;
};

Fixtures& fixtures()
{
    static Fixtures s_fixtures;
    return s_fixtures;
}

// The deck's cache in frames: 47 s at 44.1 kHz, which holds a whole fixture; the smoke run's
// fixtures are short, and so is its cache.
unsigned cacheFrames()
{
    return benchsupport::smokeRun() ? 1u << 18 : 1u << 21;
}

// engine: 0 plain, 1 PSOLA, 2 simple PSOLA, 3 the time-stretch engine.
void renderBlock(benchmark::State& state, unsigned rate, unsigned frames)
{
    const int engine = static_cast<int>(state.range(0));
    StreamBuffer buffer;
    buffer.allocBuffer(cacheFrames());
    AudioDeck deck;
    deck.init(static_cast<float>(rate), &buffer);
    if (!deck.load(fixtures().colon("music" + std::to_string(rate) + ".wav").c_str(), nullptr))
    {
        state.SkipWithError("the fixture does not load");
        return;
    }
    deck.setBPM(120.0f, 1.0f, true);
    deck.enableTimeStretch(engine != 0);
    deck.setTimeStretchPSOLA(engine != 3, engine == 2);
    deck.setTempoBPM(126.0f); // tempo 1.05
    deck.start();
    AudioWave left, right;
    left.create(frames, rate);
    right.create(frames, rate);
    std::vector<double> percent;
    const double period = frames / static_cast<double>(rate);
    unsigned block = 0;
    for (auto _ : state)
    {
        if (block++ % 8 == 0)
            deck.fetchData(20); // the refresh thread's share, outside the measured time
        if (deck.isFinished())
            deck.setPlayPosition(0.0);
        const auto t0 = std::chrono::steady_clock::now();
        deck.putAudio(&left, &right);
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        percent.push_back(100.0 * seconds / period);
    }
    std::sort(percent.begin(), percent.end());
    double sum = 0;
    for (double p : percent)
        sum += p;
    state.counters["mean_%"] = percent.empty() ? 0 : sum / percent.size();
    state.counters["p99_%"] = percent.empty() ? 0 : percent[percent.size() * 99 / 100];
    state.counters["max_%"] = percent.empty() ? 0 : percent.back();
    deck.deinit();
}

void renderBlock44k(benchmark::State& state)
{
    renderBlock(state, 44100, 128);
}
void renderBlock96k(benchmark::State& state)
{
    renderBlock(state, 96000, 279);
}
BENCHMARK(renderBlock44k)
    ->ArgName("engine")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Apply(benchsupport::smokeIterations<64>);
BENCHMARK(renderBlock96k)
    ->ArgName("engine")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Apply(benchsupport::smokeIterations<64>);

// The whole track read ahead into a cache that holds it, in multiples of real time and in
// milliseconds of the refresh thread's processor time per second of track (cpu_ms_per_s: on a
// busy machine the wall time also counts the time others had the core).
void readAhead(benchmark::State& state, const char* file, bool lockedTempo)
{
    StreamBuffer buffer;
    buffer.allocBuffer(cacheFrames());
    AudioDeck deck;
    deck.init(44100.0f, &buffer);
    deck.setStreamBufferRatio(1.0f);
    double decoded = 0, seconds = 0, cpu = 0;
    for (auto _ : state)
    {
        if (!deck.load(fixtures().colon(file).c_str(), nullptr))
        {
            state.SkipWithError("the fixture does not load");
            break;
        }
        if (lockedTempo)
        {
            AudioDeck::CuePoint marker;
            marker.m_pos = 0.0;
            marker.m_type = 4;
            deck.addCuePoint(marker);
            deck.setBPM(120.0f, 1.0f, true);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = benchsupport::threadSeconds();
        double startMs = 0;
        for (int i = 0; i < 100000 && deck.getCacheStatus(startMs) < deck.getTimeTotal() * 1000.0f - 1.0f; ++i)
            deck.fetchData(100);
        const auto t1 = std::chrono::steady_clock::now();
        cpu += benchsupport::threadSeconds() - cpu0;
        seconds += std::chrono::duration<double>(t1 - t0).count();
        decoded += deck.getTimeTotal();
    }
    state.counters["x_realtime"] = seconds > 0 ? decoded / seconds : 0;
    state.counters["cpu_ms_per_s"] = decoded > 0 ? 1000.0 * cpu / decoded : 0;
    deck.deinit();
}
BENCHMARK_CAPTURE(readAhead, wav, "music44100.wav", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, wav_locked, "music44100.wav", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, aiff, "music.aiff", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, flac, "music.flac", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, flac_locked, "music.flac", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, ogg, "music.ogg", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, mp3, "music.mp3", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, mp3_locked, "music.mp3", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAhead, m4a, "music.m4a", false)->Unit(benchmark::kMillisecond);

} // namespace
