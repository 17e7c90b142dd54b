// Cue point commands, beat jumps and deck focus of the application's per-block pass on real
// decks.
#include "tests/engine/logic/DeckLogicFixture.h"

#include <fstream>

namespace
{

using namespace engine;
using CuePoint = engine::deck::AudioDeckBase::CuePoint;

class CueLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    void addCue(int d, double ms, const char* label)
    {
        CuePoint point;
        point.m_type = 0;
        point.m_pos = ms;
        point.setLabel(label);
        deck(d)->addCuePoint(point);
    }
    int value(unsigned id, int d) { return ctl(id)->getValue(d); }
};

TEST_F(CueLogicTest, NextAndPreviousStepThroughStoredPointsOrSeekToTheEnds)
{
    loadTrack(0, sine("a.wav", 12.0, 440.0), 120.0f);
    // The beat marker the fixture puts at 0 is stored point 0.
    addCue(0, 1000.0, "one");
    addCue(0, 5000.0, "five");
    addCue(0, 9000.0, "nine");
    deck(0)->setPlayPosition(5000.0);
    blocks(2);

    ctl(AppDeckCueNext)->setValue(0, 1);
    ctl(AppDeckCueNext)->setValue(0, 1); // set twice between blocks: one step
    blocks(3);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 3);
    EXPECT_NEAR(position(0), 9000.0, 1.0);
    EXPECT_EQ(value(AppDeckCueNext, 0), 0);

    ctl(AppDeckCueNext)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(DeckSeekPosition, 0), 4094) << "no point ahead: just before the end";

    deck(0)->setPlayPosition(5000.0);
    blocks(2);
    ctl(AppDeckCuePrev)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 1);
    EXPECT_NEAR(position(0), 1000.0, 1.0);
    ctl(AppDeckCuePrev)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 0);
    ctl(AppDeckCuePrev)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(DeckSeekPosition, 0), 0) << "no point behind: the start";
}

TEST_F(CueLogicTest, CueListButtonJumpsInTheSameBlockAndAnEmptyEntryMovesNothing)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    addCue(0, 2000.0, "two");
    deck(0)->setPlayPosition(4000.0);
    blocks(2);
    ctl(AppJumpCueList2)->setValue(0, 1);
    block();
    EXPECT_EQ(value(AppSelectCuePoint, 0), 1);
    EXPECT_NEAR(position(0), 2000.0, 1.0) << "the later section acted in the same block";

    ctl(AppJumpCueList3)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 2);
    EXPECT_NEAR(position(0), 2000.0, 1.0) << "stored point 2 is empty: the deck does not move";
}

TEST_F(CueLogicTest, RelativeSelectionClampsToTheStoredPoints)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    addCue(0, 3000.0, "three");
    blocks(2);
    ctl(AppSelectCuePointStep)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 1);
    EXPECT_NEAR(position(0), 3000.0, 1.0);
    ctl(AppSelectCuePointStep)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 1) << "the last stored point is selected again";
    EXPECT_EQ(value(AppSelectCuePointStep, 0), 0);
}

TEST_F(CueLogicTest, LockStoresTheActivePointAndUnlockDeletesTheSelectedOne)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    ctl(AppCueSnapBeat)->setValue(0, 0);
    deck(0)->setPlayPosition(2345.0);
    blocks(2);
    EXPECT_EQ(value(AppLockCuePoint, 0), 0) << "a floating cue point is not stored";
    ctl(AppLockCuePoint)->setValue(0, 1);
    blocks(2);
    ASSERT_EQ(deck(0)->getCuePoints(), 2);
    EXPECT_EQ(value(AppSelectCuePoint, 0), 1);
    EXPECT_STREQ(deck(0)->getCuePoint(1).getLabel(), "n.n.");
    EXPECT_NEAR(deck(0)->getCuePoint(1).m_pos, 2345.0, 1.0);
    EXPECT_STREQ(deck(0)->getActiveCuePoint().getLabel(), "n.n.") << "standing on a stored point";
    EXPECT_EQ(value(AppLockCuePoint, 0), 1);

    deck(0)->setPlayPosition(4000.0);
    blocks(2);
    EXPECT_EQ(value(AppLockCuePoint, 0), 0) << "the echo shows the active point is not stored";
    ctl(AppLockCuePoint)->setValue(0, 1);
    blocks(1);
    ctl(AppLockCuePoint)->setValue(0, 0);
    blocks(2);
    EXPECT_EQ(deck(0)->getCuePoints(), 2) << "switched off it deletes the selected point";

    ctl(AppSelectCuePoint)->setValue(0, 1);
    ctl(AppDeleteCuePoint)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(deck(0)->getCuePoints(), 1);
}

