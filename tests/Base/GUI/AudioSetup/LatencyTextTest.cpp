// Latency texts in half milliseconds, rounded down, and the grid of buffer sizes offered.
#include "Base/GUI/AudioSetup/LatencyText.h"

#include <gtest/gtest.h>

using Base::GUI::AudioSetup::latencyGrid;
using Base::GUI::AudioSetup::latencyText;

// Frames times 1000 over the rate, cut down to a half: 512 at 44100 is 11.61 ms and gives 11.5, 64
// at 96000 is 0.67 and gives 0.5. A rate of 0 gives dashes instead of a division.
TEST(LatencyText, HalfMillisecondsRoundedDownPaddedToFive)
{
    struct Case
    {
        unsigned frames;
        unsigned rate;
        const char* text;
    };
    const Case cases[] = {
        {512, 44100, " 11.5 ms"}, {256, 48000, "  5.0 ms"}, {4096, 44100, " 92.5 ms"},
        {64, 96000, "  0.5 ms"},  {32, 96000, "  0.0 ms"},  {512, 0, "--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(latencyText(c.frames, c.rate), c.text) << c.frames << " at " << c.rate;
}

TEST(LatencyText, TheGridHoldsMultiplesOf64WithinTheDevicesLimits)
{
    EXPECT_EQ(latencyGrid(100, 300), (std::vector<unsigned>{128, 192, 256}));
    EXPECT_EQ(latencyGrid(256, 256), (std::vector<unsigned>{256}));
    // The multiples next to this range are 256 and 320, both outside it.
    EXPECT_TRUE(latencyGrid(300, 310).empty());
    const std::vector<unsigned> wide = latencyGrid(32, 8192);
    // The device would allow 8192, but the grid ends at 64 * 64 = 4096.
    ASSERT_EQ(wide.size(), 64u);
    EXPECT_EQ(wide.front(), 64u);
    EXPECT_EQ(wide.back(), 4096u);
}
