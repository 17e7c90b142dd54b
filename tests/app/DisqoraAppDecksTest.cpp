// The running application's deck commands: the program's own application object, started as the
// program starts it, driven only through its controls. A track made by sox is loaded into deck A
// from the play cursor, played, cued, jumped back to its cue and looped, while the test renders
// the engine's blocks under the real-time guard and measures the master output.
#include "app/DisqoraAppMac.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "engine/logic/ApplicationControls.h"
#include "engine/EngineControls.h"
#include "foundation/Log.h"
#include "foundation/RealTimeScope.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{

constexpr double kDecksToneHz = 1000.0;

// What the application's observers hear of the decks.
class DecksEntrySink : public IAppBaseSink
{
public:
    void onDeckEntryChanged(IAppBase*, int deck, SmartPtr<ContentEntry>& entry) override
    {
        std::lock_guard lock(m_mutex);
        m_changes.emplace_back(deck, entry.get() != nullptr);
    }
    std::vector<std::pair<int, bool>> changes()
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, bool>> m_changes;
};

// The master pair's level and its rough frequency over a stretch of rendered blocks.
struct DecksLevel
{
    double rms = 0.0;
    double frequency = 0.0;
};

class DisqoraAppDecksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_decksDir = new testsupport::TempDir;
        testsupport::openAppSuite(s_decksDir->path());
    }
    static void TearDownTestSuite()
    {
        testsupport::closeAppSuite();
        delete s_decksDir;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_app.start());
        // The test is the audio thread: no device renders meanwhile.
        if (m_app->isAudioRunning())
            m_app->stopAudio();
        m_frames = m_app->getPipes().getBlockSize();
        m_rate = unsigned(m_app->getPipes().getSampleRate());
        ASSERT_GT(m_frames, 0u);
        for (auto& pair : m_outputs)
            for (AudioWave& wave : pair)
                wave.create(m_frames, m_rate);
        m_app->addCallbackSink(&m_sink);
    }
    void TearDown() override
    {
        if (m_app)
            m_app->removeCallbackSink(&m_sink);
        // The list goes with the application's play cursor, while its managers still exist.
        m_list = nullptr;
        m_app.stop();
    }

    Control* ctl(unsigned id) { return m_app->getControlManager()->getControlByID(id); }

    // The main window's update and the application timer's deck requests, between two blocks.
    void reactions()
    {
        m_app->getControlManager()->processControlSinks(1, Control::eDirtySinkClass1);
        m_app->getControlManager()->processControlSinks(2, Control::eDirtySinkClass2);
        m_app->processDeckRequests();
    }

    // Renders ms of engine blocks as the device would, with the reactions between blocks; the
    // master pair's level over them.
    DecksLevel render(double ms)
    {
        const auto blocks = size_t(ms * m_rate / 1000.0 / m_frames) + 1;
        double sum = 0.0;
        size_t crossings = 0;
        float last = 0.0f;
        for (size_t b = 0; b < blocks; ++b)
        {
            m_app->getDeckSet().refreshAudio(true);
            {
                QV::RealTimeScope guard;
                m_app->processAudio(m_inputs, m_outputs, m_frames);
            }
            const float* left = m_outputs[0][0].getData();
            for (unsigned i = 0; i < m_frames; ++i)
            {
                sum += double(left[i]) * left[i];
                crossings += (last < 0.0f) != (left[i] < 0.0f) ? 1 : 0;
                last = left[i];
            }
            reactions();
        }
        const double frames = double(blocks) * m_frames;
        return {std::sqrt(sum / frames), double(crossings) / 2.0 * m_rate / frames};
    }

    double position() { return m_app->getDeck(0)->getPlayPosition(false, 0, true); }

    // A 20 s tone at 120 BPM in the play cursor's list.
    void queueTone()
    {
        const auto track = s_decksDir->path() / "decks-tone.wav";
        if (!std::filesystem::exists(track))
        {
            ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track.string(),
                                               "synth", "20", "sine", "1000", "vol", "0.5"})
                          .exitCode,
                      0);
        }
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_app.get(), eContentEntryTypeTrack);
        auto* tone = static_cast<ContentEntryTrack*>(entry.get());
        tone->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(track.string())));
        tone->setTitle(String("Tone"));
        tone->setBPM(120.0f);
        tone->setBPMQuality(1.0f);
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentCollectionManager> manager = m_app->getContentCollectionManager();
        m_list = ContentList::create(m_app.get(), eContentListTypeList, manager, none);
        ASSERT_GE(m_list->add(entry, -1, false, true, true), 0);
        m_app->getPlaylistAccessor()->attachContentList(m_list, true);
    }

    static testsupport::TempDir* s_decksDir;
    testsupport::AppRun<> m_app;
    unsigned m_frames = 0;
    unsigned m_rate = 0;
    AudioWave m_inputs[8];
    AudioWave m_outputs[6][2];
    DecksEntrySink m_sink;
    SmartPtr<ContentList> m_list;
};

