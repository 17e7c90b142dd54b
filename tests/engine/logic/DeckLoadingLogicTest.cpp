// Loading tracks into the play decks and emptying them through the application's deck logic: the
// play cursor, the cue tables, the deck lock and its warning, the play state after a load, reset,
// failed loads, the load commands' double press and the observers.
#include "tests/engine/logic/DeckLogicFixture.h"

#include "audiofiles/AudioStream.h"
#include "collection/Scheduler.h"
#include "engine/deck/AudioDeck.h"
#include "tests/engine/ArrivingStream.h"
#include "tests/support/LogLines.h"

namespace
{

using namespace engine;

// The tests drive decks through control values and the engine's load and unload calls, then read
// the outcome back from controls, the deck set and the recorded observer calls.
class LoadingLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    int value(unsigned id, int d) { return ctl(id)->getValue(d); }
    // The raw pointer holds no reference, so use it only for identity checks while the test or the
    // deck keeps the entry alive. An empty deck gives null.
    ContentEntry* current(int d) { return m_engine.getDeckSet().getCurrentEntry(d).get(); }
    // Plays deck d with a loaded track until the deck logic sees it move.
    void playLoaded(int d, const std::string& name)
    {
        // A failed ASSERT in here leaves only this helper; the calling test carries on after the
        // call.
        ASSERT_TRUE(m_engine.processLoadDeck(d, entryFor(sine(name, 10.0, 440.0), name)));
        ASSERT_TRUE(waitLoaded());
        ctl(DeckPlayPause)->setValue(d, 1);
        // Setting the control alone moves nothing: blocks have to run before isDeckMoving reports
        // the deck as playing.
        steps(5);
        ASSERT_TRUE(m_engine.isDeckMoving(d));
    }
};

TEST_F(LoadingLogicTest, LoadDeckTakesTheEntryThroughThePlayCursorWithItsCueTables)
{
    // The playlist holds a different track, and the chosen one is never added to it. The cursor
    // check below therefore proves that the load itself handed the chosen entry to the cursor.
    addToPlaylist(sine("one.wav", 4.0, 440.0), "one");
    const auto chosen = entryFor(sine("two.wav", 4.0, 660.0), "two");
    auto* track = static_cast<ContentEntryTrack*>(chosen.get());
    ContentEntryTrack::CuePoint cue;
    cue.m_position = 1500.0;
    cue.m_type = 0;
    cue.m_label = String("drop");
    // Cue slot 3 and loop slot 2 are filled while the lower loop slots stay empty, so a copy that
    // packed the entries together instead of keeping their indices would fail below.
    track->setCuePoint(3, cue);
    ContentEntryTrack::LoopPoint loop;
    loop.m_start = 500.0;
    loop.m_end = 1000.0;
    loop.m_repeats = 4;
    track->setLoopPoint(2, loop);

    ASSERT_TRUE(m_engine.loadDeck(0, chosen));
    ASSERT_TRUE(waitLoaded());
    // waitLoaded runs no audio blocks, so the logic gets its passes over the newly loaded track
    // here.
    steps(2);
    EXPECT_EQ(current(0), chosen.get());
    EXPECT_TRUE(deck(0)->isLoaded());
    EXPECT_EQ(m_app.m_cursor->getEntryFromDeck(0).get(), chosen.get());
    const auto changes = m_entries.changes();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), std::make_pair(0, true)) << "the observers hear of the loaded deck";

    const auto& point = deck(0)->getCuePoint(3);
    EXPECT_DOUBLE_EQ(point.m_pos, 1500.0);
    EXPECT_STREQ(point.getLabel(), "drop");
    EXPECT_DOUBLE_EQ(deck(0)->getCueLoop(2).m_start, 500.0);
    EXPECT_EQ(deck(0)->getCueLoop(2).m_repeatLimit, 4);
    // A negative start marks an empty loop slot; 0.0 could not, since it is a valid position at
    // the start of the track.
    EXPECT_LT(deck(0)->getCueLoop(0).m_start, 0.0) << "the track's empty slots are empty in the deck";
    EXPECT_EQ(value(AppLoopSelect, 0), -1);

    // A folder is refused before anything changes.
    SmartPtr<ContentEntry> folder = ContentEntry::create(&m_app, eContentEntryTypeDir);
    // Both entry points are tried, the one through the play cursor and the direct one, and the
    // deck must still hold the chosen track after them.
    EXPECT_FALSE(m_engine.loadDeck(0, folder));
    EXPECT_FALSE(m_engine.processLoadDeck(0, folder));
    EXPECT_EQ(current(0), chosen.get());
}

