// The play and cue transport of the application's per-block pass on real decks: the cue buttons
// and their instant forms, cue search, fade markers, the end of a track, and what the pass does
// while a recorded mix plays back.
#include "tests/engine/logic/DeckLogicFixture.h"

#include "engine/MixAutomation.h"

#include <cmath>

namespace
{

using namespace engine;

// Presses transport controls on real decks and checks the play control, the play position and, for
// one test, the sound on the master. A press is a value written between blocks, and the per-block
// pass turns it into a start, a stop or a jump. Where a cue point may have moved, its position is
// read from the deck and not assumed. The last test puts a replay into the engine to show that the
// pass then leaves commands waiting.
class TransportLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    // Level of the last fromEnd samples on the master's left channel; 4410 samples are 0.1 s at
    // 44100 Hz. At least that many samples must have been rendered, since the unsigned start index
    // would otherwise wrap round.
    float transportRms(size_t fromEnd)
    {
        double sum = 0.0;
        for (size_t i = m_master.size() - fromEnd; i < m_master.size(); ++i)
            sum += m_master.left[i] * m_master.left[i];
        return static_cast<float>(std::sqrt(sum / fromEnd));
    }
    int play(int d) { return ctl(DeckPlayPause)->getValue(d); }
    // The value is 1 for a press and 0 for a release, but for AppDeckCueSearch it is a signed
    // distance.
    void press(unsigned id, int d, int value) { ctl(id)->setValue(d, value); }
};

// A replay that never runs out and changes no control.
class TransportReplay : public MixAutomation
{
public:
    bool addControl(Control*, bool, bool) override { return true; }
    // The one answer that the test changes: m_on decides whether the engine takes a mix to be
    // playing back.
    bool getAutomate() override { return m_on; }
    bool getRecord() override { return false; }
    void setAutomate(bool on) override { m_on = on; }
    void setRecord(bool) override {}
    void setRewrite(bool) override {}
    bool getRewrite() override { return false; }
    // Returns true without writing through the pointers, so the playback goes on and delivers no
    // values.
    bool getAutomatedValues(bool, bool, unsigned*, unsigned*) override { return true; }
    void recordAutomatedValues() override {}
    SmartPtr<ContentEntry> getCurrentDeckEntry(int) override { return nullptr; }
    void setCurrentDeckEntry(int, const SmartPtr<ContentEntry>&) override {}
    void setControlRewrite(unsigned, unsigned char, bool) override {}
    bool isRepositionPending() override { return false; }
    void clearRepositionPending() override {}
    bool isOldMixFile() override { return false; }

    bool m_on = false;
};

TEST_F(TransportLogicTest, CuePlayStopsAtTheCuePointAndPlaysFromItOnRelease)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    deck(0)->setPlayPosition(2000.0);
    blocks(3);
    EXPECT_NEAR(deck(0)->getActiveCuePoint().m_pos, 2000.0, 1.0) << "a standing deck's cue follows it";
    EXPECT_STREQ(deck(0)->getActiveCuePoint().getLabel(), "Floating Cue");

    press(AppDeckCuePlay, 0, 1);
    blocks(40);
    EXPECT_EQ(play(0), 0);
    EXPECT_NEAR(position(0), 2000.0, 1.0);
    EXPECT_LT(transportRms(4410), 2e-3f) << "pressed on a paused deck it stays paused";

    // The release, not the press, starts the deck, so the 1000 ms count from here and lead from
    // 2000 to 3000.
    press(AppDeckCuePlay, 0, 0);
    blocks(blocksFor(1000.0));
    EXPECT_EQ(play(0), 1);
    EXPECT_NEAR(position(0), 3000.0, 10.0) << "released it plays from the cue point";
    EXPECT_GT(transportRms(4410), 0.05f);
    EXPECT_NEAR(lastFrequency(0.3), 440.0, 2.0);
}

