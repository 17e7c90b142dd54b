// The engine per block, in percent of the block period: the three per-block passes alone with
// four decks loaded, and the whole engine block (passes, five decks under key lock, mixer with an
// EQ and one effect per deck) at 44.1 kHz / 128 frames and 96 kHz / 279 frames, as mean, p99.9
// and max. The tracks are made with sox at start-up.
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "engine/DisqoraEngine.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppBaseDouble.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using benchsupport::runTool;

struct Fixtures
{
    Fixtures()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        m_dir = std::filesystem::temp_directory_path() / ("disqora-engine-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const char* seconds = benchsupport::smokeRun() ? "3" : "30";
        for (const char* rate : {"44100", "96000"})
            runTool({"sox", "-n", "-r", rate, "-c", "2", "-b", "16",
                     (m_dir / (std::string("music") + rate + ".wav")).string(), "synth", seconds, "sine", "200-3000",
                     "pinknoise", "vol", "0.5"});
    }
    ~Fixtures() { std::filesystem::remove_all(m_dir); }
    std::string colon(unsigned rate) const
    {
        return QV::GP::FileName::POSIX2HFSPath((m_dir / ("music" + std::to_string(rate) + ".wav")).string());
    }
    std::filesystem::path m_dir;
};

Fixtures& fixtures()
{
    static Fixtures s_fixtures;
    return s_fixtures;
}

class BenchEngine : public engine::DisqoraEngine
{
public:
    void onAudioRunStop(Control*) override {}
    unsigned getOutputPosition(bool) override { return static_cast<unsigned>(m_frames * 0.022675738); }
    float getOutputBufferAdjust() override { return 0.0f; }
    bool processLoadDeck(unsigned, SmartPtr<ContentEntry>) override { return false; }
    bool processUnloadDeck(unsigned, bool) override { return false; }
    uint64_t m_frames = 0;
};

// Four play decks and the preview deck loaded and playing at tempo 1.05 under key lock.
struct Rig
{
    Rig(unsigned rate)
    {
        unsigned frames = 0;
        m_engine.initEngine(rate, frames, true, &m_app);
        m_frames = frames;
        m_engine.setTimeStretchMode(2);
        engine::deck::MixerDeck& set = m_engine.getDeckSet();
        set.pauseAutoRefresh(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
            static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(fixtures().colon(rate)));
            set.loadDeck(d, entry, 120.0f, 1.0f, false, false);
        }
        set.refreshAudio(true);
        for (int i = 0; i < 500 && (set.hasLoadRequest() || anyLoading()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ControlManager& c = m_engine.getControls();
        for (int d = 0; d < 4; ++d)
        {
            c.getControlByID(engine::DeckTimeStretchOn)->setValue(d, 1);
            c.getControlByID(engine::DeckTempo)->setValue(d, engine::DisqoraEngine::tempoFader(1.05, 0.35));
            c.getControlByID(engine::DeckPlayPause)->setValue(d, 1);
            c.getControlByID(engine::EffectSelect)->setValue(d, d % 6);
        }
        engine::deck::AudioDeckBase* preview = set.getDeck(engine::deck::MixerDeck::c_iPreviewDeck);
        preview->enableTimeStretch(true);
        preview->setTimeStretchPSOLA(false, false);
        preview->setTimeStretchFactor(1.0f / 1.05f);
        preview->setPitch(1.05f);
        preview->start();
        m_left.create(m_frames, rate);
        m_right.create(m_frames, rate);
    }
    ~Rig() { m_engine.deinitEngine(); }
    bool anyLoading()
    {
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
            if (m_engine.getDeckSet().isLoading(d))
                return true;
        return false;
    }
    void keepReading(unsigned block)
    {
        // The read-ahead thread's share, outside the measured time.
        if (block % 8 == 0)
            m_engine.getDeckSet().refreshAudio(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
        {
            engine::deck::AudioDeckBase* deck = m_engine.getDeckSet().getDeck(d);
            if (deck->isFinished() || deck->getTimePos() > 25.0f)
                deck->setPlayPosition(0.0);
        }
    }

    AppBaseDouble m_app;
    BenchEngine m_engine;
    unsigned m_frames = 0;
    AudioWave m_left, m_right;
};

void report(benchmark::State& state, std::vector<double>& percent)
{
    std::sort(percent.begin(), percent.end());
    double sum = 0;
    for (double p : percent)
        sum += p;
    state.counters["mean_%"] = percent.empty() ? 0 : sum / percent.size();
    state.counters["p99.9_%"] = percent.empty() ? 0 : percent[percent.size() * 999 / 1000];
    state.counters["max_%"] = percent.empty() ? 0 : percent.back();
}

// The application's pass (empty here), the engine's control pass and the post pass, with a
// fader and a knob moving every block so that changes reach the mixer.
void passes(benchmark::State& state)
{
    Rig rig(44100);
    const float ms = rig.m_engine.getPipes().getBlockDuration();
    const double period = ms / 1000.0;
    Control* fader = rig.m_engine.getControls().getControlByID(engine::XFader);
    Control* knob = rig.m_engine.getControls().getControlByID(engine::EQLow);
    std::vector<double> percent;
    unsigned block = 0;
    for (auto _ : state)
    {
        fader->setValue(0, block % 256);
        knob->setValue(block % 4, (block * 7) % 256);
        const auto t0 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePre(ms);
        rig.m_engine.updateEngine(ms);
        rig.m_engine.updateEnginePost(ms);
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        percent.push_back(100.0 * seconds / period);
        ++block;
    }
    report(state, percent);
}
BENCHMARK(passes)->UseManualTime();

void engineBlock(benchmark::State& state, unsigned rate)
{
    Rig rig(rate);
    engine::mixer::AudioPipes& pipes = rig.m_engine.getPipes();
    const double period = rig.m_frames / static_cast<double>(rate);
    unsigned block = 0;
    // Warm-up: the key-lock engines set themselves up in their first blocks.
    for (; block < 200; ++block)
    {
        rig.keepReading(block);
        pipes.reset(false);
        rig.m_engine.putAudio(pipes, 0, 1, nullptr);
    }
    std::vector<double> percent;
    percent.reserve(1 << 20);
    for (auto _ : state)
    {
        rig.keepReading(block++);
        const auto t0 = std::chrono::steady_clock::now();
        pipes.reset(false);
        rig.m_engine.putAudio(pipes, 0, 1, nullptr);
        pipes.flushStereo(1, rig.m_left, rig.m_right, 1);
        const auto t1 = std::chrono::steady_clock::now();
        rig.m_engine.m_frames += rig.m_frames;
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        percent.push_back(100.0 * seconds / period);
    }
    report(state, percent);
}
void engineBlock44k(benchmark::State& state)
{
    engineBlock(state, 44100);
}
void engineBlock96k(benchmark::State& state)
{
    engineBlock(state, 96000);
}
BENCHMARK(engineBlock44k)->UseManualTime();
BENCHMARK(engineBlock96k)->UseManualTime();

} // namespace
