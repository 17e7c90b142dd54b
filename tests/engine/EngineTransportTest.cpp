// The transport controls of the control pass on real decks: play and pause, seek and its
// display, skips, cue set and jump, beat loops, reverse, scratch and wind.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class EngineTransportTest : public enginefixture::EngineTest
{
protected:
    // The deck's play position in milliseconds.
    double position(int d) { return deck(d)->getPlayPosition(false, 0, true); }
    // Level of the left channel over the last `fromEnd` frames of the master recording. `fromEnd`
    // must be above zero and no more than the recorded length, as the unsigned start index would
    // wrap round otherwise.
    float rms(size_t fromEnd)
    {
        double sum = 0.0;
        for (size_t i = m_master.size() - fromEnd; i < m_master.size(); ++i)
            sum += m_master.left[i] * m_master.left[i];
        return static_cast<float>(std::sqrt(sum / fromEnd));
    }
};

TEST_F(EngineTransportTest, PlayAndPauseSoundAndSilenceTheMasterOutput)
{
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    blocks(50);
    EXPECT_LT(rms(4410), 2e-3f) << "a loaded deck waits for play";
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(200);
    EXPECT_GT(rms(4410), 0.05f);
    EXPECT_NEAR(lastFrequency(0.3), 440.0, 2.0);
    ctl(engine::DeckPlayPause)->setValue(0, 0);
    // 50 blocks are about 145 ms and the level is read over the last 100 ms (4,410 frames), so the
    // window begins some 45 ms after the pause and holds none of the sound before it.
    blocks(50);
    EXPECT_LT(rms(4410), 2e-3f);

    const auto wav = writeWav("play.wav", m_master, 44100);
    auto stat = testsupport::runCommand({"sox", wav.string(), "-n", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.output;
    EXPECT_NE(stat.output.find("Maximum amplitude"), std::string::npos);
}

TEST_F(EngineTransportTest, SeekPositionMovesTheDeckAndThenFollowsThePlayhead)
{
    EXPECT_EQ(ctl(engine::DeckSeekPosition)->getValue(0), 0);
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    ctl(engine::DeckSeekPosition)->setValue(0, 2048);
    block();
    // 2,048 is half of the control's 4,096 steps, and half the length in seconds times 1,000 is
    // the length times 500.
    EXPECT_NEAR(position(0), deck(0)->getTimeTotal() * 500.0, 1.0);
    EXPECT_EQ(ctl(engine::DeckSeekPosition)->getValue(0), 2048);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    blocks(blocksFor(2000.0));
    // 12 s of 20 s.
    EXPECT_NEAR(ctl(engine::DeckSeekPosition)->getValue(0), 2458, 3);
    // The engine's own update of the display must not look like a seek request to the engine, or
    // the deck would keep seeking to its own position. The GUI still has to learn of the new
    // value.
    EXPECT_FALSE(ctl(engine::DeckSeekPosition)->isDirty(0, Control::eDirtyEngine));
    EXPECT_TRUE(ctl(engine::DeckSeekPosition)->isDirty(0, Control::eDirtyGUI));

    // A seek to the very end has to stay there, not fall back to the start.
    ctl(engine::DeckSeekPosition)->setValue(0, 4096);
    blocks(5);
    EXPECT_EQ(ctl(engine::DeckSeekPosition)->getValue(0), 4096);
}

TEST_F(EngineTransportTest, HeldSkipsJumpASecondEveryTwentySixBlocksWithinTheTrack)
{
    loadTrack(0, sine("a.wav", 4.5, 440.0), 120.0f);
    ctl(engine::DeckSeekPosition)->setValue(0, 1640); // 1.8 s
    block();
    const double p0 = position(0);
    ctl(engine::DeckSkipForward)->setValue(0, 1);
    blocks(24);
    EXPECT_NEAR(position(0), p0, 1.0);
    blocks(2);
    EXPECT_NEAR(position(0), p0 + 1000.0, 1.0) << "one second on after 25 or 26 blocks";
    blocks(26);
    EXPECT_NEAR(position(0), p0 + 2000.0, 1.0);
    // The deck is at about 3.8 s of 4.5 s, so another second would end at 4.8 s. That skip is
    // dropped whole, not shortened to reach the end.
    blocks(26);
    EXPECT_NEAR(position(0), p0 + 2000.0, 1.0) << "no skip past the end";
    ctl(engine::DeckSkipForward)->setValue(0, 0);

    ctl(engine::DeckSeekPosition)->setValue(0, 328); // 0.4 s
    block();
    // Backwards the skip is shortened instead: less than a second lies before the position, and
    // the deck lands on the start.
    ctl(engine::DeckSkipBackward)->setValue(0, 1);
    blocks(26);
    EXPECT_NEAR(position(0), 0.0, 1.0);
}

TEST_F(EngineTransportTest, CueSetAndJumpReturnToTheCuePointOnce)
{
    loadTrack(0, sine("a.wav", 5.0, 440.0), 120.0f);
    ctl(engine::DeckSeekPosition)->setValue(0, 1229); // 1.5 s
    block();
    const double cue = position(0);
    ctl(engine::DeckCueSet)->setValue(0, 1);
    block();
    // The control works as a push button: the engine puts it back to 0 once it has acted, so one
    // press sets one cue.
    EXPECT_EQ(ctl(engine::DeckCueSet)->getValue(0), 0);
    EXPECT_NEAR(deck(0)->getActiveCuePoint().m_pos, cue, 0.5);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    // Lets the deck play about 0.3 s away from the cue, far more than the tolerance below, so the
    // jump is what brings it back.
    blocks(100);
    ctl(engine::DeckCueJump)->setValue(0, 1);
    block();
    EXPECT_EQ(ctl(engine::DeckCueJump)->getValue(0), 0);
    // The deck goes on playing after the jump, so up to two blocks past the cue are allowed.
    EXPECT_NEAR(position(0), cue, 2.0 * blockMs());
}

TEST_F(EngineTransportTest, BeatLoopsFollowTheirLengthInEighthsOfABeat)
{
    loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
    ctl(engine::DeckSeekPosition)->setValue(0, 512); // 1.0 s
    block();
    // 32 eighths are four beats, and a beat at 120 BPM lasts 500 ms, which makes a loop of 2,000
    // ms.
    ctl(engine::DeckCueSetBeatLoop)->setValue(0, 32);
    ctl(engine::DeckCueLoop)->setValue(0, 1);
    block();
    const auto& loop = deck(0)->getActiveCueLoop();
    EXPECT_NEAR(loop.m_start, 1000.0, 2.0);
    EXPECT_NEAR(loop.m_end - loop.m_start, 2000.0, 1e-6) << "four beats at 120 BPM";

    // 1.5 s into the loop, halving it moves the position back by 1 s.
    deck(0)->setPlayPosition(loop.m_start + 1500.0);
    ctl(engine::DeckCueSetBeatLoop)->setValue(0, 16);
    block();
    EXPECT_NEAR(deck(0)->getActiveCueLoop().m_end - deck(0)->getActiveCueLoop().m_start, 1000.0, 1e-6);
    EXPECT_NEAR(position(0), deck(0)->getActiveCueLoop().m_start + 500.0, 1.0);

    // The top two values are not counted in eighths: 1,023 gives a loop of 20 ms, and 1,024 gives
    // the whole track up to 4 ms before its end.
    ctl(engine::DeckCueSetBeatLoop)->setValue(0, 1023);
    block();
    EXPECT_NEAR(deck(0)->getActiveCueLoop().m_end - deck(0)->getActiveCueLoop().m_start, 20.0, 1e-6);
    ctl(engine::DeckCueSetBeatLoop)->setValue(0, 1024);
    block();
    EXPECT_EQ(deck(0)->getActiveCueLoop().m_start, 0.0);
    EXPECT_NEAR(deck(0)->getActiveCueLoop().m_end, deck(0)->getTimeTotal() * 1000.0 - 4.0, 0.01);
    EXPECT_TRUE(deck(0)->isCueLoopActive());

    ctl(engine::DeckCueLoop)->setValue(0, 0);
    block();
    EXPECT_FALSE(deck(0)->isCueLoopActive());
}

// A loop cut shorter while the position lies beyond its new end keeps the position inside it:
// moved back with the end where that lands inside, else back by whole lengths of the new loop,
// never before the loop's start (nor the track's, where the deck would play silence).
TEST_F(EngineTransportTest, ALoopCutShorterKeepsThePositionInsideIt)
{
    struct Case
    {
        const char* what;
        int length, shorter;
        double into, expected; // ms into the loop before and after
    };
    // In the first case the end moves back by 1,000 ms, and so does the position. In the others
    // that would land before the start, so whole new lengths are taken off: 550 - 4 x 125 = 50,
    // 5,300 - 5 x 1,000 = 300 and 510 - 25 x 20 = 10.
    const Case cases[] = {
        {"four beats halved, 1.5 s in", 32, 16, 1500.0, 500.0},
        {"four beats to a quarter beat, 0.55 s in", 32, 2, 550.0, 50.0},
        {"the whole track to two beats, 5.3 s in", 1024, 16, 5300.0, 300.0},
        {"four beats to 20 ms, 0.5 s in", 32, 1023, 510.0, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        loadTrack(0, sine("a.wav", 8.0, 440.0), 120.0f);
        ctl(engine::DeckSeekPosition)->setValue(0, 512); // 1.0 s
        block();
        ctl(engine::DeckCueSetBeatLoop)->setValue(0, c.length);
        ctl(engine::DeckCueLoop)->setValue(0, 1);
        block();
        // Read before the cut, so the check below also relies on the loop's start staying where it
        // was.
        const double start = deck(0)->getActiveCueLoop().m_start;
        deck(0)->setPlayPosition(start + c.into);
        ctl(engine::DeckCueSetBeatLoop)->setValue(0, c.shorter);
        block();
        const auto& loop = deck(0)->getActiveCueLoop();
        EXPECT_NEAR(position(0), start + c.expected, 1.0);
        EXPECT_TRUE(loop.isInside(position(0)))
            << position(0) << " outside " << loop.m_start << " to " << loop.m_end;
        // The next case loads and seeks on the same deck, so the loop is switched off and a block
        // run to apply that.
        ctl(engine::DeckCueLoop)->setValue(0, 0);
        block();
    }
}

TEST_F(EngineTransportTest, WithoutUsableBeatsABeatLoopIsEmpty)
{
    // The last argument, left at its default in the other tests here, is what makes this track's
    // beats unusable for a loop.
    loadTrack(1, sine("b.wav", 4.0, 440.0), 120.0f, 0.01f);
    ctl(engine::DeckSeekPosition)->setValue(1, 1024);
    block();
    ctl(engine::DeckCueSetBeatLoop)->setValue(1, 32);
    ctl(engine::DeckCueLoop)->setValue(1, 1);
    block();
    // An end before the start is how an empty loop shows itself.
    EXPECT_LT(deck(1)->getActiveCueLoop().m_end, deck(1)->getActiveCueLoop().m_start);
}

TEST_F(EngineTransportTest, ReverseScratchAndWindMoveTheDeck)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 6.0, 440.0), 120.0f);
    // Halfway, at 3 s, so that a second backwards ends at 2 s, well clear of the track's start.
    ctl(engine::DeckSeekPosition)->setValue(0, 2048);
    block();
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::DeckReverse)->setValue(0, 1);
    blocks(blocksFor(1000.0));
    EXPECT_NEAR(position(0), 2000.0, 30.0) << "one second backwards";
    EXPECT_EQ(ctl(engine::DeckReverse)->getValue(0), 1);

    // Wind runs a playing deck at up to four times its speed.
    ctl(engine::DeckPlayPause)->setValue(1, 1);
    ctl(engine::DeckWind)->setValue(1, 256); // +3
    // One block applies play and wind before the starting position is read. From there 500 ms at 1
    // + 3 times the speed covers 2,000 ms.
    block();
    const double before = position(1);
    blocks(blocksFor(500.0));
    EXPECT_NEAR(position(1) - before, 2000.0, 60.0);

    // A pending platter movement is flushed on every deck when any deck's scratch mode changes.
    ctl(engine::DeckScratch)->setValue(1, 40000);
    ctl(engine::DeckScratch)->setValue(2, 30000);
    ctl(engine::DeckScratchMode)->setValue(3, 1);
    // With the engine's flags cleared the two scratch values no longer count as new input, so a
    // return to the centre, 32,768, can come only from the mode change on deck 3.
    for (int d = 0; d < 4; ++d)
        ctl(engine::DeckScratch)->testAndClearDirty(d, Control::eDirtyEngine);
    block();
    EXPECT_EQ(ctl(engine::DeckScratch)->getValue(1), 32768);
    EXPECT_EQ(ctl(engine::DeckScratch)->getValue(2), 32768);
}

} // namespace