TEST_F(TransportLogicTest, CueButtonsTogetherKeepTheDeckPlayingAndNeitherReleaseActs)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    press(AppDeckCuePause, 0, 1);
    blocks(10);
    EXPECT_EQ(play(0), 1) << "Cue/Pause held on a paused deck plays from the cue point";
    press(AppDeckCuePlay, 0, 1);
    blocks(10);
    EXPECT_EQ(play(0), 1);
    // The pass has cleared both buttons, so letting go of them later is no change and cannot stop
    // the deck or send it back.
    EXPECT_EQ(ctl(AppDeckCuePlay)->getValue(0), 0);
    EXPECT_EQ(ctl(AppDeckCuePause)->getValue(0), 0);
    const double p = position(0);
    blocks(blocksFor(500.0));
    EXPECT_NEAR(position(0), p + 500.0, 10.0) << "no release stopped it or sent it back";

    // A playing deck stops at its cue point on Cue/Pause and stays there on release.
    press(AppDeckCuePause, 0, 1);
    block();
    // The block before let the press act; the release that follows must not start the deck again.
    press(AppDeckCuePause, 0, 0);
    blocks(10);
    EXPECT_EQ(play(0), 0);
    EXPECT_NEAR(position(0), deck(0)->getActiveCuePoint().m_pos, 1.0);
}

TEST_F(TransportLogicTest, InstantCueButtonsActOnceAndArmSyncStart)
{
    m_engine.getPreferences().m_syncStart = true;
    loadTrack(1, sine("b.wav", 6.0, 440.0), 120.0f);
    deck(1)->setPlayPosition(1000.0);
    blocks(2);
    press(AppDeckCuePlayInstant, 1, 1);
    blocks(blocksFor(500.0));
    EXPECT_EQ(play(1), 1);
    // The instant form clears itself, so it needs no release. The start comes at once, and 500 ms
    // after the cue point at 1000 the deck is at 1500.
    EXPECT_EQ(ctl(AppDeckCuePlayInstant)->getValue(1), 0);
    EXPECT_NEAR(position(1), 1500.0, 10.0);
    press(AppDeckCuePauseInstant, 1, 1);
    blocks(3);
    EXPECT_EQ(play(1), 0);
    // Back at the cue point, not at the place where the deck was stopped.
    EXPECT_NEAR(position(1), 1000.0, 1.0);
}

TEST_F(TransportLogicTest, CueSearchRemembersEachDecksPlayState)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 8.0, 660.0), 120.0f);
    deck(0)->setPlayPosition(3000.0);
    deck(1)->setPlayPosition(3000.0);
    blocks(3);
    press(DeckPlayPause, 1, 1);
    blocks(3);

    press(AppDeckCueSearchOn, 0, 1);
    blocks(3);
    EXPECT_EQ(play(0), 1) << "searching plays the stretch before the cue point";
    // Deck B begins its search while A's is still on, so a single remembered play state for both
    // decks would be overwritten here.
    press(AppDeckCueSearchOn, 1, 1);
    blocks(blocksFor(400.0));
    // The stretch played is the last 141 ms before the cue point, so the position stays between
    // 2859 and 3000 however long the search lasts.
    EXPECT_GE(position(0), 3000.0 - 141.0);
    EXPECT_LE(position(0), 3000.0);
    press(AppDeckCueSearch, 0, -500);
    block();
    EXPECT_EQ(ctl(AppDeckCueSearch)->getValue(0), 0) << "each value moves the cue point once";

    press(AppDeckCueSearchOn, 0, 0);
    blocks(3);
    EXPECT_EQ(play(0), 0) << "deck A was paused when its search began";
    // The search has moved the cue point by now, so its place is read from the deck.
    EXPECT_NEAR(position(0), deck(0)->getActiveCuePoint().m_pos, 1.0);
    press(AppDeckCueSearchOn, 1, 0);
    blocks(3);
    EXPECT_EQ(play(1), 1) << "deck B was playing when its search began";
}

