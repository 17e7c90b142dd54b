#include "engine/deck/AudioDeck.h"

#include <gtest/gtest.h>

#include <vector>

using engine::deck::AudioDeck;
using engine::deck::AudioDeckBase;

namespace
{

AudioDeckBase::CuePoint tableCue(double pos, const char* label = "Cue", unsigned type = 0)
{
    AudioDeckBase::CuePoint p;
    p.m_pos = pos;
    p.setLabel(label);
    p.m_type = type;
    return p;
}

AudioDeckBase::CueLoop loop(double start, double end)
{
    AudioDeckBase::CueLoop l;
    l.m_start = start;
    l.m_end = end;
    return l;
}

std::vector<double> positions(AudioDeck& deck)
{
    std::vector<double> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(deck.getCuePoint(i).m_pos);
    return out;
}

TEST(CueTables, CuePointsStaySortedAndFull)
{
    AudioDeck deck;
    EXPECT_EQ(deck.getCuePointOfType(0), 0); // an empty entry has type 0
    for (double p : {5000.0, 1000.0, 3000.0, 2000.0, 4000.0})
        deck.addCuePoint(tableCue(p));
    EXPECT_EQ(deck.getCuePoints(), 5);
    EXPECT_EQ(deck.addCuePoint(tableCue(3000.0, "Other", 2)), 2); // already there: nothing changes
    EXPECT_EQ(deck.getCuePoint(2).m_type, 0u);
    deck.deleteCuePoint(3);
    EXPECT_EQ(positions(deck), (std::vector<double>{1000, 2000, 3000, 5000, -1, -1, -1, -1, -1, -1}));
    for (double p : {6000.0, 7000.0, 8000.0, 9000.0, 10000.0, 11000.0})
        deck.addCuePoint(tableCue(p));
    EXPECT_EQ(deck.getCuePoints(), 10);
    EXPECT_EQ(deck.addCuePoint(tableCue(12000.0)), -1); // after every stored point
    EXPECT_EQ(deck.addCuePoint(tableCue(500.0)), 0);    // before: entry 9 is dropped
    EXPECT_EQ(deck.getCuePoint(9).m_pos, 10000.0);
    EXPECT_EQ(deck.getCuePoint(0).m_pos, 500.0);
}

TEST(CueTables, SearchesAroundAPosition)
{
    AudioDeck deck;
    deck.addCuePoint(tableCue(1000.0));
    deck.addCuePoint(tableCue(2000.0));
    EXPECT_EQ(deck.getNextCuePoint(1000.0), 1);
    EXPECT_EQ(deck.getPrevCuePoint(1000.0), -1);
    EXPECT_EQ(deck.getNearestCuePoint(1500.0, 600.0f), 0); // a tie goes to the earlier point
    EXPECT_EQ(deck.getNearestCuePoint(1500.0, 500.0f), -1);
    EXPECT_EQ(deck.getNearestCuePoint(1900.0, 600.0f), 1);
}

TEST(CueTables, ActiveCuePointChangesOnlyWhenItDiffers)
{
    AudioDeck deck;
    deck.setActiveCuePoint(tableCue(1000.0, "A"));
    EXPECT_TRUE(deck.fetchCuePointsInvalidate());
    EXPECT_FALSE(deck.fetchCuePointsInvalidate());
    deck.setActiveCuePoint(tableCue(1000.4, "A"));
    EXPECT_FALSE(deck.fetchCuePointsInvalidate());
    deck.setActiveCuePoint(tableCue(1000.4, "B"));
    EXPECT_TRUE(deck.fetchCuePointsInvalidate());
    AudioDeckBase::CuePoint longLabel;
    longLabel.setLabel("a label longer than fifteen");
    EXPECT_STREQ(longLabel.getLabel(), "a label longer ");
}

TEST(CueTables, LoopsSortByStartThenLength)
{
    AudioDeck deck;
    deck.addCueLoop(loop(1000.0, 3000.0));
    EXPECT_EQ(deck.addCueLoop(loop(1000.0, 2000.0)), 0); // shorter: before
    EXPECT_EQ(deck.addCueLoop(loop(1000.0, 4000.0)), 2); // longer: after
    EXPECT_EQ(deck.addCueLoop(loop(1000.0, 3000.0)), 1); // already there
    EXPECT_EQ(deck.getCueLoops(), 3);
    for (int i = 0; i < 7; ++i)
        deck.addCueLoop(loop(5000.0 + i * 1000.0, 5500.0 + i * 1000.0));
    EXPECT_EQ(deck.addCueLoop(loop(50000.0, 51000.0)), 0); // full and after every loop: 0, unchanged
    EXPECT_EQ(deck.getCueLoop(9).m_start, 11000.0);
    deck.deleteCueLoop(0);
    EXPECT_EQ(deck.getCueLoop(0).m_end, 3000.0);
    EXPECT_EQ(deck.getCueLoop(9).m_start, -1.0);
    EXPECT_TRUE(loop(1000.0, 2000.0).isInside(998.0));
    EXPECT_FALSE(loop(1000.0, 2000.0).isInside(996.0));
    EXPECT_FALSE(AudioDeckBase::CueLoop().isInside(0.0));
}

} // namespace
