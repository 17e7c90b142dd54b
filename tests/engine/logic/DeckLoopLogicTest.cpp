// Loop commands, move distances and presets of the application's deck logic on real decks: the
// loops are heard as the play position jumping back, and measured from the deck.
#include "tests/engine/logic/DeckLogicFixture.h"

namespace
{

using namespace engine;
using CueLoop = engine::deck::AudioDeckBase::CueLoop;

// Drives the loop controls of a deck and checks both the echo in the controls and the loop the
// deck really holds. A test writes a control or puts an active loop straight on the deck, runs
// blocks so that the logic's pass can act on it, and then reads control values, loop borders and
// play position. The blocks in between matter, because a control is read back after the logic has
// answered it. Tracks are mostly loaded at 120 BPM, where a beat is 500 ms, so expected borders
// can be worked out by hand.
class LoopLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    int value(unsigned id, int d) { return ctl(id)->getValue(d); }
    CueLoop active(int d) { return deck(d)->getActiveCueLoop(); }
    // Goes round the loop commands: the deck gets the borders directly and the logic meets the
    // loop in its next pass. Fields other than start and end keep the defaults of CueLoop.
    void setActive(int d, double start, double end)
    {
        CueLoop loop;
        loop.m_start = start;
        loop.m_end = end;
        deck(d)->setActiveCueLoop(loop);
    }
    // The step between the two writes lets the logic see the value 1. Written back to back, the 0
    // would replace the 1 before a pass ran.
    void pressAndRelease(unsigned id, int d)
    {
        ctl(id)->setValue(d, 1);
        step();
        ctl(id)->setValue(d, 0);
        step();
    }
};

TEST_F(LoopLogicTest, SetInStartsAFourBeatLoopAndEndsItFromInside)
{
    loadTrack(0, sine("a.wav", 10.0, 440.0), 120.0f);
    deck(0)->setPlayPosition(1000.0);
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(AppLoopLengthSelect, 0), 1);
    ctl(AppLoopSetIn)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(DeckCueSetBeatLoop, 0), 32) << "\"Loop Setup Length #2\"";
    EXPECT_EQ(value(DeckCueLoop, 0), 1);
    EXPECT_EQ(value(AppLoopSetIn, 0), 0) << "it acts as a button";
    EXPECT_EQ(value(AppLoopActiveOut, 0), 1) << "the echo shows the loop";
    // The start is read from the deck instead of taken as 1000, since the deck was already playing
    // for some blocks when Set/In came.
    const double start = active(0).m_start;
    EXPECT_NEAR(active(0).m_end - start, 2000.0, 1.0);
    // 3000 ms is longer than the 2000 ms loop, so a deck that did not jump back would now stand
    // about 1000 ms past the loop's end.
    blocks(blocksFor(3000.0));
    EXPECT_GE(position(0), start - 1.0);
    EXPECT_LT(position(0), start + 2000.0) << "the deck loops";

    // The same button pressed while the deck is inside the loop ends it instead of opening
    // another.
    ctl(AppLoopSetIn)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(DeckCueLoop, 0), 0);
    // 2500 ms exceeds a whole loop length, so the position passes the old end from wherever in the
    // loop the press came.
    blocks(blocksFor(2500.0));
    EXPECT_GT(position(0), start + 2000.0) << "the loop ended";
}

TEST_F(LoopLogicTest, ManualLoopOpensAtSetInAndClosesAtActiveOut)
{
    loadTrack(0, sine("a.wav", 10.0, 440.0), 120.0f);
    // With -1 no preset length is selected, so Set/In opens a loop without an end and the beat
    // length stays 0.
    ctl(AppLoopLengthSelect)->setValue(0, -1);
    deck(0)->setPlayPosition(1000.0);
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(3);
    ctl(AppLoopSetIn)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppLoopIsOpen, 0), 1);
    EXPECT_EQ(value(DeckCueSetBeatLoop, 0), 0);
    const double in = active(0).m_start;
    blocks(blocksFor(1000.0));
    ctl(AppLoopActiveOut)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppLoopIsOpen, 0), 0);
    EXPECT_EQ(value(DeckCueLoop, 0), 1);
    // The end falls where the play position is when the press is handled, on a block and not at an
    // exact time, hence the wide 15 ms.
    EXPECT_NEAR(active(0).m_end - in, 1000.0, 15.0);
    // Longer than the loop of about 1000 ms, so without a jump the deck would be some 500 ms
    // beyond the end.
    blocks(blocksFor(1500.0));
    EXPECT_LT(position(0), active(0).m_end + 5.0);

    // Active/Out also echoes the loop and stands at 1 while it runs, so the second press arrives
    // as the value 0.
    ctl(AppLoopActiveOut)->setValue(0, 0);
    blocks(2);
    EXPECT_EQ(value(DeckCueLoop, 0), 0) << "Active/Out again ends looping";

    // Set/In twice without Active/Out leaves no open loop and no looping.
    ctl(AppLoopSetIn)->setValue(0, 1);
    blocks(2);
    ctl(AppLoopSetIn)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppLoopIsOpen, 0), 0);
    EXPECT_EQ(value(DeckCueLoop, 0), 0);
}