TEST_F(TransportLogicTest, FinishedDeckStopsAndLoadsTheNextTrackOfThePlaylist)
{
    m_engine.getPreferences().m_stopDeck = true;
    m_engine.getPreferences().m_autoLoad = true;
    // Otherwise the 1 s track would be looped whole, as the loop tests show, and would never
    // finish.
    m_engine.getPreferences().m_autodetectSize = 0; // no whole-track loop for the short track
    const auto second = addToPlaylist(sine("two.wav", 4.0, 880.0), "two");
    ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("one.wav", 1.0, 440.0), "one")));
    ASSERT_TRUE(waitLoaded());
    press(DeckPlayPause, 0, 1);
    // Waits for the playlist's entry to become the deck's current one, for at most 600 steps, so
    // that a failure ends the test.
    for (int i = 0; i < 600 && m_engine.getDeckSet().getCurrentEntry(0).get() != second.get(); ++i)
        step();
    ASSERT_EQ(m_engine.getDeckSet().getCurrentEntry(0).get(), second.get());
    ASSERT_TRUE(waitLoaded());
    steps(10);
    EXPECT_EQ(play(0), 0) << "the finished deck was stopped";
    // The length is that of the second file, so its audio is on the deck and not merely its entry.
    EXPECT_NEAR(deck(0)->getTimeTotal(), 4.0f, 0.05f);
}

TEST_F(TransportLogicTest, FadeOutPointOfDeckCStartsDeckBAtItsFadeInPoint)
{
    m_engine.setFadeMarkers(true);
    loadTrack(1, sine("b.wav", 8.0, 660.0), 120.0f);
    loadTrack(2, sine("c.wav", 8.0, 440.0), 120.0f);
    engine::deck::AudioDeckBase::CuePoint out;
    // Type 2 marks the fade-out point and type 1, below, the fade-in point.
    out.m_type = 2;
    out.m_pos = 1000.0;
    deck(2)->addCuePoint(out);
    engine::deck::AudioDeckBase::CuePoint in;
    in.m_type = 1;
    in.m_pos = 3000.0;
    deck(1)->addCuePoint(in);
    press(DeckPlayPause, 2, 1);
    // 900 ms is short of the marker at 1000, and the 300 ms after it carry deck C past it to about
    // 1200.
    blocks(blocksFor(900.0));
    EXPECT_EQ(play(1), 0);
    blocks(blocksFor(300.0));
    EXPECT_EQ(play(1), 1) << "C's partner is B";
    EXPECT_EQ(play(3), 0);
    // Both decks move on equally from their markers: with C at 1200, B should be at 3200.
    EXPECT_NEAR(position(1), 3000.0 + (position(2) - 1000.0), 20.0);
}

TEST_F(TransportLogicTest, CommandsWaitWhileARecordedMixPlaysBack)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    blocks(3);
    TransportReplay replay;
    replay.m_on = true;
    m_engine.setMixAutomation(&replay);
    // Press and release are both written before a block runs, so the control keeps just the final
    // 0, the release.
    press(AppDeckCuePlay, 0, 1);
    press(AppDeckCuePlay, 0, 0);
    const int repeats = m_engine.m_repeatPasses;
    const int services = m_engine.m_servicePasses;
    blocks(5);
    EXPECT_EQ(play(0), 0) << "not acted on during the replay";
    EXPECT_EQ(m_engine.m_repeatPasses, repeats) << "no held button repeats over the replay";
    EXPECT_EQ(m_engine.m_servicePasses, services + 5) << "the network services run in every block";
    // The change stays marked for the engine during the replay; without the mark it would be lost
    // and nothing would be left to act on afterwards.
    EXPECT_TRUE(ctl(AppDeckCuePlay)->isDirty(0, Control::eDirtyEngine));
    replay.m_on = false;
    blocks(3);
    EXPECT_EQ(play(0), 1) << "acted on in the first block after it, with its final value";
    // The engine holds a plain pointer to the local replay, so it has to be taken out before the
    // replay goes out of scope.
    m_engine.setMixAutomation(nullptr);
}

} // namespace