TEST_F(LoadingLogicTest, DeckLockRefusesAMovingDeckAndItsWarningCountsDown)
{
    // With this preference on, a moving deck refuses both loading and unforced unloading. A
    // standing deck still accepts a load, which is why playLoaded works under it.
    m_engine.getPreferences().m_noLoading = true;
    playLoaded(0, "a.wav");
    ContentEntry* playing = current(0);
    const auto next = entryFor(sine("b.wav", 4.0, 660.0), "b");
    EXPECT_FALSE(m_engine.processLoadDeck(0, next));
    EXPECT_FALSE(m_engine.processUnloadDeck(0, false));
    // Two refusals came before this, so 100 shows that each one restarts the warning rather than
    // adding to it. One tick then takes it to 99.
    EXPECT_EQ(m_engine.getDeckLockedWarning(0), 100);
    EXPECT_EQ(current(0), playing);
    EXPECT_EQ(value(DeckPlayPause, 0), 1);
    m_engine.tickDeckWarnings();
    EXPECT_EQ(m_engine.getDeckLockedWarning(0), 99);

    EXPECT_TRUE(m_engine.processUnloadDeck(0, true)) << "a forced unload passes the lock";

    // In the automatic mix the lock does not hold.
    playLoaded(1, "c.wav");
    // Deck 1 is moving and the lock preference is still on, so the play mode is the only thing
    // that lets this load through, with the same entry deck 0 refused.
    m_engine.setPlayMode(1);
    ASSERT_EQ(m_engine.getPlayMode(), 1);
    EXPECT_TRUE(m_engine.processLoadDeck(1, next));
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(current(1), next.get());
    m_engine.setPlayMode(0);
}

TEST_F(LoadingLogicTest, PlayingDeckGoesOnPlayingTheNewTrackUnlessStopDeckAsks)
{
    struct Case
    {
        bool stopDeck;
        int playAfter;
    };
    // Each case starts the deck, loads over it while it moves and compares the play control with
    // the deck's real running state: {false, 1} goes on playing, {true, 0} ends stopped.
    for (const Case c : {Case{false, 1}, Case{true, 0}})
    {
        m_engine.getPreferences().m_stopDeck = c.stopDeck;
        playLoaded(0, c.stopDeck ? "stop-a.wav" : "go-a.wav");
        ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("next.wav", 4.0, 660.0), "next")));
        ASSERT_TRUE(waitLoaded());
        steps(blocksFor(300.0));
        EXPECT_EQ(value(DeckPlayPause, 0), c.playAfter) << "stop deck " << c.stopDeck;
        EXPECT_EQ(deck(0)->isRunning(), c.playAfter == 1);
        // In the first case the deck is still playing here. Stopping it lets the next round begin
        // its own load on a standing deck.
        ctl(DeckPlayPause)->setValue(0, 0);
        steps(3);
    }
}

TEST_F(LoadingLogicTest, SyncStartPreferenceArmsEveryLoad)
{
    m_engine.getPreferences().m_syncStart = true;
    ASSERT_TRUE(m_engine.processLoadDeck(2, entryFor(sine("a.wav", 4.0, 440.0), "a")));
    // Checked before waiting for the load, so arming the sync start must not depend on any later
    // block or control reaction.
    EXPECT_EQ(value(AppDeckTempoSyncStart, 2), 1);
    ASSERT_TRUE(waitLoaded());
}

TEST_F(LoadingLogicTest, UnloadHandsTheMasterBackAndTellsTheObservers)
{
    ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("a.wav", 4.0, 440.0), "a")));
    ASSERT_TRUE(m_engine.processLoadDeck(1, entryFor(sine("b.wav", 4.0, 440.0), "b")));
    ASSERT_TRUE(waitLoaded());
    // Value 1 selects deck 1 as master. Unloading deck 0 must leave that alone, while unloading
    // deck 1 itself changes the selection to -2.
    ctl(MasterTempoSelect)->setValue(0, 1);
    EXPECT_TRUE(m_engine.processUnloadDeck(0, false));
    EXPECT_EQ(value(MasterTempoSelect, 0), 1);
    EXPECT_TRUE(m_engine.processUnloadDeck(1, false));
    EXPECT_EQ(value(MasterTempoSelect, 0), -2);
    EXPECT_EQ(current(1), nullptr);
    EXPECT_EQ(m_entries.changes().back(), std::make_pair(1, false));

    // Deck 0 is already empty, yet the command must still be consumed: a control left at 1 would
    // stay pressed.
    ctl(AppDeckUnload)->setValue(0, 1);
    step();
    EXPECT_EQ(value(AppDeckUnload, 0), 0);
}

