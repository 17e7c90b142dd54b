// Tempo in the application's deck logic on real decks: the tempo master command, the fine tempo,
// releasing sync on tempo and key changes, sync start and tap tempo for the master clock.
#include "tests/engine/logic/DeckLogicFixture.h"

namespace
{

using namespace engine;

// Checks the tempo controls by their effect on real decks: the fader value, the deck's BPM, and
// the phase that getSync reports against the master. Most tests write a control and run blocks for
// the logic to answer, while the track tempo test hands the change to the engine directly. Tests
// with two decks make deck 1 the master and start it first, so that deck 0 has something to
// follow. The tap tests keep their own clock, counted in blocks.
class TempoLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    int value(unsigned id, int d) { return ctl(id)->getValue(d); }
    // Runs blocks until the next one would end after atMs, and taps in that block, so a tap comes
    // less than a block early. Each tap is placed from its own target on the shared clock, so
    // rounding does not add up over a run. The tap's block is counted as well, which keeps the
    // clock right for the next call.
    void tapAt(float& clockMs, float atMs)
    {
        while (clockMs + blockMs() <= atMs)
        {
            block();
            clockMs += blockMs();
        }
        ctl(AppMasterTempoBeatTap)->setValue(0, 1);
        block();
        clockMs += blockMs();
    }
};

// The command is a toggle that depends on who is master: the first press writes the deck's index 1
// to MasterTempoSelect, the second gives it up for -2. It falls back to 0 by itself, so the second
// press is a fresh change.
TEST_F(TempoLogicTest, SyncMasterCommandTakesAndHandsBackTheMaster)
{
    ctl(AppDeckTempoSyncMaster)->setValue(1, 1);
    blocks(2);
    EXPECT_EQ(value(MasterTempoSelect, 0), 1);
    EXPECT_EQ(value(AppDeckTempoSyncMaster, 1), 0);
    ctl(AppDeckTempoSyncMaster)->setValue(1, 1);
    blocks(2);
    EXPECT_EQ(value(MasterTempoSelect, 0), -2);
}

// The track tempo commands edit the tempo the deck gives, each in one step on the deck.
TEST_F(TempoLogicTest, TheTrackTempoCommandsEditTheDecksTempo)
{
    // The quality of 0.8 differs from the 1.0 an edit sets, so restoring can be told from one more
    // edit.
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f, 0.8f);
    struct Case
    {
        const char* what;
        unsigned control;
        int value;
        float bpm, quality;
    };
    // The cases run in order on one deck, each from the result of the last: 120, 120.5, 241,
    // 120.5, back to 120, then 119. AppTrackBPM counts hundredths, so 50 adds half a beat per
    // minute.
    const Case cases[] = {
        {"up 0.5", AppTrackBPM, 50, 120.5f, 1.0f},   {"double", AppTrackBPMDouble, 1, 241.0f, 1.0f},
        {"half", AppTrackBPMHalf, 1, 120.5f, 1.0f},  {"restore", AppTrackBPMRestore, 1, 120.0f, 0.8f},
        {"down 1", AppTrackBPM, -100, 119.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ctl(c.control)->setValue(0, c.value);
        // Called directly, with no block in between, so the result must be there when the call
        // returns.
        m_engine.handleControlChange(ctl(c.control), 0);
        EXPECT_FLOAT_EQ(deck(0)->getBPM(), c.bpm) << c.what;
        EXPECT_FLOAT_EQ(deck(0)->getBPMQuality(), c.quality) << c.what;
    }
}

