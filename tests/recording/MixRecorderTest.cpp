// The mix recorder's transport, backups and dialogs over the store and real files, with the
// dialogs and the engine's block played by doubles.
#include "recording/MixRecorder.h"
#include "recording/MixRecorderHost.h"
#include "tests/recording/MixFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

using recording::AudioControlAutomate;

// Runs the mix recorder against the real store and real files in the temporary folder, with
// doubles answering its questions and file dialogs. Tests build a mix directly in the store, call
// the recorder, and push time forward with simulated engine blocks; nothing replays or records
// between those blocks. Results are read from the store, from the messages the host double
// collected, and from backup files loaded into a separate store. Mixes get different lengths, so a
// tick count tells which mix a file holds.
class MixRecorderHostDouble : public recording::MixRecorderHost
{
public:
    bool askQuestion(const char* id) override
    {
        // Questions and notices go into one list, so tests can check their order as well as their
        // ids.
        m_messages.push_back(id);
        return m_answer;
    }
    void showNotice(const char* id, bool) override { m_messages.push_back(id); }
    bool doExportDialog(const char*, QV::GP::FileName&, bool&) override { return false; }
    void doExportProgressDialog(const char*, recording::MixRecorder&) override {}
    void pauseDeckRefresh(bool) override {}

    std::vector<std::string> m_messages;
    bool m_answer = true;
};

class MixRecorderDialogApp : public mixfixture::MixApp
{
public:
    bool doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                      const QV::GP::FileTypeGroupHandle*, const char*) override
    {
        // Noted before the choice is looked at, so a cancelled dialog counts too.
        m_actions.push_back(action);
        // An empty choice plays the user cancelling the dialog.
        if (m_choice.getFull().empty())
            return false;
        file = m_choice;
        return true;
    }
    QV::GP::FileName m_choice;
    std::vector<int> m_actions;
};

class MixRecorderTest : public mixfixture::MixStoreTest
{
protected:
    void SetUp() override
    {
        mixfixture::MixStoreTest::SetUp();
        // Created after the base class has handed its controls to the store and not added there,
        // so the transport's own controls do not become part of a recorded mix.
        m_controls.createControl(String("Master Start/Stop"), 0, 1, 2, 0, 1, 0);
        for (unsigned id = 2064; id <= 2070; ++id)
            m_controls.createControl(String("Mix Recorder"), id, 1, 2, 0, 1, 0);
    }

    // One engine block: the replay's read, the end of the data stopping the replay, and the
    // recording of the tick.
    void engineBlock()
    {
        {
            QV::RealTimeScope guard;
            // The result is false both at the end of the data and when nothing is replayed, so
            // getAutomate() is asked as well before replay is switched off.
            if (!m_store.getAutomatedValues(true, true, nullptr, nullptr) && m_store.getAutomate())
                m_store.setAutomate(false);
        }
        // Moves on from the replayed value, so consecutive ticks differ, and comes before record()
        // so that the new value belongs to this tick.
        ctl(1031)->setValue(0, ctl(1031)->getValue(0) + 128);
        record();
    }
    void blocks(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            engineBlock();
    }
    // A new mix of ticks ticks, with a track on deck A.
    void newMix(uint32_t ticks)
    {
        // Works on the store without the recorder, so the mix it throws away is not backed up.
        // Tests count on this when they list the expected backups.
        m_store.reset(true);
        m_store.setRecord(true);
        // Loaded after recording has started, because tracks get their numbers in the mix while it
        // records.
        m_store.setCurrentDeckEntry(0, track("a.wav"));
        ctl(100)->setValue(0, 1);
        ctl(102)->setValue(0, 200);
        blocks(ticks);
        m_store.setRecord(false);
    }
    uint32_t ticksIn(const std::string& file)
    {
        // A second store reads the file, so the mix under test stays untouched. A file that is
        // missing or cannot be loaded gives 0, the same as an empty mix.
        AudioControlAutomate other;
        other.init(&m_app);
        const uint32_t ticks = other.load(name(file)) ? other.getRecordedTicks() : 0;
        other.deinit();
        return ticks;
    }

