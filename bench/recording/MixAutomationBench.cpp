// The mix automation's costs, over the real engine and its 149 recorded control channels:
// - TickRecordReplay: one tick recorded (every tenth channel changed) plus one tick replayed
//   into the controls by a second store, in percent of the tick period (2.9 ms). Goal: at most 1 %.
// - Export: the mix export with four playing decks without key lock at 44.1 kHz, as a multiple
//   of real time (audio seconds written per second). Goal: at least 5x.
// CTest's smoke run (DISQORA_BENCH_SMOKE set) exports 1 s of mix once and replays a take of 500
// ticks, timing 100.
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "engine/DisqoraEngine.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Init_XML.h"
#include "recording/AudioControlAutomate.h"
#include "recording/MixRecorder.h"
#include "recording/MixRecorderHost.h"
#include "recording/MixTicks.h"
#include "tests/support/AppBaseDouble.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{

// Measures the recording and replay of control automation, and a whole mix export, against an
// engine set up in the process. A shared fixture prepares the libraries once and holds a temporary
// folder for the music, the take and the export. The replay benchmark saves a take from one store,
// loads it into another and then steps both once per iteration. The export benchmark loads four
// decks, records a mix by rendering blocks through the app double, then rewinds the store and has
// the recorder export it. Stores are attached to the engine before recording and detached before
// they are deinitialised.
struct MixBenchFiles
{
    MixBenchFiles()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        ContentEntry::initSinkCS();
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        // The process id keeps runs side by side out of each other's folder, which the destructor
        // removes whole.
        m_dir = std::filesystem::temp_directory_path() / ("disqora-mix-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        benchsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", (m_dir / "music.wav").string(),
                               "synth", "60", "sine", "200-3000", "pinknoise", "vol", "0.5"});
    }
    ~MixBenchFiles() { std::filesystem::remove_all(m_dir); }
    std::string colon(const std::string& name) const
    {
        // FileName is given colon-separated HFS paths here, so each POSIX path is converted first.
        return QV::GP::FileName::POSIX2HFSPath((m_dir / name).string());
    }
    std::filesystem::path m_dir;
};

MixBenchFiles& mixBenchFiles()
{
    // Built on the first call and destroyed at program exit, so both benchmarks share one set-up
    // and one run of sox.
    static MixBenchFiles s_files;
    return s_files;
}

// Fixed answers in place of an audio output: the position and buffer adjustment stay 0, and deck
// loads and unloads are accepted without further work.
class MixBenchEngine : public engine::DisqoraEngine
{
public:
    void onAudioRunStop(Control*) override {}
    unsigned getOutputPosition(bool) override { return 0; }
    float getOutputBufferAdjust() override { return 0.0f; }
    bool processLoadDeck(unsigned, SmartPtr<ContentEntry>) override { return true; }
    bool processUnloadDeck(unsigned, bool) override { return true; }
};

// Renders the engine's next block for the export, as the application's audio block does.
class MixBenchApp : public AppBaseDouble
{
public:
    explicit MixBenchApp(MixBenchEngine& engine) : m_engine(engine) {}
    ControlManager* getControlManager() override { return &m_engine.getControls(); }
    // Order matters: the decks are refreshed, the pipes cleared, the engine renders into them, and
    // only then is the stereo result copied to left and right.
    bool processAudioExport(AudioWave& left, AudioWave& right) override
    {
        engine::deck::MixerDeck& decks = m_engine.getDeckSet();
        decks.refreshAudio(true);
        engine::mixer::AudioPipes& pipes = m_engine.getPipes();
        const uint32_t frames = pipes.getBlockSize();
        // The waves are made on the first block and again only if the block size changes, so later
        // blocks reuse their memory.
        if (left.getSize() != frames)
        {
            left.create(frames, pipes.getSampleRate());
            right.create(frames, pipes.getSampleRate());
        }
        pipes.reset(false);
        m_engine.putAudio(pipes, 0, 1, nullptr);
        pipes.flushStereo(1, left, right, 1);
        m_frames += frames;
        return true;
    }
    MixBenchEngine& m_engine;
    // Frames rendered since construction, over recording and export alike; callers take
    // differences.
    uint64_t m_frames = 0;
};

// Lets the export run unattended: questions are answered with yes, and notices and progress
// dialogs do nothing.
class MixBenchHost : public recording::MixRecorderHost
{
public:
    bool askQuestion(const char*) override { return true; }
    void showNotice(const char*, bool) override {}
    bool doExportDialog(const char*, QV::GP::FileName&, bool&) override { return false; }
    void doExportProgressDialog(const char*, recording::MixRecorder&) override {}
    void pauseDeckRefresh(bool) override {}
};