TEST_F(LoadingLogicTest, ResetBringsTheChannelBackAndKeepsAutomaticGain)
{
    // Every control is moved away from the value expected after the full reset, so none of the
    // later checks can pass on a default.
    ctl(DeckTempo)->setValue(0, 40000);
    ctl(FilterWidth)->setValue(0, 10);
    ctl(EQLow)->setValue(0, 10);
    ctl(DeckVolume)->setValue(0, 100);
    ctl(MasterAutoGain)->setValue(0, 1);
    ctl(DeckGainAuto)->setValue(0, 1);
    // Setting the value above may itself have raised the engine's dirty flag. Clearing it first
    // means the flag seen after the reset was raised by resetDeck.
    ctl(DeckGainAuto)->testAndClearDirty(0, Control::eDirtyEngine);

    // With both flags off the tempo keeps 40000; the later call with both on returns it to 0x8000,
    // which is 32768.
    m_engine.resetDeck(0, false, false);
    EXPECT_TRUE(ctl(DeckGainAuto)->isDirty(0, Control::eDirtyEngine)) << "marked for the control pass";
    EXPECT_EQ(value(DeckTempo, 0), 40000);

    m_engine.resetDeck(0, true, true);
    EXPECT_EQ(value(DeckTempo, 0), 0x8000);
    EXPECT_EQ(value(FilterWidth, 0), 255);
    EXPECT_EQ(value(EQLow, 0), 128);
    EXPECT_EQ(value(DeckVolume, 0), 255);
}

TEST_F(LoadingLogicTest, FailedLoadIsLoggedReportedAndLeavesTheDeckReady)
{
    // Capture has to begin before the request, because the load thread may log the failure at any
    // time after it.
    LogLines log;
    const auto missing = entryFor(m_dir / "missing.wav", "missing");
    ASSERT_TRUE(m_engine.processLoadDeck(0, missing)) << "the request is taken; the load thread fails it";
    ASSERT_TRUE(waitLoaded());
    steps(2);
    EXPECT_EQ(current(0), nullptr);
    EXPECT_FALSE(deck(0)->isLoaded());
    // The false half of the pair means the observers were given a null entry, so a failed load is
    // announced in the same form as an unload.
    EXPECT_EQ(m_entries.changes().back(), std::make_pair(0, false));
    bool logged = false;
    for (const auto& line : log.m_lines)
        logged = logged || line.find("missing.wav") != std::string::npos;
    EXPECT_TRUE(logged);

    ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("a.wav", 4.0, 440.0), "a")));
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(deck(0)->isLoaded()) << "the next load works";
}

TEST_F(LoadingLogicTest, LoadNextSeeksToTheEndFirstAndLoadsOnASecondPress)
{
    const auto first = addToPlaylist(sine("one.wav", 10.0, 440.0), "one");
    const auto second = addToPlaylist(sine("two.wav", 10.0, 660.0), "two");
    const auto third = addToPlaylist(sine("three.wav", 10.0, 880.0), "three");

    // The step runs a block and then the reactions and deck requests, so the press reaches the
    // logic before waitLoaded looks for a pending load.
    ctl(AppDeckLoadNext)->setValue(0, 1);
    step();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(current(0), first.get()) << "an empty deck loads at once";

    ctl(AppDeckLoadNext)->setValue(0, 1);
    steps(2);
    // The first press on a loaded deck only seeks close to the end. The current entry stays until
    // a second press follows soon enough.
    EXPECT_EQ(value(DeckSeekPosition, 0), 4094);
    EXPECT_EQ(current(0), first.get());
    ctl(AppDeckLoadNext)->setValue(0, 1);
    step();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(current(0), second.get()) << "the second press within the window loads";

    // This press opens a new window. The 305 steps after it outlast the 300 blocks, so the
    // following press counts as a first one and the third track is not loaded.
    ctl(AppDeckLoadNext)->setValue(0, 1);
    steps(305);
    ctl(AppDeckLoadNext)->setValue(0, 1);
    step();
    EXPECT_EQ(current(0), second.get()) << "after 300 blocks a press seeks again";

    // The press for the next track just before this does not count as a first press here: the
    // previous command still begins with its own seek, to the start.
    ctl(AppDeckLoadPrev)->setValue(0, 1);
    step();
    EXPECT_EQ(value(DeckSeekPosition, 0), 0);
}