TEST_F(TempoLogicTest, FineTempoIsAnOffsetOnTheTempoFader)
{
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    const int start = value(DeckTempo, 0);
    const float range = deck(0)->getPitchUpDown();
    ctl(DeckTempoFine)->setValue(0, 64);
    blocks(2);
    // The wider the fader's range, the fewer fader counts the same tempo change takes: 64 * 8 *
    // 256 is 131072, and a range of 0.08 divides it by 8 to about 16384. The cast cuts off the
    // fraction.
    const int step = static_cast<int>(64.0f * 8.0f * 256.0f / (range * 100.0f));
    EXPECT_EQ(value(DeckTempo, 0), start + step);
    ctl(DeckTempo)->setValue(0, value(DeckTempo, 0) + 100); // moved by other means: stays
    blocks(2);
    // Taking the fine tempo back removes its own step and nothing else: start + step + 100 - step
    // leaves start + 100.
    ctl(DeckTempoFine)->setValue(0, 0);
    blocks(2);
    EXPECT_EQ(value(DeckTempo, 0), start + 100);
}

TEST_F(TempoLogicTest, TempoAndKeyChangesReleaseTheSyncSlave)
{
    m_engine.setTimeStretchMode(2);
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    struct Case
    {
        unsigned control;
        int keyLock;
        int value;
        int slaveAfter;
    };
    // Without key lock a key change also moves the tempo, so it releases the slave just as the
    // fader does. The last key value differs from the one before, or the third case would change
    // nothing and prove nothing.
    const Case cases[] = {
        {DeckTempo, 0, 0x9000, 0},
        {DeckKey, 0, 0x9000, 0},
        {DeckKey, 1, 0xA000, 1},
    };
    for (const Case& c : cases)
    {
        ctl(DeckTimeStretchOn)->setValue(0, c.keyLock);
        blocks(2);
        // Set anew for each case, since the one before may have released it, and given a block of
        // its own so that the change meets a deck already synced.
        ctl(DeckTempoSyncSlave)->setValue(0, 1);
        blocks(1);
        ctl(c.control)->setValue(0, c.value);
        blocks(2);
        EXPECT_EQ(value(DeckTempoSyncSlave, 0), c.slaveAfter) << c.control << " key lock " << c.keyLock;
    }
}

// Key lock keeps the tempo apart from the key: a key change of a synced deck under key lock
// moves neither its tempo nor its phase, so it stays synced.
TEST_F(TempoLogicTest, AKeyChangeUnderKeyLockKeepsASyncedDeckOnItsMaster)
{
    m_engine.setTimeStretchMode(2);
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 20.0, 660.0), 126.0f);
    ctl(MasterTempoSelect)->setValue(0, 1);
    ctl(DeckPlayPause)->setValue(1, 1);
    ctl(DeckTimeStretchOn)->setValue(0, 1);
    ctl(DeckTempoSync)->setValue(0, 1);
    ctl(DeckTempoSyncSlave)->setValue(0, 1);
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(blocksFor(500.0));
    // Deck 0 has to run 5 percent faster for this, 126 / 120 = 1.05. Unless sync has taken hold
    // here, the checks after the key change say nothing.
    ASSERT_NEAR(deck(0)->getCurrentBPM(), 126.0f, 0.05f);

    ctl(DeckKey)->setValue(0, 0xA000);
    // Long enough for a lost sync to show: back at 120 the deck would fall behind by 0.1 beat a
    // second, 0.15 beat in all, far over the 0.01 allowed.
    blocks(blocksFor(1500.0));
    EXPECT_EQ(value(DeckTempoSyncSlave, 0), 1) << "the key change kept the sync slave";
    EXPECT_EQ(value(DeckTempoSync, 0), 1);
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 126.0f, 0.05f) << "the tempo still follows the master";
    EXPECT_NEAR(deck(0)->getCurrentKey(), DisqoraEngine::keyFactor(0xA000), 0.01) << "the key moved";
    float bpm = 0.0f, phase = 0.0f;
    ASSERT_TRUE(m_engine.getSync(0, bpm, phase, false, true));
    EXPECT_LT(std::fabs(phase), 0.01f);
}

