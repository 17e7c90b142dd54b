// A mix recorded through the real engine block by block, saved, loaded and replayed, then
// exported to WAV files, one per track, which sox reads and an FFT measures. The export's
// worker renders under the real-time guard while this thread plays the application's main
// thread, loading the tracks the replay asks for.
#include "recording/MixRecorder.h"
#include "recording/MixRecorderHost.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{

// Four pieces work together here: an application double that renders blocks, a host double that
// answers the dialogs, a fixture that records the mix, and the tests. A test records through the
// fixture and calls doWriteMix; the recorder asks the host for a file name, then hands itself to
// the host's progress dialog. There a worker thread steps the export while the calling thread
// serves track loads, which the replay needs to get past a deck that is still loading. The
// application's block counter ties both ends together, since the files must hold exactly the
// frames it rendered.
class MixExportTest;

// The application of the mix recorder: the export renders the engine's next block as the
// application's audio block does, and every service the recorder asks for is noted.
class MixExportApp : public AppBaseDouble
{
public:
    explicit MixExportApp(enginefixture::TestEngine& engine, std::string folder) : m_engine(engine), m_folder(folder) {}
    ControlManager* getControlManager() override { return &m_engine.getControls(); }
    QV::GP::FileName getCollectionDir() override { return QV::GP::FileName(m_folder); }
    QV::GP::FileName getMixesDir() override { return QV::GP::FileName(m_folder); }
    void setPlayMode(int mode) override { m_playMode = mode; }
    bool muteAudio(bool on) override
    {
        m_muted = on;
        return true;
    }
    // Gives the export one block in the two waves. Success with waves of size 0 means a deck is
    // still loading and nothing was rendered; such a pass does not count in m_blocks.
    bool processAudioExport(AudioWave& left, AudioWave& right) override
    {
        engine::deck::MixerDeck& decks = m_engine.getDeckSet();
        decks.refreshAudio(true);
        for (int d = 0; d < engine::deck::MixerDeck::c_iPlayDecks; ++d)
            if (decks.isLoading(d))
            {
                left.setSize(0);
                right.setSize(0);
                return true;
            }
        engine::mixer::AudioPipes& pipes = m_engine.getPipes();
        const uint32_t frames = pipes.getBlockSize();
        // A pass that found a deck loading left the size at 0, so the waves are created again
        // here, ahead of the guard below.
        if (left.getSize() != frames)
        {
            left.create(frames, pipes.getSampleRate());
            right.create(frames, pipes.getSampleRate());
            left.setSize(frames);
            right.setSize(frames);
        }
        {
            // The guard spans just the three render calls; refreshing the decks and creating the
            // waves are done before it starts.
            QV::RealTimeScope guard;
            pipes.reset(false);
            m_engine.putAudio(pipes, 0, 1, nullptr);
            pipes.flushStereo(1, left, right, 1);
        }
        ++m_blocks;
        return true;
    }

    enginefixture::TestEngine& m_engine;
    std::string m_folder;
    int m_playMode = 0;
    bool m_muted = false;
    // Incremented on the worker and running on across exports, so a test with a second export
    // subtracts the count it read before.
    std::atomic<uint32_t> m_blocks{0};
};

// Stands in for the user: accepts each question and dialog at once, and notes message ids and
// offered names for the tests to compare.
class MixExportHost : public recording::MixRecorderHost
{
public:
    explicit MixExportHost(MixExportTest& test) : m_test(test) {}
    bool askQuestion(const char* id) override
    {
        m_messages.push_back(id);
        return true;
    }
    void showNotice(const char* id, bool) override { m_messages.push_back(id); }
    bool doExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks) override
    {
        // The offered name must be noted before the next line overwrites it with the test's
        // choice.
        m_offered.push_back(file.getName());
        file = m_file;
        cutTracks = m_cut;
        return true;
    }
    void doExportProgressDialog(const char* title, recording::MixRecorder& recorder) override;
    void pauseDeckRefresh(bool pause) override { m_paused = pause; }

    MixExportTest& m_test;
    QV::GP::FileName m_file;
    bool m_cut = true;
    // Index of the worker step that cancels instead of rendering. Steps count from 0, so -1
    // matches none of them and the export runs to its end.
    int m_cancelAfter = -1;
    bool m_paused = false;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_offered;
};

