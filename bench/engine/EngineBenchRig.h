// The engine the engine benchmarks measure, set up once for all of them: the application's deck
// logic over the engine (what the application object derives from), with an output clock counted
// in handed-out frames, and the five decks loaded with a track made by sox at start-up.
#pragma once

#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "engine/logic/DeckLogic.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppBaseDouble.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace enginebench
{

// The tracks, one per sample rate (a sweep with pink noise, 30 s; 3 s in the smoke run), made
// once per program in a folder of its own and removed at exit, and the file types that loading
// them needs.
class Tracks
{
public:
    static Tracks& get()
    {
        static Tracks s_tracks;
        return s_tracks;
    }
    // The track at that rate as a colon path, made on first use.
    std::string colon(unsigned rate)
    {
        const std::filesystem::path file = m_dir / ("music" + std::to_string(rate) + ".wav");
        if (!std::filesystem::exists(file))
            benchsupport::runTool({"sox", "-n", "-r", std::to_string(rate), "-c", "2", "-b", "16", file.string(),
                                   "synth", benchsupport::smokeRun() ? "3" : "30", "sine", "200-3000", "pinknoise",
                                   "vol", "0.5"});
        return QV::GP::FileName::POSIX2HFSPath(file.string());
    }

private:
    Tracks()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        m_dir = std::filesystem::temp_directory_path() / ("disqora-engine-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    ~Tracks()
    {
        DisqoraFileTypes::staticDeinit();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::filesystem::path m_dir;
};

// The application's side of the engine: its deck logic, the output clock of the audio block, and
// the times of the three per-block passes of the last block when asked for.
class Engine : public engine::DeckLogic
{
public:
    unsigned getOutputPosition(bool) override { return static_cast<unsigned>(m_frames * 0.022675738); }
    float getOutputBufferAdjust() override { return 0.0f; }
    void onDeckEntryChanged(int, SmartPtr<ContentEntry>) override {}

    // Audio thread: the passes, each timed while m_timePasses is set.
    void updateEnginePre(float ms) override { timePass([&] { DeckLogic::updateEnginePre(ms); }, m_preSeconds); }
    void updateEngine(float ms) override { timePass([&] { DeckLogic::updateEngine(ms); }, m_controlSeconds); }
    void updateEnginePost(float ms) override { timePass([&] { DeckLogic::updateEnginePost(ms); }, m_postSeconds); }

    uint64_t m_frames = 0;
    bool m_timePasses = false;
    double m_preSeconds = 0;
    double m_controlSeconds = 0;
    double m_postSeconds = 0;

private:
    template <class Pass>
    void timePass(Pass pass, double& taken)
    {
        if (!m_timePasses)
            return pass();
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        taken = seconds(t0);
    }
    static double seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

// The engine at a rate with its block picked (128 frames at 44.1 kHz, 279 at 96 kHz), the five
// decks loaded with the rate's track at 120 BPM and stopped after the start-up block, and the
// master pair's waves.
class Rig
{
public:
    // timeStretchMode: set before the loads when not negative (2: the time-stretch layer).
    explicit Rig(unsigned rate, int timeStretchMode = -1) : m_rate(rate)
    {
        const std::string track = Tracks::get().colon(rate);
        unsigned frames = 0;
        m_engine.initEngine(rate, frames, true, &m_app);
        m_frames = frames;
        if (timeStretchMode >= 0)
            m_engine.setTimeStretchMode(static_cast<unsigned>(timeStretchMode));
        engine::deck::MixerDeck& set = m_engine.getDeckSet();
        set.pauseAutoRefresh(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
            static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(track));
            set.loadDeck(d, entry, 120.0f, 1.0f, false, false);
        }
        for (int i = 0; i < 500 && (set.hasLoadRequest() || anyLoading()); ++i)
        {
            set.refreshAudio(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_left.create(m_frames, rate);
        m_right.create(m_frames, rate);
        // The first pass applies every control once (all start with their change bits set, and
        // "Master Start/Stop" at 0 stops the decks), as when the application starts: the commands
        // of a benchmark come after it.
        renderBlock();
    }
    ~Rig() { m_engine.deinitEngine(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool anyLoading()
    {
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
            if (m_engine.getDeckSet().isLoading(d))
                return true;
        return false;
    }
    bool allLoaded()
    {
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
            if (!m_engine.getDeckSet().getDeck(d)->isLoaded())
                return false;
        return true;
    }
    // Whether the first `decks` decks play.
    bool running(int decks)
    {
        for (int d = 0; d < decks; ++d)
            if (!m_engine.getDeckSet().getDeck(d)->isRunning())
                return false;
        return true;
    }
    double period() const { return m_frames / static_cast<double>(m_rate); }

    // One engine block the way the application's audio block runs it on the audio thread: the
    // routing pool reset and stamped with the output clock, the block rendered, the master pair
    // flushed, the clock advanced.
    void renderBlock()
    {
        engine::mixer::AudioPipes& pipes = m_engine.getPipes();
        pipes.reset(false);
        pipes.m_dDeviceTime = m_engine.m_frames * 1000.0 / m_rate;
        m_engine.putAudio(pipes, 0, 1, nullptr);
        pipes.flushStereo(1, m_left, m_right, 1);
        m_engine.m_frames += m_frames;
    }
    // The read-ahead thread's share, run between blocks: every eighth block (about its 20 ms
    // pace) a pass over the caches; a deck near the end of the track starts over.
    void keepReading(unsigned block)
    {
        if (block % 8 == 0)
            m_engine.getDeckSet().refreshAudio(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
        {
            engine::deck::AudioDeckBase* deck = m_engine.getDeckSet().getDeck(d);
            if (deck->isFinished() || deck->getTimePos() > 25.0f)
                deck->setPlayPosition(0.0);
        }
    }

    // Presses play on each of the first `decks` decks that has stopped.
    void keepPlaying(int decks)
    {
        Control* play = m_engine.getControls().getControlByID(engine::DeckPlayPause);
        for (int d = 0; d < decks; ++d)
            if (!m_engine.getDeckSet().getDeck(d)->isRunning())
                play->setValue(d, 1);
    }

    unsigned m_rate;
    AppBaseDouble m_app;
    Engine m_engine;
    unsigned m_frames = 0;
    AudioWave m_left, m_right;
};

} // namespace enginebench