    MixRecorderHostDouble m_host;
    // Built before SetUp() runs, when m_app has no controls yet and the store is not initialised;
    // at that point the recorder is only given their addresses.
    recording::MixRecorder m_recorder{&m_app, &m_store, &m_host};
};

TEST_F(MixRecorderTest, PlayIsRefusedOnAnEmptyMixAndWhileRecording)
{
    m_recorder.setMixPlay(true, false);
    EXPECT_FALSE(m_store.getAutomate());
    newMix(300);
    m_store.setRecord(true);
    m_recorder.setMixPlay(true, false);
    EXPECT_FALSE(m_store.getAutomate());
    m_store.setRecord(false);
    // Set to running by hand, so the 0 expected at the end shows that stopping the mix changed it.
    ctl(0)->setValue(0, 1);
    m_recorder.setMixPlay(true, false);
    EXPECT_TRUE(m_store.getAutomate());
    EXPECT_EQ(m_app.m_playMode, 2);
    m_recorder.setMixPlay(false, false);
    EXPECT_FALSE(m_store.getAutomate());
    EXPECT_EQ(ctl(0)->getValue(0), 0) << "the master start/stop follows";
}

TEST_F(MixRecorderTest, RecordingContinuesALongMixAfterARunUpAndStartsAShortOneAfresh)
{
    newMix(1000);
    m_recorder.setMixRecord(true, true);
    EXPECT_TRUE(m_store.getRecord());
    EXPECT_TRUE(m_store.getAutomate()) << "the run-up plays";
    EXPECT_EQ(m_store.getPosition(), 512u);
    // The run-up replays ticks 512 to 999 in 488 blocks. The other 112 blocks add new ticks, and
    // 512 + 600 gives 1112.
    blocks(600); // the run-up ends at 1000 and the take goes on to 1112
    EXPECT_FALSE(m_store.getAutomate());
    m_recorder.setMixRecord(false, true);
    EXPECT_EQ(m_store.getRecordedTicks(), 1112u);
    EXPECT_EQ(m_store.getPosition(), 256u);
    // The backup is made when recording starts, so it holds the 1000 ticks from before the take
    // and not the 1112 after it.
    EXPECT_EQ(ticksIn("mixBackup.qrw"), 1000u) << "the mix before the take is the current backup";

    // Replaces the take of 1112 ticks straight in the store, so the recorder gets no chance to
    // back it up.
    newMix(200);
    m_recorder.setMixRecord(true, true);
    EXPECT_FALSE(m_store.getAutomate());
    EXPECT_EQ(m_store.getPosition(), 0u);
    EXPECT_EQ(m_store.getRecordedTicks(), 0u) << "a new mix";
    EXPECT_TRUE(m_recorder.isUnsaved());
    blocks(10);
    m_recorder.setMixRecord(false, true);
    EXPECT_EQ(m_store.getRecordedTicks(), 10u);
    EXPECT_EQ(ticksIn("mixBackup.qrw"), 200u);
    // The start of the second recording moved the earlier backup from mixBackup to mixBackup000
    // before writing the 200-tick mix.
    EXPECT_EQ(ticksIn("mixBackup000.qrw"), 1000u) << "the take of 1112 ticks was discarded unsaved";
}

TEST_F(MixRecorderTest, ThirteenRecordingStartsLeaveTwelveBackupsNewestFirst)
{
    newMix(5);
    for (uint32_t take = 1; take <= 13; ++take)
    {
        m_recorder.setMixRecord(true, true);
        // Each mix is short enough to be started afresh, so take n leaves n + 5 ticks, and take n
        // + 1 backs up exactly those.
        blocks(5 + take);
        m_recorder.setMixRecord(false, true);
    }
    std::set<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.path()))
        if (item.path().extension() == ".qrw")
            files.insert(item.path().filename().string());
    EXPECT_EQ(files.size(), 12u);
    // Take 12 left 17 ticks, which take 13 backed up. Each higher number is one take older, so
    // mixBackup000 holds 16 and mixBackup010 holds 16 - 10 = 6.
    EXPECT_EQ(ticksIn("mixBackup.qrw"), 17u) << "the mix before the 13th take";
    EXPECT_EQ(ticksIn("mixBackup000.qrw"), 16u);
    EXPECT_EQ(ticksIn("mixBackup010.qrw"), 6u) << "the first backup (5 ticks) is gone";
    EXPECT_FALSE(files.count("mixBackup011.qrw"));

    EXPECT_TRUE(m_recorder.restoreMix());
    EXPECT_EQ(m_store.getRecordedTicks(), 17u);
    EXPECT_EQ(ticksIn("mixBackup.qrw"), 16u);
    // Restoring takes the newest backup and moves the others up one place: mixBackup008 now holds
    // what mixBackup009 held, 16 - 9 = 7 ticks.
    EXPECT_EQ(ticksIn("mixBackup008.qrw"), 7u);
    EXPECT_EQ(ticksIn("mixBackup010.qrw"), 6u) << "the oldest stays where it is";
}