TEST_F(CueLogicTest, FloatingCueSnapsToTheBeatOfAStandingDeck)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    deck(0)->setPlayPosition(2180.0);
    blocks(2);
    EXPECT_STREQ(deck(0)->getActiveCuePoint().getLabel(), "Floating Cue");
    EXPECT_NEAR(deck(0)->getActiveCuePoint().m_pos, 2000.0, 1.0) << "nearest beat of the 120 BPM grid";
}

// The per-block pass reads a standing deck's cue points and beats while the load thread swaps
// its track, a good one and one that fails in turn; the last good track then gets its floating
// cue on its beat as any loaded track does.
TEST_F(CueLogicTest, TheFloatingCuePassRunsWhileTheLoadThreadSwapsTheTrack)
{
    const auto good = sine("a.wav", 2.0, 440.0);
    const auto bad = m_dir / "not-audio.wav";
    std::ofstream(bad) << "no audio here";
    loadTrack(0, good, 120.0f);
    std::vector<bool> expected = m_loads.results();
    for (int load = 0; load < 9; ++load)
    {
        SmartPtr<ContentEntry> entry = entryFor(load % 2 ? bad : good, "swapped");
        ASSERT_TRUE(m_engine.getDeckSet().loadDeck(0, entry, 120.0f, 1.0f, false, false));
        expected.push_back(load % 2 == 0);
        for (int i = 0; i < 2000 && m_loads.results().size() < expected.size(); ++i)
            step();
        ASSERT_EQ(m_loads.results(), expected) << "load " << load;
    }
    CuePoint marker;
    marker.m_type = 4;
    marker.m_pos = 0.0;
    deck(0)->addCuePoint(marker);
    deck(0)->setPlayPosition(1020.0);
    blocks(2);
    EXPECT_STREQ(deck(0)->getActiveCuePoint().getLabel(), "Floating Cue");
    EXPECT_NEAR(deck(0)->getActiveCuePoint().m_pos, 1000.0, 1.0) << "nearest beat of the 120 BPM grid";
}

// SET makes the track's cue point: it stays where it was set while the standing deck is moved
// elsewhere, CUE returns to it, a second SET replaces it, and it goes back into the entry and
// comes back as the deck's cue point at the next load.
TEST_F(CueLogicTest, SetPlacesTheTracksCuePointWhichStaysAndComesBackAtTheNextLoad)
{
    const SmartPtr<ContentEntry> entry = entryFor(sine("a.wav", 30.0, 440.0), "a");
    ASSERT_TRUE(m_engine.processLoadDeck(0, entry));
    ASSERT_TRUE(waitLoaded());
    ctl(AppCueSnapBeat)->setValue(0, 0);
    steps(2);
    deck(0)->setPlayPosition(20000.0);
    steps(2);
    ctl(DeckCueSet)->setValue(0, 1);
    steps(2);
    auto active = [&] { return deck(0)->getActiveCuePoint(); };
    EXPECT_NEAR(active().m_pos, 20000.0, 1.0);
    ASSERT_EQ(deck(0)->getCuePoints(), 1) << "SET stores the cue point with the track";
    EXPECT_EQ(deck(0)->getCuePoint(0).m_type, 3u);
    EXPECT_STREQ(deck(0)->getCuePoint(0).getLabel(), "Cue");
    EXPECT_EQ(value(AppSelectCuePoint, 0), 0);
    EXPECT_EQ(value(AppLockCuePoint, 0), 1) << "the active cue point is the stored one";

    // Moved while it stands (a click on the overview seeks), the cue point stays; CUE goes back.
    ctl(DeckSeekPosition)->setValue(0, 3500);
    steps(3);
    EXPECT_GT(position(0), 25000.0);
    EXPECT_NEAR(active().m_pos, 20000.0, 1.0) << "the cue point followed the standing deck";
    ctl(AppDeckCuePlay)->setValue(0, 1);
    steps(3);
    EXPECT_NEAR(position(0), 20000.0, 1.0);
    EXPECT_EQ(value(DeckPlayPause, 0), 0);
    ctl(AppDeckCuePlay)->setValue(0, 0);
    steps(3);
    ctl(DeckPlayPause)->setValue(0, 0);
    steps(3);

    // Pressed while the audio thread is between the logic's pass and the engine's, SET still
    // makes the track's cue point at the next pass.
    deck(0)->setPlayPosition(12500.0);
    steps(2);
    m_engine.m_setBetweenPasses = 0;
    steps(2);
    ASSERT_EQ(deck(0)->getCuePoints(), 1) << "a second SET replaces the first";
    EXPECT_EQ(deck(0)->getCuePoint(0).m_type, 3u);
    EXPECT_NEAR(deck(0)->getCuePoint(0).m_pos, 12500.0, 1.0);

    m_engine.getDeckSet().updateEntryFromDeck(0);
    ContentEntryTrack::CuePoint stored;
    ASSERT_TRUE(static_cast<ContentEntryTrack*>(entry.get())->getCuePoint(0, stored));
    EXPECT_NEAR(stored.m_position, 12500.0, 1.0);
    EXPECT_EQ(stored.m_type, 3);

    // Loaded again, into another deck: standing at the start with the stored cue point as its cue.
    ASSERT_TRUE(m_engine.processLoadDeck(1, entry));
    ASSERT_TRUE(waitLoaded());
    steps(3);
    EXPECT_NEAR(deck(1)->getActiveCuePoint().m_pos, 12500.0, 1.0);
    EXPECT_LT(position(1), 100.0);
    ctl(AppDeckCuePlay)->setValue(1, 1);
    steps(3);
    EXPECT_NEAR(position(1), 12500.0, 1.0);

    // A track without a cue point of its own keeps the floating cue point of a standing deck.
    ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("b.wav", 10.0, 440.0), "b")));
    ASSERT_TRUE(waitLoaded());
    deck(0)->setPlayPosition(4000.0);
    steps(3);
    EXPECT_STREQ(active().getLabel(), "Floating Cue");
    EXPECT_NEAR(active().m_pos, 4000.0, 1.0);
}