class MixExportTest : public enginefixture::EngineTest
{
protected:
    void SetUp() override
    {
        enginefixture::EngineTest::SetUp();
        ASSERT_TRUE(m_store.init(&m_recorderApp));
        // The engine gets the store after init succeeded; TearDown goes the other way and detaches
        // it before deinit, so the engine does not keep a store that is shut down.
        m_engine.setMixAutomation(&m_store);
    }
    void TearDown() override
    {
        m_engine.setMixAutomation(nullptr);
        m_store.deinit();
        enginefixture::EngineTest::TearDown();
    }

public:
    // The application's main thread: hands the replay's load requests to the deck set.
    void serveLoads()
    {
        for (int d = 0; d < 4; ++d)
            m_engine.fetchDeckLoadRequest(d);
        // m_served persists between calls, so a request already handed over is not loaded again
        // when the list has grown.
        for (; m_served < m_engine.m_loads.size(); ++m_served)
        {
            const auto& load = m_engine.m_loads[m_served];
            ASSERT_TRUE(m_engine.getDeckSet().loadDeck(static_cast<int>(load.deck), load.entry, 120.0f, 1.0f, false, false));
        }
    }

protected:
    void setDeck(int d, int play, int volume)
    {
        ctl(engine::DeckPlayPause)->setValue(d, play);
        ctl(102)->setValue(d, volume);
    }
    // Deck A plays 440 Hz, then deck B 660 Hz from tick 520, then deck A 880 Hz from tick 1030,
    // to tick 1400.
    void recordThreeTrackMix()
    {
        loadTrack(0, sine("a440.wav", 12.0, 440.0), 120.0f);
        loadTrack(1, sine("b660.wav", 12.0, 660.0), 120.0f);
        setDeck(0, 1, 255);
        setDeck(1, 0, 0);
        m_store.setRecord(true);
        // Controls change before block(), so tick t already carries them. Decks A, B and A again
        // play for 520, 510 and 370 ticks, much shorter than the 12-second tracks.
        for (uint32_t t = 0; t < 1400; ++t)
        {
            if (t == 520)
            {
                setDeck(0, 0, 0);
                setDeck(1, 1, 255);
            }
            if (t == 1030)
            {
                loadTrack(0, sine("c880.wav", 12.0, 880.0), 120.0f);
                setDeck(0, 1, 255);
                setDeck(1, 0, 0);
            }
            block();
        }
        // Recording stops before the decks are silenced, which keeps that clean-up out of the mix.
        m_store.setRecord(false);
        setDeck(0, 0, 0);
        setDeck(1, 0, 0);
    }
    std::filesystem::path exported(const std::string& file) { return m_dir / file; }
    int soxi(const std::string& option, const std::string& file)
    {
        // The output of soxi is a bare number. EXPECT is used because an ASSERT cannot return from
        // a function with a result.
        const auto r = testsupport::runCommand({"soxi", option, exported(file).string()});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return std::atoi(r.output.c_str());
    }
    // The strongest frequency in the middle of the file's left channel.
    double frequency(const std::string& file)
    {
        const auto raw = m_dir / (file + ".raw");
        // Writes channel 1 as headerless 32-bit floats, so the bytes can be copied straight into
        // the sample vector.
        const auto r = testsupport::runCommand(
            {"sox", exported(file).string(), "-t", "f32", "-c", "1", raw.string(), "remix", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string bytes = testsupport::readFile(raw);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        // Takes at most 8192 samples and at most half the file, centred. For 65536 samples the
        // window starts at 28672, well away from the file's start, where the previous track can
        // still sound. Bins are 44100 / 8192, about 5.4 Hz apart, which fits the 10 Hz tolerance
        // of the tests.
        const size_t n = std::min<size_t>(samples.size() / 2, 8192);
        return deckfixture::peakFrequency(samples.data() + (samples.size() - n) / 2, n, 44100.0);
    }

    // Declaration order matters: the recorder comes after the store, application and host whose
    // addresses it takes, and is destroyed before them.
    recording::AudioControlAutomate m_store;
    MixExportApp m_recorderApp{m_engine, QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":"};
    MixExportHost m_host{*this};
    recording::MixRecorder m_recorder{&m_recorderApp, &m_store, &m_host};
    size_t m_served = 0;
};

// Defined down here because serveLoads needs the complete fixture class. It returns when the
// export has ended, so doWriteMix can be checked right after its call.
void MixExportHost::doExportProgressDialog(const char*, recording::MixRecorder& recorder)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        int steps = 0;
        while (recorder.isMixExportRunning())
        {
            // With m_cancelAfter at 20, steps 0 to 19 process the export and the next one cancels
            // it.
            if (steps++ == m_cancelAfter)
                recorder.cancelMixExport();
            else
                recorder.processMixExport();
        }
        // Set after the last use of the recorder, so the loop below keeps serving loads as long as
        // the worker may wait for one.
        done = true;
    });
    while (!done)
    {
        m_test.serveLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The worker uses done by reference, and destroying a thread that was not joined would end the
    // program.
    worker.join();
}