TEST_F(MixRecorderTest, SeekControlsSeekOncePerChangeAndNeverWhileRecording)
{
    newMix(3000);
    m_store.setPosition(0);
    Control* forward = ctl(recording::MixRecorder::eSeekForward);
    Control* next = ctl(recording::MixRecorder::eSeekNext);
    forward->setValue(0, 1);
    EXPECT_TRUE(m_recorder.handleTransportControl(forward));
    EXPECT_EQ(m_store.getPosition(), 5u * 256);
    // The change back to 0 seeks as well: the change counts, not the value, and each one goes 5
    // steps of 256 ticks forward.
    forward->setValue(0, 0);
    m_recorder.handleTransportControl(forward);
    EXPECT_EQ(m_store.getPosition(), 10u * 256);
    Control* backward = ctl(recording::MixRecorder::eSeekBackward);
    backward->setValue(0, 1);
    m_recorder.handleTransportControl(backward);
    // One backward seek covers 6 steps, from step 10 to step 4, one more than a forward seek.
    EXPECT_EQ(m_store.getPosition(), 4u * 256);
    next->setValue(0, 1);
    m_recorder.handleTransportControl(next);
    EXPECT_EQ(next->getValue(0), 0) << "a trigger falls back";
    // The mix has a single track, so there is no later marker. The end at 3000 is rounded down to
    // 11 * 256 = 2816.
    EXPECT_EQ(m_store.getPosition(), 2816u) << "no further marker: to the end, as a full tick";

    m_store.setPosition(0);
    m_store.setRecord(true);
    forward->setValue(0, 1);
    m_recorder.handleTransportControl(forward);
    next->setValue(0, 1);
    m_recorder.handleTransportControl(next);
    EXPECT_EQ(m_store.getPosition(), 0u);
    m_store.setRecord(false);
    // A control that is not part of the transport is left for others to handle, which the false
    // tells the caller.
    EXPECT_FALSE(m_recorder.handleTransportControl(ctl(5)));
}

TEST_F(MixRecorderTest, DiscardingNeedsAYesAndNeverHitsAPlayingMix)
{
    newMix(600);
    // Lands on the full tick 256, which is why the cut below removes 256 ticks and not 300.
    m_store.setPosition(300);
    m_host.m_answer = false;
    EXPECT_FALSE(m_recorder.discardMixBefore());
    EXPECT_EQ(m_store.getRecordedTicks(), 600u);
    m_host.m_answer = true;
    // With the answer now yes, only the running replay can stop the two calls below.
    m_store.setAutomate(true);
    EXPECT_FALSE(m_recorder.cutMixFromStart());
    m_recorder.resetMix();
    EXPECT_EQ(m_store.getRecordedTicks(), 600u);
    m_store.setAutomate(false);
    EXPECT_TRUE(m_recorder.discardMixBefore());
    EXPECT_EQ(m_store.getRecordedTicks(), 600u - 256u);
    EXPECT_TRUE(m_recorder.discardMix());
    EXPECT_EQ(m_store.getRecordedTicks(), 0u);
    // Three questions: the refused one and the two confirmed ones. The calls made during playback
    // were turned down without asking.
    EXPECT_EQ(m_host.m_messages,
              (std::vector<std::string>{"IDS_MIX_DISCARD_BEFORE", "IDS_MIX_DISCARD_BEFORE", "IDS_MIX_DISCARD"}));
}

