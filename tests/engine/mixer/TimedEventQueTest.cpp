/*
 * Checks a queue of float values stamped with a time: a fetch removes what is due at the given
 * time and hands back a single value, either the latest or the largest.
 */
#include "engine/mixer/TimedEventQue.h"
#include "tests/engine/mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

using engine::mixer::TimedEventQue;
using mixertest::realTime;

TEST(TimedEventQueTest, FetchTakesEverythingDueAndKeepsTheRest)
{
    TimedEventQue que;
    realTime(
        [&]
        {
            que.addEvent(100, 0.1f);
            que.addEvent(200, 0.2f);
            que.addEvent(300, 0.3f);
        });
    float value = -1.0f;
    // At 250 the events of 100 and 200 are both taken, and the value is the later one's, 0.2. The
    // event of 300 stays.
    EXPECT_TRUE(que.fetchEvent(250, &value, false));
    EXPECT_FLOAT_EQ(value, 0.2f);
    EXPECT_EQ(que.getCount(), 1u);
    value = -1.0f;
    EXPECT_FALSE(que.fetchEvent(50, &value, false));
    EXPECT_FLOAT_EQ(value, -1.0f);
    // Due at exactly its time.
    EXPECT_TRUE(que.fetchEvent(300, &value, false));
    EXPECT_FLOAT_EQ(value, 0.3f);
    EXPECT_EQ(que.getCount(), 0u);
}

TEST(TimedEventQueTest, CombinedReadingIsTheLoudestPeakDue)
{
    TimedEventQue que;
    que.addEvent(10, 0.4f);
    que.addEvent(20, 0.9f);
    que.addEvent(30, 0.1f);
    float value = 0.0f;
    EXPECT_TRUE(que.fetchEvent(30, &value, true));
    EXPECT_FLOAT_EQ(value, 0.9f);
}

TEST(TimedEventQueTest, AFullQueueStartsOverAndTheShiftMovesTheClock)
{
    TimedEventQue que;
    realTime(
        [&]
        {
            for (uint32_t i = 0; i < TimedEventQue::c_uCapacity; ++i)
                que.addEvent(i, 0.5f);
            que.addEvent(1000, 0.7f);
        });
    EXPECT_EQ(que.getCount(), 1u);
    float value = 0.0f;
    // The shift is added to the time asked for: 1050 reads as 950, before the event at 1000, while
    // 1100 reads as exactly 1000.
    que.setTimeShift(-100);
    EXPECT_FALSE(que.fetchEvent(1050, &value, false));
    EXPECT_TRUE(que.fetchEvent(1100, &value, false));
    EXPECT_FLOAT_EQ(value, 0.7f);
}