TEST_F(MixExportTest, ARecordedMixReplaysToTheSameControlValuesAfterSaveAndLoad)
{
    loadTrack(0, sine("a440.wav", 12.0, 440.0), 120.0f);
    std::vector<std::array<int, 3>> recorded;
    m_store.setRecord(true);
    for (int t = 0; t < 600; ++t)
    {
        // Three patterns: control 5 changes every tick and wraps from 255 to 0, control 102 drops
        // by one every third tick from 255 to 56, and play is on for ticks 100 to 399.
        ctl(5)->setValue(0, t % 256);
        ctl(102)->setValue(0, 255 - t / 3);
        ctl(engine::DeckPlayPause)->setValue(0, t >= 100 && t < 400 ? 1 : 0);
        block();
        // Read back after the block, so the replay is compared with what the controls held then,
        // not with what was set.
        recorded.push_back({ctl(5)->getValue(0), ctl(102)->getValue(0), ctl(engine::DeckPlayPause)->getValue(0)});
    }
    m_store.setRecord(false);
    // A dropped tick would shift the replay against the recorded values, which are compared by
    // index.
    ASSERT_EQ(m_store.getDroppedTicks(), 0u);
    ASSERT_TRUE(m_store.save(QV::GP::FileName(deckfixture::colon(m_dir / "x.qrw")), false));
    // Empties the store, so the values replayed below must come from the file.
    m_store.reset(true);
    ASSERT_TRUE(m_store.load(QV::GP::FileName(deckfixture::colon(m_dir / "x.qrw"))));
    ASSERT_EQ(m_store.getRecordedTicks(), 600u);
    EXPECT_EQ(m_store.getTracks(), 1);

    m_store.setAutomate(true);
    m_store.clearRepositionPending(); // the track is loaded already
    for (size_t t = 0; t < recorded.size(); ++t)
    {
        block();
        ASSERT_EQ(ctl(5)->getValue(0), recorded[t][0]) << t;
        ASSERT_EQ(ctl(102)->getValue(0), recorded[t][1]) << t;
        ASSERT_EQ(ctl(engine::DeckPlayPause)->getValue(0), recorded[t][2]) << t;
    }
    // All 600 ticks are used up; this further block finds no data.
    block();
    EXPECT_FALSE(m_store.getAutomate()) << "the engine ends the replay with the data";
}

