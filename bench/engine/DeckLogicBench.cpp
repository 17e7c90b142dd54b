// The application's per-block deck logic (its pre and post passes) with four decks playing and
// looping beat loops, and cue, jump and loop-move commands arriving, in percent of the block
// period at 44.1 kHz / 128 frames (goal at most 2 %), as mean, p99.9 and max. The engine's own
// control pass and rendering run between the measured passes, outside the timing.
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "engine/DeckLogic.h"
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

// Times the deck logic block by block on a real engine whose clock moves only as blocks are
// rendered. The rig makes a track, loads it into the decks and starts four of them looping. The
// benchmark then sends commands, runs the pre, control and post passes in that order, renders the
// block and advances m_frames, which the next block's passes see as the output position.
class DeckLogicBenchEngine : public engine::DeckLogic
{
public:
    // One frame at 44.1 kHz lasts 1000 / 44100 = 0.022675738 ms, so 44100 frames read as 1000 ms;
    // fractions are cut off.
    unsigned getOutputPosition(bool) override { return static_cast<unsigned>(m_frames * 0.022675738); }
    float getOutputBufferAdjust() override { return 0.0f; }
    void onDeckEntryChanged(int, SmartPtr<ContentEntry>) override {}
    uint64_t m_frames = 0;
};

struct DeckLogicRig
{
    DeckLogicRig()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        // The process id keeps two runs at the same time from sharing a folder, which the
        // destructor deletes.
        m_dir = std::filesystem::temp_directory_path() / ("disqora-decklogic-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const auto track = m_dir / "music.wav";
        benchsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track.string(), "synth", benchsupport::smokeRun() ? "3" : "30",
                               "sine", "200-3000", "vol", "0.5"});
        unsigned frames = 0;
        m_engine.initEngine(44100, frames, true, &m_app);
        // initEngine picks the block size and hands it back through its reference argument, so it
        // is known only from here on.
        m_frames = frames;
        engine::deck::MixerDeck& set = m_engine.getDeckSet();
        set.pauseAutoRefresh(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
            static_cast<ContentEntryTrack*>(entry.get())
                ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(track.string())));
            set.loadDeck(d, entry, 120.0f, 1.0f, false, false);
        }
        // Waits for requests not yet taken up as well as loads under way, driving the refresh
        // itself. It gives up after 500 waits of 10 ms, about five seconds, whether or not the
        // decks are ready.
        for (int i = 0; i < 500 && (set.hasLoadRequest() || loading()); ++i)
        {
            set.refreshAudio(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ControlManager& c = m_engine.getControls();
        for (int d = 0; d < 4; ++d)
        {
            engine::deck::AudioDeckBase::CuePoint marker;
            marker.m_type = 4;
            marker.m_pos = 0.0;
            set.getDeck(d)->addCuePoint(marker);
            // The decks start at 1000, 2000, 3000 and 4000, so their loops are set at different
            // places in the same track.
            set.getDeck(d)->setPlayPosition(1000.0 * (d + 1));
            c.getControlByID(engine::DeckPlayPause)->setValue(d, 1);
            c.getControlByID(engine::AppLoopSetIn)->setValue(d, 1);
        }
        m_left.create(m_frames, 44100);
        m_right.create(m_frames, 44100);
    }
    ~DeckLogicRig()
    {
        // The engine shuts down before the file types and the folder with the track its decks have
        // loaded.
        m_engine.deinitEngine();
        DisqoraFileTypes::staticDeinit();
        std::filesystem::remove_all(m_dir);
    }
    bool loading()
    {
        for (int d = 0; d < engine::deck::MixerDeck::c_iDecks; ++d)
            if (m_engine.getDeckSet().isLoading(d))
                return true;
        return false;
    }

    std::filesystem::path m_dir;
    // Declared before m_engine, which is given its address, so it is built first and destroyed
    // last.
    AppBaseDouble m_app;
    DeckLogicBenchEngine m_engine;
    unsigned m_frames = 0;
    AudioWave m_left, m_right;
};

void deckLogicPasses(benchmark::State& state)
{
    DeckLogicRig rig;
    engine::mixer::AudioPipes& pipes = rig.m_engine.getPipes();
    const float ms = pipes.getBlockDuration();
    // In seconds: 128 frames at 44.1 kHz last about 2.9 ms, so passes taking 29 µs together count
    // as 1 %.
    const double period = ms / 1000.0;
    ControlManager& c = rig.m_engine.getControls();
    std::vector<double> percent;
    // Room for about a million blocks up front, so that the vector does not reallocate in the
    // middle of a run.
    percent.reserve(1 << 20);
    unsigned block = 0;
    for (auto _ : state)
    {
        // Commands arrive now and then, as a controller would send them.
        const int d = static_cast<int>(block % 4);
        // The three commands fall on blocks 0, 16 and 32 of every 64, so no block carries more
        // than one of them.
        if (block % 64 == 0)
            c.getControlByID(engine::AppDeckJumpBeatsFine)->setValue(d, 64);
        if (block % 64 == 16)
            c.getControlByID(engine::AppLoopMoveForward)->setValue(d, 1);
        if (block % 64 == 32)
            c.getControlByID(engine::AppDeckCueNext)->setValue(d, 1);
        // Every eighth block is about every 23 ms. It runs before the first time stamp, so reading
        // audio is not counted.
        if (block % 8 == 0)
            rig.m_engine.getDeckSet().refreshAudio(true);

        const auto t0 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePre(ms);
        const auto t1 = std::chrono::steady_clock::now();
        // Has to run between the two measured passes to keep the engine's order; its time, t1 to
        // t2, is left out of the sum below.
        rig.m_engine.updateEngine(ms);
        const auto t2 = std::chrono::steady_clock::now();
        rig.m_engine.updateEnginePost(ms);
        const auto t3 = std::chrono::steady_clock::now();
        // The deck set renders the block, outside the timing.
        pipes.reset(false);
        rig.m_engine.getDeckSet().putAudio(pipes, 0, nullptr);
        rig.m_engine.m_frames += rig.m_frames;

        const double seconds =
            std::chrono::duration<double>(t1 - t0).count() + std::chrono::duration<double>(t3 - t2).count();
        // With manual timing the library uses this value instead of its own clock, so commands,
        // refresh and rendering stay out of the result.
        state.SetIterationTime(seconds);
        percent.push_back(100.0 * seconds / period);
        ++block;
    }
    // Both the percentile and the maximum are read by position, so the values must be in ascending
    // order.
    std::sort(percent.begin(), percent.end());
    double sum = 0;
    for (double p : percent)
        sum += p;
    state.counters["mean_%"] = percent.empty() ? 0 : sum / percent.size();
    // For 2000 blocks this is index 1998, the second highest value. Up to 1000 blocks it is the
    // last index, so the figure equals the maximum.
    state.counters["p99.9_%"] = percent.empty() ? 0 : percent[percent.size() * 999 / 1000];
    state.counters["max_%"] = percent.empty() ? 0 : percent.back();
}
BENCHMARK(deckLogicPasses)->UseManualTime();

} // namespace