// The two resets come one block apart: the length selection drops to -1 in the first block and the
// beat length to 0 in the second. The checks after each block pin that order.
TEST_F(LoopLogicTest, BeatLengthWithoutAPresetBecomesAManualLoopTwoBlocksLater)
{
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    blocks(2);
    ctl(DeckCueSetBeatLoop)->setValue(0, 48);
    block();
    EXPECT_EQ(value(AppLoopLengthSelect, 0), -1);
    block();
    EXPECT_EQ(value(DeckCueSetBeatLoop, 0), 0);
}

TEST_F(LoopLogicTest, LockStoresSelectsAndDeletesLoopsAndPlayingIntoOneTriggersIt)
{
    loadTrack(0, sine("a.wav", 10.0, 440.0), 120.0f);
    setActive(0, 3000.0, 3500.0);
    blocks(2);
    EXPECT_EQ(value(AppLoopLock, 0), 0);
    ctl(AppLoopLock)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(deck(0)->getCueLoops(), 1);
    EXPECT_EQ(value(AppLoopSelect, 0), 0);
    EXPECT_EQ(value(AppLoopLock, 0), 1);

    // A second stored loop further on; select next from the first.
    setActive(0, 6000.0, 6500.0);
    blocks(1);
    // Lock taken to 0 deletes the selected loop, so the selection is cleared first. With nothing
    // selected the 0 deletes nothing, and the following 1 stores the loop at 6000 as a second one;
    // the count of 2 proves both.
    ctl(AppLoopSelect)->setValue(0, -1);
    blocks(1);
    ctl(AppLoopLock)->setValue(0, 0);
    blocks(1);
    ctl(AppLoopLock)->setValue(0, 1);
    blocks(2);
    ASSERT_EQ(deck(0)->getCueLoops(), 2);
    ctl(AppLoopSelect)->setValue(0, -1);
    // Lies before both stored loops, so the next one after its start of 100 ms is loop 0 at 3000.
    setActive(0, 100.0, 200.0);
    blocks(2);
    ctl(AppLoopSelectNext)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(AppLoopSelect, 0), 0) << "the first stored loop after the active one's start";
    EXPECT_NEAR(active(0).m_start, 3000.0, 1e-6);

    // Playing into stored loop 1 selects it.
    ctl(AppLoopSelect)->setValue(0, -1);
    blocks(1);
    // From 5800 about 400 ms of play lead to 6200, past the start of stored loop 1 and short of
    // its end at 6500.
    deck(0)->setPlayPosition(5800.0);
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(blocksFor(400.0));
    EXPECT_EQ(value(AppLoopSelect, 0), 1);
    EXPECT_NEAR(active(0).m_start, 6000.0, 1e-6);

    // On a standing deck, playing into a loop cannot change the selection while Lock is tested.
    ctl(DeckPlayPause)->setValue(0, 0);
    blocks(2);
    ctl(AppLoopLock)->setValue(0, 0);
    blocks(2);
    EXPECT_EQ(deck(0)->getCueLoops(), 1) << "switched off it deletes the selected loop";
    EXPECT_EQ(value(AppLoopSelect, 0), -1);
}

TEST_F(LoopLogicTest, MoveAndResizeByTheDistanceTable)
{
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    struct Case
    {
        unsigned command;
        // Written to AppLoopMoveSizeMode before the command; it selects the distance of the step.
        int mode;
        double start, end;
        double newStart, newEnd;
    };
    // Moves keep the length, while the length commands keep the start. Backwards from 100 by a
    // length of 500 would give -400, so the start stops at 0 and the end lands on 500. The 12 ms
    // loop stays at 12 ms and is not cut down to 10: a step that would go below the minimum is
    // dropped whole. From 1100 the next beat is 1500, a move of 400 ms.
    const Case cases[] = {
        {AppLoopMoveForward, 4, 1000.0, 3000.0, 1500.0, 3500.0},   // one beat at 120 BPM
        {AppLoopMoveForward, 12, 1000.0, 3000.0, 3000.0, 5000.0},  // one loop length
        {AppLoopMoveBackward, 12, 100.0, 600.0, 0.0, 500.0},       // not before the start
        {AppLoopLengthIncrease, 13, 1000.0, 2000.0, 1000.0, 4000.0},
        {AppLoopLengthDecrease, 9, 1000.0, 2000.0, 1000.0, 1500.0},
        {AppLoopLengthDecrease, 1, 1000.0, 1012.0, 1000.0, 1012.0}, // keeps at least 10 ms
        {AppLoopMoveForward, 14, 1100.0, 1600.0, 1500.0, 2000.0},  // to the next beat
    };
    for (const Case& c : cases)
    {
        // Each case sets its own loop, so no result depends on the case before.
        setActive(0, c.start, c.end);
        ctl(AppLoopMoveSizeMode)->setValue(0, c.mode);
        blocks(1);
        ctl(c.command)->setValue(0, 1);
        blocks(2);
        EXPECT_NEAR(active(0).m_start, c.newStart, 0.01) << c.command << " mode " << c.mode;
        EXPECT_NEAR(active(0).m_end, c.newEnd, 0.01) << c.command << " mode " << c.mode;
        EXPECT_EQ(value(c.command, 0), 0) << "one step per press";
    }

    // Without a reliable tempo a beat step does nothing, and the button still resets.
    deck(0)->setBPM(120.0f, 0.0f, true);
    setActive(0, 1000.0, 2000.0);
    ctl(AppLoopMoveSizeMode)->setValue(0, 4);
    ctl(AppLoopMoveForward)->setValue(0, 1);
    blocks(2);
    EXPECT_NEAR(active(0).m_start, 1000.0, 0.01);
    EXPECT_EQ(value(AppLoopMoveForward, 0), 0);
}