TEST_F(TempoLogicTest, SyncStartWithoutASourceStartsAtOnceAndIsUsedUp)
{
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    ctl(MasterTempoSelect)->setValue(0, 0); // the deck is the master: no source
    ctl(AppDeckTempoSyncStart)->setValue(0, 1);
    blocks(2);
    EXPECT_EQ(value(DeckTempoSync, 0), 1);
    ctl(DeckPlayPause)->setValue(0, 1);
    blocks(3);
    EXPECT_EQ(value(DeckPlayPause, 0), 1);
    EXPECT_EQ(value(AppDeckTempoSyncStart, 0), 0);
    // The armed start had switched tempo sync on; both are off again after the start, while play
    // stays on.
    EXPECT_EQ(value(DeckTempoSync, 0), 0);
    EXPECT_TRUE(deck(0)->isRunning());
}

TEST_F(TempoLogicTest, SyncStartHoldsADeckUntilItIsInPhaseWithItsMaster)
{
    loadTrack(0, sine("a.wav", 20.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 20.0, 660.0), 120.0f);
    ctl(MasterTempoSelect)->setValue(0, 1);
    ctl(DeckPlayPause)->setValue(1, 1);
    blocks(blocksFor(130.0));
    deck(0)->setPlayPosition(1000.0); // a quarter beat off B's phase
    ctl(AppDeckTempoSyncStart)->setValue(0, 1);
    blocks(2);
    ctl(DeckPlayPause)->setValue(0, 1);
    block();
    EXPECT_EQ(value(DeckPlayPause, 0), 0) << "held out of phase";
    // The logic sets play back to 1 itself once the phases meet, which at 120 BPM happens every
    // 500 ms. The bound of 400 blocks ends the test if that never comes.
    for (int i = 0; i < 400 && value(DeckPlayPause, 0) == 0; ++i)
        block();
    ASSERT_EQ(value(DeckPlayPause, 0), 1);
    float bpm = 0.0f, phase = 0.0f;
    blocks(2);
    ASSERT_TRUE(m_engine.getSync(0, bpm, phase, false, true));
    // 0.02 of a 500 ms beat allows 10 ms, room for a start that falls on a block.
    EXPECT_LT(std::fabs(phase), 0.02f);
}

TEST_F(TempoLogicTest, TapsHalfASecondApartGiveOneHundredTwentyBeatsPerMinute)
{
    float clock = 0.0f;
    tapAt(clock, 0.0f);
    EXPECT_EQ(value(AppMasterTempoBeatTapEngaged, 0), 1);
    // Five taps give four gaps of 500 ms, and 60000 / 500 is 120.
    for (int i = 1; i <= 4; ++i)
        tapAt(clock, 500.0f * i);
    EXPECT_NEAR(m_engine.getMasterTempo(), 120.0f, 1.0f);
    EXPECT_NEAR(m_engine.getMasterTempoPhase(), 0.0f, 0.02f) << "a tap puts the master beat on it";

    // A held tap button counts once; the run then ends after its timeout.
    ctl(AppMasterTempoBeatTap)->setValue(0, 1);
    // Writing 1 before each block is what a held button looks like. Were each write a new tap, the
    // run would go on and Engaged would still be 1 at the end.
    for (int i = 0; i < 200; ++i)
    {
        ctl(AppMasterTempoBeatTap)->setValue(0, 1);
        block();
    }
    EXPECT_EQ(value(AppMasterTempoBeatTapEngaged, 0), 0) << "held for more than 500 ms";
}

TEST_F(TempoLogicTest, AFirstTapWithoutASecondEndsAfterEightSeconds)
{
    float clock = 0.0f;
    tapAt(clock, 0.0f);
    // The two waits lie on either side of the limit: 7900 ms is still within the eight seconds,
    // 8100 ms is past them.
    blocks(blocksFor(7900.0));
    EXPECT_EQ(value(AppMasterTempoBeatTapEngaged, 0), 1);
    blocks(blocksFor(200.0));
    EXPECT_EQ(value(AppMasterTempoBeatTapEngaged, 0), 0);
}

} // namespace
