/*
 * Checks tempo tapping with made-up times in milliseconds passed to tapAt, so no clock is
 * involved. Each tap is judged by its distance from the one before, and the result code, tap
 * count, tempo and quality are compared after it.
 */
#include "analysis/BeatTapIn.h"

#include <gtest/gtest.h>

TEST(BeatTapIn, RegularTapsGiveTempoAndZeroDeviation)
{
    BeatTapIn tapper;
    EXPECT_EQ(1, tapper.tapAt(1000));
    EXPECT_EQ(0.0f, tapper.getBPMAverage());
    EXPECT_EQ(0.0f, tapper.getBPMQuality());
    EXPECT_EQ(1, tapper.tapAt(1500));
    EXPECT_FLOAT_EQ(120.0f, tapper.m_fBPM);
    // One interval has no spread yet, so the deviation still reads -1.
    EXPECT_EQ(-1.0f, tapper.m_fDeviation);
    tapper.tapAt(2000);
    tapper.tapAt(2500);
    EXPECT_EQ(0.0f, tapper.m_fDeviation);
    EXPECT_EQ(3, tapper.m_iTapCount);
    EXPECT_FLOAT_EQ(120.0f, tapper.getBPMAverage());
}

TEST(BeatTapIn, IntervalRules)
{
    struct Case
    {
        uint32_t uDelay;
        int iResult;
        int iCount;
    };
    // After four taps 500 ms apart (three intervals, count 3).
    for (const Case& c : {Case{239, -1, 4}, Case{1501, -1, 4}, Case{800, 0, 3}, Case{1100, -1, 4},
                          Case{360, 0, 3}, Case{600, 1, 4}})
    {
        // With a mean of 500 ms, 600 is accepted, 360 and 800 are ignored, and 1100 is refused
        // like the out-of-range 239 and 1501. A refused tap still raises the count; an ignored one
        // does not.
        BeatTapIn tapper;
        for (uint32_t t : {0u, 500u, 1000u, 1500u})
            tapper.tapAt(t + 10000);
        const float fBpm = tapper.m_fBPM;
        EXPECT_EQ(c.iResult, tapper.tapAt(11500 + c.uDelay)) << c.uDelay;
        EXPECT_EQ(c.iCount, tapper.m_iTapCount) << c.uDelay;
        if (c.iResult != 1)
        {
            EXPECT_EQ(fBpm, tapper.m_fBPM) << c.uDelay;
        }
    }
}

TEST(BeatTapIn, IgnoredTapBecomesTheNewReference)
{
    BeatTapIn tapper;
    for (uint32_t t : {0u, 500u, 1000u, 1500u})
        tapper.tapAt(t + 10000);
    EXPECT_EQ(0, tapper.tapAt(12300)); // 1.6 times the mean
    // 500 ms after the ignored tap, but 1300 ms after the last accepted one.
    EXPECT_EQ(1, tapper.tapAt(12800));
    EXPECT_EQ(4, tapper.m_iTapCount);
}

TEST(BeatTapIn, KeepsTheLast48IntervalsButAveragesAll)
{
    BeatTapIn tapper;
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(1, tapper.tapAt(static_cast<uint32_t>(i * 500 + (i >= 30 ? 10 : 0))));
    EXPECT_EQ(48, tapper.m_iIntervalCount);
    EXPECT_EQ(59, tapper.m_iTapCount);
    // The 59 intervals are 500 ms except one of 510, 29510 in total; the last 48 alone would
    // average slightly slower.
    EXPECT_FLOAT_EQ(60000.0f / (29510.0f / 59.0f), tapper.getBPMAverage());
    EXPECT_FLOAT_EQ(static_cast<float>(100.0 - 500000.0 / 29510.0), tapper.getBPMQuality());
    tapper.reset();
    EXPECT_EQ(-1, tapper.m_iTapCount);
    EXPECT_EQ(0.0f, tapper.getBPMAverage());
}

TEST(BeatTapIn, QualityNeedsFiveSecondsOfTaps)
{
    BeatTapIn tapper;
    for (int i = 0; i <= 10; ++i)
        tapper.tapAt(static_cast<uint32_t>(i * 500));
    // Eleven taps span exactly 5000 ms, where 100 - 500000 / span is still 0; at 5500 it is about
    // 9.1.
    EXPECT_EQ(0.0f, tapper.getBPMQuality());
    tapper.tapAt(5500);
    EXPECT_GT(tapper.getBPMQuality(), 0.0f);
}