TEST_F(MixExportTest, AMixIsExportedToOneSixteenBitFilePerTrack)
{
    recordThreeTrackMix();
    // The track changes at ticks 520 and 1030 get markers at 512 and 1024, the multiples of 256
    // before them.
    ASSERT_EQ(m_store.getMarkers(), (std::vector<uint32_t>{0, 512, 1024}));
    m_host.m_file = QV::GP::FileName(deckfixture::colon(m_dir / "MixTrack.wav"));
    ASSERT_TRUE(m_recorder.doWriteMix());
    EXPECT_EQ(m_host.m_offered, (std::vector<std::string>{"MixTrack.wav"}));
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"IDS_MSG_RECORDING_DONE"}));
    EXPECT_TRUE(m_recorder.isMixExportCompleted());
    EXPECT_FALSE(m_store.getAutomate());
    EXPECT_FALSE(m_recorderApp.m_muted);
    EXPECT_FALSE(m_host.m_paused);

    const uint32_t frames = m_frames;
    uint64_t total = 0;
    const char* files[] = {"MixTrack01.wav", "MixTrack02.wav", "MixTrack03.wav"};
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::exists(exported(file)));
        EXPECT_EQ(soxi("-b", file), 16);
        EXPECT_EQ(soxi("-c", file), 2);
        EXPECT_EQ(soxi("-r", file), 44100);
        total += static_cast<uint64_t>(soxi("-s", file));
    }
    EXPECT_FALSE(std::filesystem::exists(exported("MixTrack04.wav")));
    // soxi counts samples per channel, so a stereo file of n blocks reports n * frames. The sum
    // over the files shows that no block is lost or doubled at a cut.
    EXPECT_EQ(total, uint64_t(m_recorderApp.m_blocks) * frames) << "every rendered block, nothing else";
    // A new file starts at the first group of 16 blocks past the track's marker.
    const int64_t second = soxi("-s", files[1]) / frames;
    const int64_t third = soxi("-s", files[2]) / frames;
    // The second track spans 1024 - 512 = 512 blocks, and the third 1400 - 1024 = 376. The
    // tolerance of 16 allows for cuts falling on the next group.
    EXPECT_NEAR(second, 512, 16);
    EXPECT_NEAR(third, 1400 - 1024, 16);
    EXPECT_NEAR(frequency(files[0]), 440.0, 10.0);
    EXPECT_NEAR(frequency(files[1]), 660.0, 10.0);
    EXPECT_NEAR(frequency(files[2]), 880.0, 10.0);

    // Without cutting, one file under the chosen name; the dialog offers the last name again.
    m_host.m_cut = false;
    m_host.m_file = QV::GP::FileName(deckfixture::colon(m_dir / "Whole.wav"));
    const uint32_t before = m_recorderApp.m_blocks;
    ASSERT_TRUE(m_recorder.doWriteMix());
    // Offered is the name chosen for the cut export, without a track number.
    EXPECT_EQ(m_host.m_offered.back(), "MixTrack.wav");
    EXPECT_EQ(static_cast<uint64_t>(soxi("-s", "Whole.wav")), uint64_t(m_recorderApp.m_blocks - before) * frames);
}

TEST_F(MixExportTest, ACancelledExportKeepsItsFileAndStopsThePlayback)
{
    recordThreeTrackMix();
    m_host.m_file = QV::GP::FileName(deckfixture::colon(m_dir / "MixTrack.wav"));
    m_host.m_cancelAfter = 20;
    ASSERT_TRUE(m_recorder.doWriteMix());
    EXPECT_FALSE(m_recorder.isMixExportCompleted());
    EXPECT_TRUE(m_host.m_messages.empty()) << "no completion message";
    EXPECT_FALSE(m_store.getAutomate());
    EXPECT_TRUE(std::filesystem::exists(exported("MixTrack01.wav")));
    // The cancel comes while the first track is being written, so this one file holds all rendered
    // blocks and its header must state that length.
    EXPECT_EQ(static_cast<uint64_t>(soxi("-s", "MixTrack01.wav")), uint64_t(m_recorderApp.m_blocks) * m_frames);

    // An empty mix exports nothing.
    m_store.reset(true);
    EXPECT_FALSE(m_recorder.doWriteMix());
    // The cancelled export left the message list empty, so this single entry comes from the
    // refused call.
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"IDS_MSG_NO_RECORDING"}));
}

} // namespace