TEST_F(CueLogicTest, BeatMarkerMovesByAFiftiethMillisecondPerStepWhileHeld)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    deck(0)->setCuePointPos(0, 100.0);
    deck(0)->setPlayPosition(1000.0);
    blocks(2);
    ctl(AppMoveBeatMarkerForward)->setValue(0, 1);
    blocks(10);
    EXPECT_NEAR(deck(0)->getCuePointPos(0), 101.0, 1e-6);
    ctl(AppMoveBeatMarkerForward)->setValue(0, 0);
    blocks(10);
    EXPECT_NEAR(deck(0)->getCuePointPos(0), 101.0, 1e-6);
    EXPECT_EQ(value(AppMoveBeatMarker, 0), 0);
}

TEST_F(CueLogicTest, BeatJumpsFollowTheTempoAndTheGrid)
{
    struct Case
    {
        unsigned control;
        float bpm;
        float quality;
        double from;
        int value;
        double expected;
    };
    const Case cases[] = {
        {AppDeckJumpBeats, 128.0f, 1.0f, 1000.0, 4, 2875.0},   // 4 beats at 128 BPM
        {AppDeckJumpBeats, 128.0f, 0.01f, 1000.0, 4, 3000.0},  // unreliable tempo counts 120 BPM
        {AppDeckJumpBeats, 120.0f, 1.0f, 500.0, -4, -1500.0},  // before the start: lead-in
        {AppDeckJumpBeats, 120.0f, 1.0f, 5000.0, 8, 5000.0},   // past the end: no jump
        {AppDeckJumpBeatsFine, 120.0f, 1.0f, 1000.0, 64, 1125.0},
        {AppDeckJumpSnap, 120.0f, 1.0f, 1130.0, 1, 1500.0},    // 1630 snaps to the beat at 1500
    };
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    for (const Case& c : cases)
    {
        deck(0)->setBPM(c.bpm, c.quality, true);
        deck(0)->setPlayPosition(c.from);
        blocks(2);
        ctl(c.control)->setValue(0, c.value);
        blocks(2);
        EXPECT_NEAR(deck(0)->getPlayPosition(false, 0, false), c.expected, 1.0) << c.control << " " << c.value;
        EXPECT_EQ(value(c.control, 0), 0);
    }
}

TEST_F(CueLogicTest, FocusCommandsPickTheHighestDeckAndToggleBack)
{
    ctl(AppDeckSelectFocus)->setValue(0, 1);
    ctl(AppDeckSelectFocus)->setValue(2, 1);
    step();
    EXPECT_EQ(value(DeckFocusSelect, 0), 2);
    ctl(AppDeckSelectFocus)->setValue(1, 1);
    step();
    EXPECT_EQ(value(DeckFocusSelect, 0), 1);
    ctl(AppDeckToggleLastFocus)->setValue(0, 1);
    steps(2);
    EXPECT_EQ(value(DeckFocusSelect, 0), 2) << "back to the deck focused before";
}

} // namespace