TEST_F(LoadingLogicTest, PreviewDeckFilesAreInUse)
{
    const auto path = sine("pre.wav", 4.0, 440.0);
    const auto entry = entryFor(path, "pre");
    ASSERT_TRUE(m_engine.loadPreviewDeck(entry));
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(m_engine.isFileInUse(QV::GP::FileName(deckfixture::colon(path))));
    EXPECT_TRUE(m_engine.isContentEntryInUse(entry));
    EXPECT_EQ(m_engine.getPreviewEntry().get(), entry.get());
    EXPECT_TRUE(m_engine.unloadPreviewDeck());
    // The test still holds the entry, so being in use depends on what the decks hold and not on
    // remaining references.
    EXPECT_FALSE(m_engine.isContentEntryInUse(entry));
}

// The background queue's analysis requests, by entry and priority.
class RecordingScheduler : public Scheduler
{
public:
    using Scheduler::Scheduler;
    // Requests are recorded and reported as accepted, but no analysis runs. The entry is not
    // changed by a job, so a missing repeat request must come from the logic's own bookkeeping.
    bool addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool) override
    {
        if (type == eJobTypeAnalyzing)
            m_analyses.emplace_back(entry.get(), priority);
        return true;
    }
    // The entries are not owned; the test must keep them alive while it compares these pointers.
    std::vector<std::pair<ContentEntry*, int>> m_analyses;
};

// The timer's analysis of what the decks hold: a preview streamed into the preview deck is
// analysed, at the preview's priority, once it has arrived whole and analysis on load is on, and
// once only while it stays there; a file on a play deck is left to its load.
TEST_F(LoadingLogicTest, ThePreviewIsAnalysedOnceItHasArrivedWhole)
{
    RecordingScheduler scheduler(&m_app);
    m_app.m_scheduler = &scheduler;
    loadTrack(0, sine("deck.wav", 2.0, 440.0), 120.0f);
    std::filesystem::create_directories(m_dir / "previews");
    m_engine.setPreviewFolder(QV::GP::FileName(deckfixture::colon(m_dir / "previews") + ":"));
    // The factory is static and shared by all decks, so it is set before streaming starts and
    // cleared at the end, or later tests would get this stream too.
    deck::AudioDeck::s_makeRadioStream = [](const QV::GP::FileName&) -> std::unique_ptr<AudioStream>
    { return std::make_unique<ArrivingStream>(); };
    ArrivingStream::s_available = 0.5f;
    const SmartPtr<ContentEntry> preview = entryFor(m_dir / "previews" / "preview.mp3", "preview");
    ASSERT_TRUE(m_engine.streamPreviewURL(4, "http://store.example/p.mp3",
                                          QV::GP::FileName(deckfixture::colon(m_dir / "previews" / "preview.mp3")),
                                          preview));

    struct Step
    {
        float arrived;
        bool analyseOnLoad;
        size_t requests;
    };
    // The rows run in order on one preview and the counts accumulate. Half arrived asks for
    // nothing, and so does a whole preview with analysis off. That second row must not mark the
    // preview as handled, or the third could not raise the count to 1. The fourth repeats the
    // third and stays at 1.
    for (const Step& step : {Step{0.5f, true, 0}, Step{2.0f, false, 0}, Step{2.0f, true, 1}, Step{2.0f, true, 1}})
    {
        ArrivingStream::s_available = step.arrived;
        m_engine.getPreferences().m_autoAnalyze = step.analyseOnLoad;
        // Called directly because step() does not include this timer work. The loaded track on
        // deck 0 is present at each call and must add no request.
        m_engine.tickLoadedTrackAnalysis();
        EXPECT_EQ(scheduler.m_analyses.size(), step.requests) << step.arrived << " arrived, " << step.analyseOnLoad;
    }
    ASSERT_EQ(scheduler.m_analyses.size(), 1u);
    EXPECT_EQ(scheduler.m_analyses[0].first, preview.get());
    EXPECT_EQ(scheduler.m_analyses[0].second, 199);
    EXPECT_TRUE(m_engine.unloadPreviewDeck());
    deck::AudioDeck::s_makeRadioStream = nullptr;
    // The scheduler is a local of this test while m_app lives on into TearDown, so the pointer is
    // cleared before the object goes away.
    m_app.m_scheduler = nullptr;
}

} // namespace