TEST_F(MixRecorderTest, MissingTracksAreAskedAboutBeforePlaying)
{
    newMix(300);
    ASSERT_TRUE(m_recorder.saveMix(name("set.qrw")));
    // Deleted after saving, so the mix loads but the track it names is no longer on disk.
    std::filesystem::remove(m_dir / "a.wav");
    ASSERT_TRUE(m_recorder.loadMix(name("set.qrw")));
    m_host.m_answer = false;
    m_recorder.setMixPlay(true, false);
    EXPECT_FALSE(m_store.getAutomate());
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"IDS_MSG_ERR_TRACKS_MISSING"}));
    m_host.m_answer = true;
    m_recorder.setMixPlay(true, false);
    EXPECT_TRUE(m_store.getAutomate());
    m_recorder.setMixPlay(false, false);
}

class MixRecorderDialogTest : public MixRecorderTest
{
protected:
    void SetUp() override
    {
        MixRecorderTest::SetUp();
        m_dialogApp.m_controls = &m_controls;
        // A separate copy of the folder, so a test can point this app at a bad one while
        // ticksIn(), which uses m_app, keeps working.
        m_dialogApp.m_folder = m_app.m_folder;
    }
    MixRecorderDialogApp m_dialogApp;
    // Shares the store and the host with m_recorder, so newMix() and the message list serve both.
    recording::MixRecorder m_dialogRecorder{&m_dialogApp, &m_store, &m_host};
};

TEST_F(MixRecorderDialogTest, FailedSavesBackupsAndLoadsAreShownAndSaveAsTellsWhetherItSaved)
{
    newMix(300);
    EXPECT_FALSE(m_dialogRecorder.doSaveAsMix()) << "cancelled";
    m_dialogApp.m_choice = name("saved.qrw");
    EXPECT_TRUE(m_dialogRecorder.doSaveAsMix());
    EXPECT_FALSE(m_dialogRecorder.isUnsaved());
    EXPECT_EQ(ticksIn("saved.qrw"), 300u);
    // Neither the cancelled dialog nor the successful save produces a message; only failures do.
    EXPECT_TRUE(m_host.m_messages.empty());

    m_dialogApp.m_choice = name("no-such-folder:saved.qrw");
    EXPECT_FALSE(m_dialogRecorder.doSaveAsMix());
    testsupport::writeFile(m_dir / "broken.qrw", "DISQORA");
    m_dialogApp.m_choice = name("broken.qrw");
    EXPECT_FALSE(m_dialogRecorder.doLoadMix());
    EXPECT_EQ(m_store.getRecordedTicks(), 300u) << "the mix stays";
    // Backups go to the app's folder without a dialog, so making that folder invalid is the way to
    // let one fail.
    m_dialogApp.m_folder = name("no-such-folder:");
    EXPECT_FALSE(m_dialogRecorder.backupMix());
    EXPECT_EQ(m_host.m_messages, (std::vector<std::string>{"IDS_MSG_ERR_MIX_SAVE", "IDS_MSG_ERR_MIX_LOAD",
                                                            "IDS_MSG_ERR_MIX_BACKUP"}));
    // The three save dialogs, including the cancelled one, give 1 and the load gives 0. The backup
    // adds no entry.
    EXPECT_EQ(m_dialogApp.m_actions, (std::vector<int>{1, 1, 1, 0}));

    m_dialogApp.m_choice = name("saved.qrw");
    EXPECT_TRUE(m_dialogRecorder.doLoadMix());
}

TEST_F(MixRecorderDialogTest, SavingUnderTheSameNameWritesNothing)
{
    newMix(300);
    // A valid choice stands ready, so a dialog opened by mistake would go through and leave a file
    // behind.
    m_dialogApp.m_choice = name("saved.qrw");
    // Counted with a fresh iterator each time, because a directory_iterator can be walked only
    // once.
    const auto before = std::distance(std::filesystem::directory_iterator(m_dir.path()), {});
    EXPECT_FALSE(m_dialogRecorder.doSaveMix());
    EXPECT_TRUE(m_dialogRecorder.isUnsaved());
    EXPECT_TRUE(m_dialogApp.m_actions.empty()) << "no dialog";
    EXPECT_TRUE(m_host.m_messages.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), before);
    EXPECT_EQ(m_store.getRecordedTicks(), 300u);
}

} // namespace
