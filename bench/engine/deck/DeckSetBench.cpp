// Cost of the deck set plus the mixer per engine block, in percent of the block's period: four
// playing decks without key lock over sox-made tracks, the channel strips in each equaliser model,
// all five effect slots running, the outputs written into the routing pool and flushed to the six
// output pairs. The read-ahead runs between blocks, off the clock, as its own thread would. Every
// block runs inside a real-time scope, which counts any allocation, lock wait or log write after
// set-up ("faults"). Percentiles are given as wall clock and as the thread's own CPU time.
#include "tests/engine/deck/FixedMasterBeat.h"
#include "tests/support/AppBaseDouble.h"

#include "audiofiles/MP4AudioStream.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "engine/deck/MixerDeck.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include <time.h>

namespace
{

using engine::deck::MixerDeck;
using engine::mixer::AudioPipes;

struct Fixtures
{
    Fixtures()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        MP4AudioStream::staticInit();
        m_dir =
            std::filesystem::temp_directory_path() / ("disqora-deckset-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const char* seconds = benchsupport::smokeRun() ? "2" : "30";
        for (const char* rate : {"44100", "96000"})
            for (int d = 0; d < 4; ++d)
                benchsupport::runTool({"sox", "-n", "-r", rate, "-c", "2", "-b", "16", path(rate, d), "synth",
                                       seconds, "sine", std::to_string(200 + 100 * d) + "-3000", "pinknoise",
                                       "vol", "0.4"});
    }
    ~Fixtures() { std::filesystem::remove_all(m_dir); }
    std::string path(const std::string& rate, int deck) const
    {
        return (m_dir / ("track" + std::to_string(deck) + "-" + rate + ".wav")).string();
    }
    std::filesystem::path m_dir;
};

Fixtures& fixtures()
{
    static Fixtures s_fixtures;
    return s_fixtures;
}

class LoadWaiter : public MixerDeck::MixerDeckSink
{
public:
    void onLoad(int, SmartPtr<ContentEntry>) override { add(); }
    void onLoadFailed(int, SmartPtr<ContentEntry>) override { add(); }
    bool waitFor(unsigned count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= count; });
    }

private:
    void add()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_count = 0;
};

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One deck set playing four tracks at one rate, kept from one benchmark case to the next: the
// cases differ only in the equaliser model, which the deck set switches between blocks.
class Rig
{
public:
    explicit Rig(uint32_t rate)
        : m_rate(rate), m_frames(rate >= 88200 ? (rate == 88200 ? 256 : 279) : (rate == 48000 ? 139 : 128)),
          m_pipes(rate, m_frames, 128)
    {
        const Fixtures& files = fixtures();
        m_set.addCallbackSink(&m_loads);
        m_set.init(&m_beat, m_pipes, 4);
        m_set.pauseAutoRefresh(true);
        for (int d = 0; d < 4; ++d)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
            static_cast<ContentEntryTrack*>(entry.get())
                ->setFileName(
                    QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(files.path(std::to_string(rate), d))));
            m_set.loadDeck(d, entry, 125.0f, 0.5f, false, false);
        }
        m_set.refreshAudio(true);
        m_loaded = m_loads.waitFor(4);
        for (int d = 0; d < 4; ++d)
            m_loaded = m_loaded && m_set.getDeck(d)->isLoaded();
        if (!m_loaded)
            return;

        m_set.enableFX(true);
        m_set.setMasterVolume(200);
        m_set.setMasterLimiter(true);
        m_set.setMonitorVolume(180);
        m_set.setMonitorLimiter(true);
        m_set.setMonitorMix(128);
        m_set.setBoothVolume(180);
        m_set.setBoothLimiter(true);
        m_set.setRecordGain(200);
        m_set.setXFader(128);
        for (int d = 0; d < 4; ++d)
        {
            m_set.setDeckVolume(d, 200);
            m_set.setDeckXFaderAssignment(d, d < 2 ? -1 : 1);
            m_set.setDeckCue(d, d == 1);
            m_set.setEqualizerActive(d, true);
            m_set.setEqualizerBand(d, MixerDeck::eEQBandLow, 80);
            m_set.setEqualizerBand(d, MixerDeck::eEQBandHigh, 180);
            m_set.getDeck(d)->start();
        }
        for (auto& w : m_flush)
            w.create(m_frames, rate);

        // The first block takes the effect buffers; then every slot gets an effect with its knobs
        // up and switched on.
        block();
        m_set.selectMasterEffect(3);
        for (unsigned k = 0; k < 4; ++k)
            m_set.setMasterEffectParameter(k, 128);
        m_set.setMasterEffectButton(3, 1);
        const unsigned deckEffects[4] = {2, 4, 1, 5};
        for (int d = 0; d < 4; ++d)
        {
            m_set.selectDeckEffect(d, deckEffects[d]);
            for (unsigned k = 0; k < 4; ++k)
                m_set.setDeckEffectParameter(d, k, 128);
            m_set.setDeckEffectButton(d, 3, 1);
        }
    }
    ~Rig()
    {
        m_set.deinit();
        m_set.removeCallbackSink(&m_loads);
    }

    bool isLoaded() const { return m_loaded; }
    uint32_t getFrames() const { return m_frames; }
    MixerDeck& getSet() { return m_set; }

    void block()
    {
        m_pipes.reset(false);
        m_set.putAudio(m_pipes, 0, nullptr);
        for (uint32_t k = 0; k < 6; ++k)
            m_pipes.flushStereo(1, m_flush[2 * k], m_flush[2 * k + 1], 1u << k);
        benchmark::DoNotOptimize(m_flush[0].getData()[0]);
        m_pipes.m_dDeviceTime += m_pipes.getBlockDuration();
    }

    // Between blocks, as the read-ahead thread would every 20 ms; near their ends the decks go
    // back to the start so that they keep playing however long the clock runs.
    void between()
    {
        if (++m_sinceRefresh < std::max<uint32_t>(1, m_rate / 50 / m_frames))
            return;
        m_sinceRefresh = 0;
        for (int d = 0; d < 4; ++d)
        {
            auto* deck = m_set.getDeck(d);
            if (deck->getTimeLeft() < 1.0f)
                deck->setTimePos(0.5f);
        }
        m_set.refreshAudio(true);
    }

