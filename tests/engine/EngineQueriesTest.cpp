// The deck queries: audibly playing, the next and previous cue point, and the time texts.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using EngineQueriesTest = enginefixture::EngineTest;

// The two largest units are shown and the rest is dropped, not rounded: 3,725 s is 1 h 2 min 5 s
// and reads "1h:02m", and 90,000 s is 25 hours and reads "1d:01h". A negative duration reads as
// zero.
TEST(EngineTimeString, DurationsReadAsMinutesHoursOrDaysInTheCallersBuffer)
{
    struct Case
    {
        int seconds;
        const char* text;
    };
    for (const Case& c : {Case{59, "0m:59s"}, Case{754, "12m:34s"}, Case{3600, "1h:00m"}, Case{3725, "1h:02m"},
                          Case{86399, "23h:59m"}, Case{86400, "1d:00h"}, Case{90000, "1d:01h"}, Case{-5, "0m:00s"}})
    {
        char buffer[32];
        EXPECT_EQ(engine::DisqoraEngine::getTimeString(c.seconds, buffer, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.text) << c.seconds;
    }
    // Four bytes hold three characters and the terminator, so "12m:34s" ends after the "m".
    char tiny[4];
    engine::DisqoraEngine::getTimeString(754, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "12m") << "cut to the buffer, never past it";
}

TEST_F(EngineQueriesTest, APlayingDeckMustBeHeardAndMoving)
{
    // Two decks run so that silencing one can be told from silencing both.
    loadTrack(0, sine("a.wav", 4.0, 440.0), 120.0f);
    loadTrack(1, sine("b.wav", 4.0, 440.0), 120.0f);
    EXPECT_FALSE(m_engine.isDeckPlaying(0)) << "not started";
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::DeckPlayPause)->setValue(1, 1);
    blocks(20);
    EXPECT_TRUE(m_engine.isDeckPlaying(0));
    // No block runs between moving this control and asking, so the answer has to follow the
    // control's value at once.
    ctl(engine::XFader)->setValue(0, 255);
    EXPECT_FALSE(m_engine.isDeckPlaying(0)) << "cut by the crossfader";
    EXPECT_TRUE(m_engine.isDeckPlaying(1));
    // Back to the centre first, so that only the volume can account for deck 1's answer.
    ctl(engine::XFader)->setValue(0, 128);
    ctl(engine::DeckVolume)->setValue(1, 0);
    EXPECT_FALSE(m_engine.isDeckPlaying(1));
    EXPECT_FALSE(m_engine.isDeckPlaying(2)) << "empty deck";
    EXPECT_FALSE(m_engine.isDeckPlaying(7));

    // Held to a standstill: running, but not playing.
    ctl(engine::DeckTempoRangeMode)->setValue(0, 2);
    // The range has to be set before the fader, as a new range applies only with the fader's next
    // move.
    ctl(engine::DeckTempo)->setValue(0, 0);
    blocks(2);
    EXPECT_TRUE(deck(0)->isRunning());
    EXPECT_FALSE(m_engine.isDeckPlaying(0));
}

TEST_F(EngineQueriesTest, NextAndPreviousCuePointsSkipWhatARunningDeckJustPassed)
{
    loadTrack(0, sine("a.wav", 12.0, 440.0), 120.0f);
    block(); // the first pass applies every control once, the seek position included
    deck(0)->deleteCuePoint(0); // the fixture's beat marker
    EXPECT_EQ(m_engine.getNextCuePoint(0, true), -1);
    EXPECT_EQ(m_engine.getNextCuePoint(0, false), -1);
    for (double ms : {1000.0, 5000.0, 9000.0})
    {
        engine::deck::AudioDeckBase::CuePoint p;
        p.m_pos = ms;
        deck(0)->addCuePoint(p);
    }
    // Exactly on the middle point, which then counts neither as next nor as previous.
    deck(0)->setPlayPosition(5000.0);
    block();
    EXPECT_EQ(m_engine.getNextCuePoint(0, true), 2);
    EXPECT_EQ(m_engine.getNextCuePoint(0, false), 0);

    ctl(engine::DeckPlayPause)->setValue(0, 1);
    block();
    // About 0.2 s past the point at 5,000 ms. A stopped deck would not do here, since the half
    // second of grace is for a running one.
    deck(0)->setPlayPosition(5200.0);
    block();
    EXPECT_EQ(m_engine.getNextCuePoint(0, true), 2);
    EXPECT_EQ(m_engine.getNextCuePoint(0, false), 0) << "5,000 lies within half a second";
}

} // namespace
