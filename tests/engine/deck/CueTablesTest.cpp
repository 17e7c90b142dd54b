/*
 * Exercises a deck's two sorted tables of ten entries, cue points and loops, and the active point
 * and loop kept beside them, on a deck with no track loaded. The first tests check the order after
 * each insertion and deletion, what a full table does, the searches by position and the flag that
 * reports changes. The last one edits on one thread while reading on another. Its entries are
 * built so that label, type and length can be worked out from the position, which lets a reader
 * recognise an entry mixed from two.
 */
#include "engine/deck/AudioDeck.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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

// Reads all ten entries, not just those in use, so a comparison also shows that the unused ones
// are back at -1.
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
    // Added out of order on purpose: the table has to sort them itself.
    for (double p : {5000.0, 1000.0, 3000.0, 2000.0, 4000.0})
        deck.addCuePoint(tableCue(p));
    EXPECT_EQ(deck.getCuePoints(), 5);
    // A point at a position already stored gives back the index of the stored one, and its type
    // stays 0.
    EXPECT_EQ(deck.addCuePoint(tableCue(3000.0, "Other", 2)), 2); // already there: nothing changes
    EXPECT_EQ(deck.getCuePoint(2).m_type, 0u);
    deck.deleteCuePoint(3);
    EXPECT_EQ(positions(deck), (std::vector<double>{1000, 2000, 3000, 5000, -1, -1, -1, -1, -1, -1}));
    // Four points are left, so these six fill the table exactly, with 11,000 as the last entry.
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
    // The range excludes its own limit: both points are exactly 500 ms away, so neither is found.
    EXPECT_EQ(deck.getNearestCuePoint(1500.0, 500.0f), -1);
    EXPECT_EQ(deck.getNearestCuePoint(1900.0, 600.0f), 1);
}

TEST(CueTables, ActiveCuePointChangesOnlyWhenItDiffers)
{
    AudioDeck deck;
    deck.setActiveCuePoint(tableCue(1000.0, "A"));
    // Fetching the flag also clears it, so each change is reported once.
    EXPECT_TRUE(deck.fetchCuePointsInvalidate());
    EXPECT_FALSE(deck.fetchCuePointsInvalidate());
    // A shift of 0.4 ms under the same label counts as the same point. A new label alone, as
    // below, counts as a change.
    deck.setActiveCuePoint(tableCue(1000.4, "A"));
    EXPECT_FALSE(deck.fetchCuePointsInvalidate());
    deck.setActiveCuePoint(tableCue(1000.4, "B"));
    EXPECT_TRUE(deck.fetchCuePointsInvalidate());
    AudioDeckBase::CuePoint longLabel;
    // A label keeps 15 characters, here up to and including the space after "longer".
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
    // Three loops and these seven fill the table, the last of them starting at 11,000.
    for (int i = 0; i < 7; ++i)
        deck.addCueLoop(loop(5000.0 + i * 1000.0, 5500.0 + i * 1000.0));
    // Unlike a cue point, which gives -1 here, a refused loop gives 0, so the result alone does
    // not tell it from one stored first.
    EXPECT_EQ(deck.addCueLoop(loop(50000.0, 51000.0)), 0); // full and after every loop: 0, unchanged
    EXPECT_EQ(deck.getCueLoop(9).m_start, 11000.0);
    deck.deleteCueLoop(0);
    EXPECT_EQ(deck.getCueLoop(0).m_end, 3000.0);
    EXPECT_EQ(deck.getCueLoop(9).m_start, -1.0);
    // A loop also takes in a position slightly before its start: 2 ms early is inside, 4 ms early
    // is not.
    EXPECT_TRUE(loop(1000.0, 2000.0).isInside(998.0));
    EXPECT_FALSE(loop(1000.0, 2000.0).isInside(996.0));
    EXPECT_FALSE(AudioDeckBase::CueLoop().isInside(0.0));
}

// The audio thread shifts the tables block by block and moves the active point and loop, while
// the forms read entries one by one: every entry read is one the deck held, its label and type
// belonging to its position, and the loop's end to its start. ThreadSanitizer sees the tables'
// storage here.
TEST(CueTables, EntriesReadOnAnotherThreadAreWhole)
{
    AudioDeck deck;
    // Nine of ten entries are used, so the audio thread's extra one fits without pushing the last
    // one out. Each label and type is the position divided by 1,000.
    for (int i = 1; i <= 9; ++i)
    {
        const std::string label = "P" + std::to_string(i);
        deck.addCuePoint(tableCue(1000.0 * i, label.c_str(), static_cast<unsigned>(i)));
        deck.addCueLoop(loop(1000.0 * i, 1000.0 * i + 500.0));
    }

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            QV::RealTimeScope guard;
            // Relaxed order is enough, as the flag only ends the loop and passes no other data.
            for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n)
            {
                // 500 lies before every stored point, so each insertion moves all nine others up.
                // Deleting entry 0 below removes this same point and moves them back, ready for
                // the next pass.
                deck.addCuePoint(tableCue(500.0, "First", 10));
                deck.addCueLoop(loop(100.0, 200.0));
                deck.setActiveCuePoint(tableCue(250.0 * (n % 4 + 1), (n % 2) ? "odd" : "even", n % 4));
                // The start changes from pass to pass but the length is 700 each time, so a start
                // and an end from different loops would give another length.
                deck.setActiveCueLoop(loop(2000.0 * (n % 3), 2000.0 * (n % 3) + 700.0));
                deck.deleteCuePoint(0);
                deck.deleteCueLoop(0);
                // The rest of a block's work: the edits leave the readers room, as in a deck.
                const auto blockEnd = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                while (std::chrono::steady_clock::now() < blockEnd)
                {
                }
            }
        });
    for (int round = 0; round < 20000; ++round)
    {
        const int i = round % 10;
        // One copy is taken and all the checks use it, since a second read could return a
        // different entry after a shift.
        const AudioDeckBase::CuePoint point = deck.getCuePoint(i);
        if (point.m_pos == 500.0)
        {
            ASSERT_STREQ(point.getLabel(), "First");
            ASSERT_EQ(point.m_type, 10u);
        }
        else if (point.m_pos > 0.0)
        {
            // Works out from the position what label and type must be: 3,000 has to come with "P3"
            // and 3. An unused entry, at -1, is skipped by both branches.
            const int k = static_cast<int>(point.m_pos / 1000.0);
            ASSERT_EQ(point.m_type, static_cast<unsigned>(k)) << "entry " << i;
            ASSERT_EQ(std::string(point.getLabel()), "P" + std::to_string(k)) << "entry " << i;
        }
        const AudioDeckBase::CueLoop stored = deck.getCueLoop(i);
        if (stored.m_start >= 0.0)
        {
            ASSERT_EQ(stored.m_end - stored.m_start, stored.m_start == 100.0 ? 100.0 : 500.0) << "loop " << i;
        }
        const AudioDeckBase::CueLoop active = deck.getActiveCueLoop();
        if (active.m_start >= 0.0)
        {
            ASSERT_EQ(active.m_end - active.m_start, 700.0);
        }
        const AudioDeckBase::CuePoint cue = deck.getActiveCuePoint();
        // The audio thread sets only "odd" and "even", so "Cue" can be read only before its first
        // edit.
        ASSERT_TRUE(std::strcmp(cue.getLabel(), "odd") == 0 || std::strcmp(cue.getLabel(), "even") == 0 ||
                    std::strcmp(cue.getLabel(), "Cue") == 0);
    }
    // The flag has to be set before joining, or the audio thread would never leave its loop.
    stop = true;
    audio.join();
}

} // namespace
