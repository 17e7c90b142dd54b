// Tempo, key lock and the tempo nudges, driven only by the engine's controls, measured on the
// rendered audio and on the decks.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using EngineTempoTest = enginefixture::EngineTest;

TEST_F(EngineTempoTest, TheTempoFaderPlaysAtItsSpeedWithinTheChosenRange)
{
    loadTrack(0, sine("a.wav", 6.0, 1000.0), 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    struct Case
    {
        int rangeMode, fader;
        double speed;
    };
    // A new range applies with the fader's next move.
    for (const Case& c : {Case{3, 0, 0.9}, Case{3, 65536, 1.1}, Case{0, 0, 0.65}, Case{2, 16384, 0.5}})
    {
        SCOPED_TRACE(c.rangeMode);
        ctl(engine::DeckTempoRangeMode)->setValue(0, c.rangeMode);
        ctl(engine::DeckTempo)->setValue(0, c.fader);
        blocks(300);
        EXPECT_NEAR(deck(0)->getPitch(), c.speed, 1e-6);
        EXPECT_NEAR(lastFrequency(0.5), 1000.0 * c.speed, 2.0);
    }
}

TEST_F(EngineTempoTest, WithoutKeyLockModeKeyLockCannotBeSwitchedOn)
{
    loadTrack(0, sine("a.wav", 2.0, 1000.0), 120.0f);
    ctl(engine::DeckTimeStretchOn)->setValue(0, 1);
    block();
    EXPECT_EQ(ctl(engine::DeckTimeStretchOn)->getValue(0), 0);
    EXPECT_EQ(ctl(engine::DeckTimeStretchMatch)->getValue(0), 0);
}

TEST_F(EngineTempoTest, KeyLockKeepsTheKeyWhileTheTempoChangesAndTheKeyControlMovesIt)
{
    m_engine.setTimeStretchMode(2);
    loadTrack(0, sine("a.wav", 8.0, 1000.0), 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::DeckTempoRangeMode)->setValue(0, 3);
    ctl(engine::DeckTimeStretchOn)->setValue(0, 1);
    ctl(engine::DeckTempo)->setValue(0, 65536);
    blocks(400);
    EXPECT_NEAR(deck(0)->getCurrentTempo(), 1.1, 1e-3) << "the tempo is the fader's";
    // The key is the tone's period: the time-stretch engine's phase jumps move the spectrum's
    // peak by up to some 6 Hz, one way or the other, by where they fall.
    EXPECT_NEAR(lastPitch(0.5), 1000.0, 0.5) << "the key stays";
    EXPECT_EQ(ctl(engine::DeckTimeStretchMatch)->getValue(0), 1) << "the match button shows key lock";

    // A key factor of 1.2 (39,322 of 65,536) raises the pitch by that much at the same tempo.
    ctl(engine::DeckKey)->setValue(0, 39322);
    blocks(300);
    EXPECT_NEAR(lastPitch(0.5), 1200.0, 0.5);
    EXPECT_NEAR(deck(0)->getCurrentTempo(), 1.1, 1e-3);

    // Off again: the fader alone sets the speed, pitch included.
    ctl(engine::DeckTimeStretchOn)->setValue(0, 0);
    blocks(150);
    EXPECT_NEAR(lastFrequency(0.5), 1100.0, 3.0);
}

TEST_F(EngineTempoTest, MatchLocksTheKeyTheDeckIsPlayingIn)
{
    m_engine.setTimeStretchMode(2);
    loadTrack(0, sine("a.wav", 3.0, 1000.0), 120.0f);
    ctl(engine::DeckTempoRangeMode)->setValue(0, 3);
    ctl(engine::DeckTempo)->setValue(0, 65536); // playing at 1.1, key 1.1
    blocks(2);
    ctl(engine::DeckTimeStretchMatch)->setValue(0, 1);
    block();
    EXPECT_EQ(ctl(engine::DeckTimeStretchOn)->getValue(0), 1);
    EXPECT_EQ(ctl(engine::DeckKey)->getValue(0), engine::DisqoraEngine::keyValue(1.1));
    ctl(engine::DeckTimeStretchMatch)->setValue(0, 0);
    block();
    EXPECT_EQ(ctl(engine::DeckTimeStretchOn)->getValue(0), 0);
}

TEST_F(EngineTempoTest, AHeldNudgeStepsAtOnceThenRepeatsAfterAPause)
{
    loadTrack(0, sine("a.wav", 6.0, 440.0), 127.99f);
    block(); // the first pass sees the nudge released
    ctl(engine::DeckTempoSync)->setValue(0, 1);
    ctl(engine::DeckTempoUpDown)->setValue(0, 129);
    block();
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 128.00, 0.002);
    EXPECT_EQ(ctl(engine::DeckTempoSync)->getValue(0), 0) << "a nudge ends tempo sync";
    blocks(118);
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 128.00, 0.002) << "no repeat before the pause";
    blocks(3);
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 128.01, 0.002);
    blocks(21);
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 128.02, 0.002);
    // Released: the next press steps at once again.
    ctl(engine::DeckTempoUpDown)->setValue(0, 128);
    block();
    ctl(engine::DeckTempoUpDown)->setValue(0, 228);
    block();
    EXPECT_NEAR(deck(0)->getCurrentBPM(), 129.0, 0.002);
}

TEST_F(EngineTempoTest, AJogBendsTheTempoForFiftyMilliseconds)
{
    loadTrack(0, sine("a.wav", 2.0, 440.0), 120.0f);
    struct Case
    {
        int jog, bend;
    };
    for (const Case& c : {Case{255, 141}, Case{0, 115}, Case{129, 129}})
    {
        ctl(engine::DeckTempoBendJogg)->setValue(0, c.jog);
        block();
        EXPECT_EQ(ctl(engine::DeckTempoBend)->getValue(0), c.bend) << c.jog;
        EXPECT_EQ(ctl(engine::DeckTempoBendJogg)->getValue(0), 128);
        blocks(blocksFor(50.0) - 2);
        EXPECT_EQ(ctl(engine::DeckTempoBend)->getValue(0), c.bend) << c.jog;
        blocks(2);
        EXPECT_EQ(ctl(engine::DeckTempoBend)->getValue(0), 128) << c.jog;
    }
}

} // namespace