private:
    uint32_t m_rate;
    uint32_t m_frames;
    AppBaseDouble m_app;
    FixedMasterBeat m_beat;
    AudioPipes m_pipes;
    MixerDeck m_set;
    LoadWaiter m_loads;
    bool m_loaded = false;
    AudioWave m_flush[12];
    uint32_t m_sinceRefresh = 0;
};

Rig& rig(uint32_t rate)
{
    static std::unique_ptr<Rig> s_rig;
    static uint32_t s_rate = 0;
    if (!s_rig || s_rate != rate)
    {
        s_rig.reset();
        s_rig = std::make_unique<Rig>(rate);
        s_rate = rate;
    }
    return *s_rig;
}

void deckSetBlock(benchmark::State& state)
{
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    Rig& r = rig(rate);
    if (!r.isLoaded())
    {
        state.SkipWithError("the tracks did not load");
        return;
    }
    r.getSet().setEQMode(static_cast<int>(state.range(1)));
    // The effects' and the equaliser's switch-over passes before the clock runs.
    const uint32_t warmFrames = benchsupport::smokeRun() ? rate / 50 : rate / 2;
    for (uint32_t n = 0; n < warmFrames; n += r.getFrames())
    {
        r.block();
        r.between();
    }

    std::vector<double> times;
    std::vector<double> cpuTimes;
    times.reserve(state.max_iterations);
    cpuTimes.reserve(state.max_iterations);
    QV::RealTimeScope::reportFaults();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        {
            QV::RealTimeScope scope;
            r.block();
        }
        cpuTimes.push_back(threadSeconds() - cpuStart);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        r.between();
    }
    const uint32_t faults = QV::RealTimeScope::reportFaults();

    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    const double period = static_cast<double>(r.getFrames()) / rate;
    const auto percentile = [&](const std::vector<double>& t, double p)
    { return 100.0 * t[std::min(t.size() - 1, static_cast<size_t>(p * t.size()))] / period; };
    state.counters["p50_%"] = percentile(times, 0.5);
    state.counters["p99_%"] = percentile(times, 0.99);
    state.counters["p99.9_%"] = percentile(times, 0.999);
    state.counters["cpu_p50_%"] = percentile(cpuTimes, 0.5);
    state.counters["cpu_p99.9_%"] = percentile(cpuTimes, 0.999);
    state.counters["cpu_max_%"] = 100.0 * cpuTimes.back() / period;
    state.counters["faults"] = faults;
    state.counters["frames"] = r.getFrames();
}

} // namespace

// Rate x EQ mode (0 Classic, 1 P600, 2 NUO4, 3 Xone:92); goal: p99.9 at most 25 %. The rate is
// the outer argument, so each rate sets up its deck set once. Wall-clock figures on a busy machine
// need the audio thread's own priority: run under "chrt -f 50". For figures run
// with --benchmark_min_time=2 or more: the percentiles need thousands of blocks.
BENCHMARK(deckSetBlock)
    ->Apply(
        [](benchmark::internal::Benchmark* b)
        {
            for (int64_t rate : {44100, 96000})
                for (int64_t mode = 0; mode < 4; ++mode)
                    b->Args({rate, mode});
        })
    ->Unit(benchmark::kMicrosecond)
    ->Apply(benchsupport::smokeIterations<16>);