TEST_F(LoopLogicTest, ContinuousMoveAcceleratesWhileHeld)
{
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    setActive(0, 1000.0, 2000.0);
    // Mode 0 moves the loop in every block for as long as the button is on, so the control is
    // written once and not again.
    ctl(AppLoopMoveSizeMode)->setValue(0, 0);
    blocks(1);
    ctl(AppLoopMoveForward)->setValue(0, 1);
    blocks(801);
    // 0.01 + 0.02 + ... + 8.01 ms over the first 801 blocks.
    EXPECT_NEAR(active(0).m_start, 1000.0 + 0.01 * 801 * 802 / 2, 0.05);
    blocks(10);
    EXPECT_NEAR(active(0).m_start, 1000.0 + 0.01 * 801 * 802 / 2 + 80.0, 0.05) << "then 8 ms per block";
    EXPECT_EQ(value(AppLoopMoveForward, 0), 1) << "a continuous move stays on";
}

TEST_F(LoopLogicTest, PresetButtonsDoubleHalveAndCutTheLoop)
{
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    struct Case
    {
        unsigned button;
        double start, end;
        double newStart, newEnd;
    };
    // The factor applies to the loop length, and the border that is not named stays. StartFwd3
    // takes two thirds off 2000 ms, so the start moves to 2333.33; StartBwd3 makes 6000 ms out of
    // 2000, so it goes from 5000 back to 1000.
    const Case cases[] = {
        {AppLoopEndFwd2, 1000.0, 3000.0, 1000.0, 5000.0},                     // doubles a four-beat loop
        {AppLoopEndBwd2, 1000.0, 3000.0, 1000.0, 2000.0},                     // halves it
        {AppLoopStartFwd3, 1000.0, 3000.0, 1000.0 + 2000.0 * 2.0 / 3.0, 3000.0}, // leaves the last third
        {AppLoopStartBwd3, 5000.0, 7000.0, 1000.0, 7000.0},                   // three times as long, same end
        {AppLoopMoveFwd3, 1000.0, 3000.0, 3000.0, 5000.0},                    // one loop length
    };
    for (const Case& c : cases)
    {
        setActive(0, c.start, c.end);
        step();
        pressAndRelease(c.button, 0);
        step();
        EXPECT_NEAR(active(0).m_start, c.newStart, 0.01) << c.button;
        EXPECT_NEAR(active(0).m_end, c.newEnd, 0.01) << c.button;
    }
}

TEST_F(LoopLogicTest, SnapPutsANewLoopOnTheBeatGrid)
{
    loadTrack(0, sine("a.wav", 10.0, 440.0), 120.0f);
    ctl(AppLoopLengthSelect)->setValue(0, -1);
    // Each border goes to its own nearest beat: 1080 is 80 ms from 1000, and 2430 is 70 ms from
    // 2500. The length grows from 1350 to 1500 ms; moving the loop as a whole would have put the
    // end at 2350.
    setActive(0, 1080.0, 2430.0);
    blocks(2);
    ctl(AppLoopSnapBeat)->setValue(0, 1);
    blocks(2);
    EXPECT_NEAR(active(0).m_start, 1000.0, 0.01);
    EXPECT_NEAR(active(0).m_end, 2500.0, 0.01);
}

TEST_F(LoopLogicTest, ShortTrackLoopsWholeOnceLoaded)
{
    // Must be set before the load, because the whole-track loop is made once the track is in. The
    // 2 s file counts as short under this setting.
    m_engine.getPreferences().m_autodetectSize = 3;
    const auto entry = entryFor(sine("short.wav", 2.0, 440.0), "short");
    ASSERT_TRUE(m_engine.processLoadDeck(0, entry));
    ASSERT_TRUE(waitLoaded());
    steps(3);
    EXPECT_EQ(value(DeckCueLoop, 0), 1);
    EXPECT_EQ(value(DeckCueSetBeatLoop, 0), 1024);
    ctl(DeckPlayPause)->setValue(0, 1);
    // 3000 ms is more than the whole track, so without the loop the deck would have reached its
    // end.
    steps(blocksFor(3000.0));
    EXPECT_TRUE(deck(0)->isRunning());
    EXPECT_FALSE(deck(0)->isFinished()) << "the sample plays on in its loop";
}

} // namespace
