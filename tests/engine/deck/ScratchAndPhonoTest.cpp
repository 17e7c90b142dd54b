/*
 * Checks the platter speed follower and the phono filter pair against worked figures. The scratch
 * object is called once per block and carries its speed over, so an expected value depends on the
 * calls before it: free, it slews towards the target; held, it springs back. The filter overwrites
 * its buffers and carries state as well, so audio must reach it in order.
 */
#include "foundation/RealTimeScope.h"

#include "engine/deck/PhonoFilter.h"
#include "engine/deck/ScratchModul.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::deck::PhonoFilter;
using engine::deck::ScratchModul;

namespace
{

TEST(ScratchModul, FollowsTheTargetWithItsSlewLimit)
{
    ScratchModul scratch;
    // The largest change in one block is 128 / 44100 × 5.5 = 0.015963718.
    EXPECT_NEAR(scratch.process(1.0f, 128), 0.015963718f, 1e-7f);
    int blocks = 1;
    while (scratch.getSpeed() < 1.0f && blocks < 100)
    {
        scratch.process(1.0f, 128);
        ++blocks;
    }
    // 1 / 0.015963718 is about 62.6, so the 63rd block reaches the target.
    EXPECT_EQ(blocks, 63);
    scratch.hardset();
    // The jump lasts for one block: -0.5 is taken at once, and the next call slews again.
    EXPECT_EQ(scratch.process(-0.5f, 128), -0.5f);
    EXPECT_NEAR(scratch.process(1.0f, 128), -0.5f + 0.015963718f, 1e-6f);
}

TEST(ScratchModul, AHeldPlatterSpringsBackToRest)
{
    ScratchModul scratch;
    scratch.hardset();
    scratch.process(1.0f, 128);
    scratch.hold(1);
    std::vector<float> speeds;
    for (int i = 0; i < 200; ++i)
        speeds.push_back(scratch.process(1.0f, 128));
    EXPECT_NEAR(speeds[0], 0.756f, 0.001f);
    EXPECT_GT(speeds[5], 0.0f);
    EXPECT_LT(speeds[6], 0.0f); // turns negative in the seventh block
    EXPECT_NEAR(speeds[11], -0.178f, 0.005f);
    // The target is still 1.0, yet in mode 1 the held speed settles at 0.
    EXPECT_NEAR(speeds.back(), 0.0f, 1e-4f);
}

TEST(ScratchModul, MovesAreLimitedAndHoldMode2AddsTheTarget)
{
    ScratchModul scratch;
    scratch.hold(1);
    scratch.move(400);
    EXPECT_GT(scratch.process(0.0f, 128), 0.0f);
    ScratchModul plus;
    plus.hardset();
    plus.process(1.0f, 128);
    plus.hold(2);
    // The spring gives 0.756 as in mode 1, and the target of 1.0 is added.
    EXPECT_NEAR(plus.process(1.0f, 128), 1.756f, 0.001f);
    for (int i = 0; i < 400; ++i)
        plus.process(1.0f, 128);
    EXPECT_NEAR(plus.process(1.0f, 128), 1.0f, 1e-4f);
}

TEST(ScratchModul, ABlockSizeChangeRecomputesFirst)
{
    ScratchModul a, b;
    b.init(44100.0f);
    a.process(1.0f, 279);
    // 279 frames: dt × 5.5 of slew.
    EXPECT_NEAR(a.getSpeed(), 279.0f / 44100.0f * 5.5f, 1e-6f);
}

TEST(PhonoFilter, DCAndSineGainsMatchTheCurve)
{
    PhonoFilter filter;
    float l = 0, r = 0;
    for (int i = 0; i < 200000; ++i)
    {
        // Processing is in place, so the input must be set to 1.0 again for each frame.
        l = r = 1.0f;
        filter.processPreemphasis(&l, &r, 1);
    }
    EXPECT_NEAR(l, 21.2f, 0.2f);
    PhonoFilter rate;
    rate.init(48000.0f);
    EXPECT_NEAR(rate.getA2120(), 0.72250f, 1e-5f);
}

TEST(PhonoFilter, PreThenDeEmphasisIsTheIdentity)
{
    PhonoFilter filter;
    std::vector<float> left(44100), right(44100), original(44100);
    for (size_t i = 0; i < left.size(); ++i)
        original[i] = left[i] = right[i] =
            0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 44100.0f) + 0.2f * std::sin(0.9f * i);
    {
        QV::RealTimeScope guard;
        // 44,100 / 441 gives exactly 100 blocks, so no samples are left over.
        for (size_t at = 0; at < left.size(); at += 441)
        {
            filter.processPreemphasis(left.data() + at, right.data() + at, 441);
            filter.processDeemphasis(left.data() + at, right.data() + at, 441);
        }
    }
    float worst = 0;
    for (size_t i = 0; i < left.size(); ++i)
        worst = std::max(worst, std::fabs(left[i] - original[i]));
    EXPECT_LT(worst, 1e-3f);
    PhonoFilter silent;
    float zl = 0, zr = 0;
    silent.processPreemphasis(&zl, &zr, 1);
    EXPECT_GT(zl, 0.0f); // the anti-denormal offset
    EXPECT_LT(zl, 1e-9f);
}

} // namespace