void BM_MixTickRecordReplay(benchmark::State& state)
{
    // Called for its side effect: the first call sets up the libraries before the engine is
    // initialised.
    mixBenchFiles();
    AppBaseDouble app;
    MixBenchEngine engine;
    unsigned frames = 0;
    engine.initEngine(44100, frames, true, &app);
    recording::AudioControlAutomate recorder;
    recording::AudioControlAutomate player;
    recorder.init(&app);
    player.init(&app);
    engine.setMixAutomation(&recorder);
    engine.setMixAutomation(&player); // registers the same 149 channels with the player
    ControlManager& controls = engine.getControls();
    Control* volume = controls.getControlByID(102);
    Control* fader = controls.getControlByID(5);
    Control* low = controls.getControlByID(301);

    // The player replays a take of 20,000 ticks recorded the same way.
    recorder.setRecord(true);
    for (int t = 0; t < (benchsupport::smokeRun() ? 500 : 20000); ++t)
    {
        // The values depend on t alone, so each run records the same take. At t = 205 the fader
        // gets 205, and index 1 gets volume 5 and low 5.
        fader->setValue(0, t % 256);
        volume->setValue(t % 4, t % 200);
        low->setValue(t % 4, t % 100);
        recorder.recordAutomatedValues();
    }
    recorder.setRecord(false);
    const auto take = mixBenchFiles().colon("take.qrw");
    // The take passes from one store to the other through the file, so it must be saved before the
    // player loads it and before the recorder is reset.
    recorder.save(QV::GP::FileName(take), false);
    player.load(QV::GP::FileName(take));
    recorder.reset(true);
    recorder.setRecord(true);
    player.setAutomate(true);
    player.clearRepositionPending();

    uint32_t t = 0;
    unsigned posA = 0, posB = 0;
    for (auto _ : state)
    {
        fader->setValue(0, static_cast<int>(t % 256));
        volume->setValue(t % 4, static_cast<int>(t % 200));
        low->setValue(t % 4, static_cast<int>(t % 100));
        recorder.recordAutomatedValues();
        // When the player has no more values to give, it is put back to the start with the clock
        // stopped, so that rewinding stays out of the figure.
        if (!player.getAutomatedValues(true, true, &posA, &posB))
        {
            state.PauseTiming();
            player.setPosition(0);
            state.ResumeTiming();
        }
        ++t;
    }
    // A rate divides by the measured time and kInvert turns the result over, which leaves time *
    // 100 / (iterations * tick length). With a 2.9 ms tick, 1000 iterations in 14.5 ms give 0.5
    // percent.
    state.counters["percent_of_tick"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * recording::c_dSecondsPerTick / 100.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    player.setAutomate(false);
    recorder.setRecord(false);
    // The engine lets go of the store before either store is deinitialised.
    engine.setMixAutomation(nullptr);
    recorder.deinit();
    player.deinit();
    engine.deinitEngine();
}
BENCHMARK(BM_MixTickRecordReplay)->Unit(benchmark::kMicrosecond)->Apply(benchsupport::smokeIterations<100>);

void BM_MixExport(benchmark::State& state)
{
    MixBenchFiles& files = mixBenchFiles();
    AppBaseDouble deckApp;
    MixBenchEngine engine;
    unsigned frames = 0;
    engine.initEngine(44100, frames, true, &deckApp);
    engine::deck::MixerDeck& decks = engine.getDeckSet();
    // Refreshing is done by hand here: once below to start the loads, then before each rendered
    // block.
    decks.pauseAutoRefresh(true);
    for (int d = 0; d < 4; ++d)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&deckApp, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(files.colon("music.wav")));
        decks.loadDeck(d, entry, 120.0f, 1.0f, false, false);
    }
    decks.refreshAudio(true);
    // Two waits of at most 5 s each (500 times 10 ms): first until no load request is left, then
    // until no deck reports that it is loading.
    for (int i = 0; i < 500 && decks.hasLoadRequest(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int i = 0; i < 500; ++i)
    {
        bool loading = false;
        for (int d = 0; d < 4; ++d)
            loading = loading || decks.isLoading(d);
        if (!loading)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    MixBenchApp app(engine);
    recording::AudioControlAutomate store;
    store.init(&app);
    engine.setMixAutomation(&store);
    ControlManager& controls = engine.getControls();
    for (int d = 0; d < 4; ++d)
        controls.getControlByID(engine::DeckPlayPause)->setValue(d, 1);
    // A 20-second mix of the four playing decks (1 s in the smoke run), recorded block by block.
    AudioWave left, right;
    store.setRecord(true);
    // One rendered block stands for one tick, so the loop count is the mix length in ticks.
    const uint32_t ticks = recording::secondsToTicks(benchsupport::smokeRun() ? 1.0 : 20.0);
    for (uint32_t t = 0; t < ticks; ++t)
    {
        controls.getControlByID(5)->setValue(0, static_cast<int>(t % 256));
        // Rendering the block is also what records it: the store is attached to the engine, and
        // this loop never calls the store itself.
        app.processAudioExport(left, right);
    }
    store.setRecord(false);

    MixBenchHost host;
    recording::MixRecorder recorder(&app, &store, &host);
    const QV::GP::FileName target(files.colon("export.wav"));
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        store.setPosition(0);
        // Recording the mix has already raised m_frames, so the export is counted from this value.
        const uint64_t before = app.m_frames;
        recorder.startMixExport(target, false);
        store.clearRepositionPending(); // the decks hold their tracks already
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Each call does one part of the export, and the recorder itself tells when the mix is
        // finished.
        while (recorder.isMixExportRunning())
            recorder.processMixExport();
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audioSeconds += (app.m_frames - before) / 44100.0;
    }
    // Seconds of audio per second of wall time, summed over the iterations: two exports of 882,000
    // frames are 40 s of audio, and 4 s of work on them would give 10.
    state.counters["x_realtime"] = audioSeconds / wallSeconds;
    engine.setMixAutomation(nullptr);
    store.deinit();
    engine.deinitEngine();
}
// A fixed count keeps Google Benchmark from calling the function repeatedly to find one, which
// would load the decks and record the mix again.
BENCHMARK(BM_MixExport)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 2);

} // namespace