testsupport::TempDir* DisqoraAppDecksTest::s_decksDir = nullptr;

TEST_F(DisqoraAppDecksTest, ControlsLoadPlayCueAndLoopDeckAOnTheMasterOutput)
{
    using namespace engine;
    queueTone();
    // "Deck Load Next" on an empty deck loads the cursor's next track at once.
    ctl(AppDeckLoadNext)->setValue(0, 1);
    reactions();
    engine::deck::AudioDeckBase* deck = nullptr;
    for (int i = 0; i < 500 && !(deck && deck->isLoaded()); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        deck = m_app->getDeck(0);
    }
    ASSERT_TRUE(deck && deck->isLoaded());
    EXPECT_EQ(ctl(AppDeckLoadNext)->getValue(0), 0) << "the command is consumed";
    // The load thread marks the deck loaded before it tells the observers.
    bool heard = false;
    for (int i = 0; i < 500 && !heard; ++i)
    {
        const auto changes = m_sink.changes();
        heard = std::find(changes.begin(), changes.end(), std::make_pair(0, true)) != changes.end();
        if (!heard)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(heard) << "the observers heard of the loaded deck";
    m_app->getDeckSet().pauseAutoRefresh(true);

    EXPECT_LT(render(100.0).rms, 0.001) << "a stopped deck is silent";
    ctl(DeckPlayPause)->setValue(0, 1);
    const DecksLevel playing = render(500.0);
    EXPECT_GT(playing.rms, 0.1);
    EXPECT_NEAR(playing.frequency, kDecksToneHz, 30.0);
    EXPECT_GT(position(), 400.0);

    // A cue set while playing, then the jump back to it.
    ctl(DeckCueSet)->setValue(0, 1);
    render(10.0);
    const double cue = deck->getActiveCuePoint().m_pos;
    EXPECT_NEAR(cue, position(), 150.0) << "the cue lies where the deck played";
    render(1000.0);
    EXPECT_GT(position(), cue + 900.0);
    ctl(DeckCueJump)->setValue(0, 1);
    render(10.0);
    EXPECT_NEAR(position(), cue, 150.0) << "the deck is back on its cue";

    // A beat loop: "Loop Set/In" starts a four-beat loop (2 s at 120 BPM) the deck stays in.
    ctl(DeckPlayPause)->setValue(0, 1);
    render(100.0);
    ctl(AppLoopSetIn)->setValue(0, 1);
    render(20.0);
    const auto& loop = deck->getActiveCueLoop();
    ASSERT_EQ(ctl(DeckCueLoop)->getValue(0), 1);
    EXPECT_NEAR(loop.m_end - loop.m_start, 2000.0, 1.0);
    const DecksLevel looping = render(3000.0);
    EXPECT_GE(position(), loop.m_start - 1.0);
    EXPECT_LT(position(), loop.m_end) << "the deck went round its loop";
    EXPECT_GT(looping.rms, 0.1) << "the loop is heard";
    EXPECT_NEAR(looping.frequency, kDecksToneHz, 30.0);
}

// The play history of a run: the track deck A played is in the run's history file once the
// program ends, and the file is kept read-only.
TEST_F(DisqoraAppDecksTest, ThePlayedTrackIsInTheRunsHistoryFileAfterTheRun)
{
    using namespace engine;
    // What the main loop does with the command the collection's load posts: among others, the
    // browser's history reaches the play cursor.
    m_app->collectionLoaded();
    queueTone();
    const std::filesystem::path history =
        std::filesystem::path(m_app->getPlaylistDir().getSystemPath(false)) / "History";
    ctl(AppDeckLoadNext)->setValue(0, 1);
    reactions();
    engine::deck::AudioDeckBase* deck = nullptr;
    for (int i = 0; i < 500 && !(deck && deck->isLoaded()); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        deck = m_app->getDeck(0);
    }
    ASSERT_TRUE(deck && deck->isLoaded());
    m_app->getDeckSet().pauseAutoRefresh(true);
    ctl(DeckPlayPause)->setValue(0, 1);
    render(500.0);
    EXPECT_FALSE(std::filesystem::exists(history)) << "the history is written at the end of the run";

    m_app->removeCallbackSink(&m_sink);
    m_list = nullptr;
    m_app.stop();
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(history))
        for (const auto& entry : std::filesystem::directory_iterator(history))
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << "one history file for the run in " << history;
    EXPECT_EQ(files[0].extension(), ".qrb");
    EXPECT_EQ(files[0].filename().string().rfind("DSQ3_", 0), 0u) << files[0];
    const std::string text = testsupport::readFile(files[0]);
    EXPECT_NE(text.find("PROTOCOL"), std::string::npos) << text;
    EXPECT_NE(text.find("decks-tone.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("DECK=\"0\""), std::string::npos) << text;
    const auto perms = std::filesystem::status(files[0]).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none) << "the history is locked";
    std::filesystem::permissions(files[0], std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

} // namespace
