#include "engine/fx/Stuttrix.h"
#include "engine/fx/FXParamWrapper.h"
#include "tests/engine/fx/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::fx::FXParamWrapper;
using engine::fx::Stuttrix;

namespace
{

constexpr int kN16 = 5512; // 120 BPM with Sync: 5512.5 goes to the even neighbour
using Slicer = FXParamWrapper<Stuttrix>;

// Runs a counting input (sample n carries the value n) so that every output
// sample names the input sample it plays.
struct SlicerRun
{
    EffectHarness<Slicer> h{kEffectTestRate};
    long n = 0;
    std::vector<float> out;

    SlicerRun(float length, float gate)
    {
        // The mixer presses and releases Action once after init.
        h->setB2(1.0f);
        h->setB2(0.0f);
        h->setBPM(120.0f);
        h->setB3(1.0f);
        h->setP2(length);
        h->setP4(gate);
        run(3 * kN16); // let a sixteenth step latch the settings
    }

    void run(long frames)
    {
        for (long i = 0; i < frames; ++i, ++n)
        {
            const auto f = h.run(static_cast<float>(n), static_cast<float>(n));
            out.push_back(f.left);
            EXPECT_EQ(f.cueLeft, 0.0f);
            EXPECT_EQ(f.cueRight, 0.0f);
        }
    }

    long press()
    {
        h->setB2(1.0f);
        return n;
    }
};

// Length knob 1/8 selects one sixteenth per slice; gate 0.5 opens the slice
// fully (gap fill on, so the closed parts would carry the input).
constexpr float kOneSixteenth = 1.0f / 8.0f;

TEST(Stuttrix, LoopsTheFirstSliceAfterThePress)
{
    SlicerRun r(kOneSixteenth, 0.5f);
    const long s0 = r.press();
    r.run(4 * (kN16 + 2));
    // The slice counter runs 0 .. K + 1: each loop lasts K + 2 samples and
    // replays the input from the last sample before the press on.
    for (int loop = 0; loop < 4; ++loop)
        for (long t : {300L, 1000L, 4000L})
        {
            const long at = s0 + loop * (kN16 + 2) + t;
            EXPECT_EQ(r.out[at], static_cast<float>(s0 - 1 + t)) << "loop " << loop << " t " << t;
        }
}

TEST(Stuttrix, ReleaseReturnsToTheInputWithinAMillisecond)
{
    SlicerRun r(kOneSixteenth, 0.5f);
    r.press();
    r.run(10000);
    r.h->setB2(0.0f);
    const long release = r.n;
    r.run(100);
    EXPECT_NE(r.out[release + 1], static_cast<float>(release + 1));
    for (long i = release + 45; i < release + 100; ++i)
        EXPECT_EQ(r.out[i], static_cast<float>(i));
    EXPECT_EQ(r.h->getS2(), 0.0f);
}

TEST(Stuttrix, ReverseReadsTheSliceBackwards)
{
    SlicerRun r(kOneSixteenth, 0.5f);
    r.h->setB4(1.0f);
    r.run(2 * kN16); // the direction latches at the next sixteenth
    r.press();
    r.run(3 * (kN16 + 2));
    // Within a later loop, consecutive samples step backwards through the recording.
    const long from = r.n - (kN16 + 2) + 500;
    for (long i = from; i < from + 3000; ++i)
        ASSERT_EQ(r.out[i + 1] - r.out[i], -1.0f) << i;
}

TEST(Stuttrix, RotationMovesTheSliceByEvenSixteenths)
{
    SlicerRun r(kOneSixteenth, 0.5f);
    const long s0 = r.press();
    r.run(2 * 16 * kN16); // record two bars
    r.h->setP3(0.5f);     // rotation step 3: an offset of 6 sixteenths
    r.run(3 * (kN16 + 2));
    const long t = r.n - 3000;
    const float played = r.out[t];
    // The played sample lies 6 sixteenths into the first bar after the press.
    const float offsetInBar = played - static_cast<float>(s0 - 1);
    EXPECT_GE(offsetInBar, 6.0f * kN16);
    EXPECT_LT(offsetInBar, 7.0f * kN16 + 2.0f);
}

TEST(Stuttrix, HalfSixteenthSlicesFollowRotationContinuously)
{
    SlicerRun r(0.0f, 0.5f); // half a sixteenth: K = 2756
    const int k = 2756;
    // A sample 1000 into the latest complete loop since the press at s0.
    auto midSlice = [&](long s0) { return s0 + ((r.n - s0 - 2000) / (k + 2)) * (k + 2) + 1000; };
    long s0 = r.press();
    r.run(2 * 16 * kN16);
    r.h->setP3(1.0f); // the offset glides to 15 sixteenths
    r.run(44100);
    float offsetInBar = r.out[midSlice(s0)] - static_cast<float>(s0 - 1);
    EXPECT_EQ(offsetInBar, 15.0f * kN16 + 1000.0f);

    // A new press sets the rotation's glide target to 0 until Rot moves again.
    r.h->setB2(0.0f);
    r.run(100);
    s0 = r.press();
    r.run(2 * 16 * kN16);
    offsetInBar = r.out[midSlice(s0)] - static_cast<float>(s0 - 1);
    EXPECT_EQ(offsetInBar, 1000.0f);
}

TEST(Stuttrix, GateShapesTheSlices)
{
    // Gate 1: each slice closes after about 14% of its length; without the gap
    // fill the rest is silent.
    {
        SlicerRun r(kOneSixteenth, 1.0f);
        const long s0 = r.press();
        r.run(3 * (kN16 + 2));
        const long loop = s0 + 2 * (kN16 + 2);
        EXPECT_NE(r.out[loop + 400], 0.0f);
        EXPECT_EQ(r.out[loop + 4000], 0.0f);
    }
    // Gate 0: the slice never opens, and the gap fill lets the input through.
    {
        SlicerRun r(kOneSixteenth, 0.0f);
        const long s0 = r.press();
        r.run(3 * (kN16 + 2));
        const long at = s0 + 2 * (kN16 + 2) + 3000;
        EXPECT_NEAR(r.out[at], static_cast<float>(at), 0.011f * static_cast<float>(at));
    }
}

TEST(Stuttrix, ZeroTempoKeepsTheGridFinite)
{
    EffectHarness<Slicer> h(kEffectTestRate);
    h->setB3(1.0f);
    h->setBPM(0.0f);
    h->setB2(1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const auto f = h.run(0.5f, -0.5f);
        ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
    }
    // Taps inside one block: the interval counts as one sample.
    h->setB3(0.0f);
    h->setB1(1.0f);
    h->setB1(0.0f);
    h->setB1(1.0f);
    h->setB1(0.0f);
    h->setB1(1.0f);
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(std::isfinite(h.run(0.5f, -0.5f).left));
}

} // namespace
