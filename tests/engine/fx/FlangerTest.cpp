/*
 * Feeds impulses, sines and silence through a delay effect with feedback and checks the output
 * frames together with two status values. Each harness starts with an empty history, so an echo or
 * envelope can only come from the test's own input and button presses. Settings are made first and
 * frames run afterwards, and B4 must be on for the main output to carry the effect.
 */
#include "engine/fx/Flanger.h"
#include "engine/fx/FXParamWrapper.h"
#include "tests/engine/fx/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::fx::FXParamWrapper;
using engine::fx::Flanger;

namespace
{

using FlangerFX = FXParamWrapper<Flanger>;
using FlangerHarness = EffectHarness<FlangerFX>;

struct DelayCase
{
    float depth;
    float mid;
    float expectedSamples;
};

TEST(Flanger, DelayFollowsDepthAndMid)
{
    // Speed 0 (0.008 Hz) holds the sweep near its start (the shortest delay, M).
    const DelayCase cases[] = {{0.0f, 0.0f, 220.5f}, {0.0f, 0.5f, 110.25f}, {1.0f, 0.0f, 220.5f}};
    for (const DelayCase& c : cases)
    {
        FlangerHarness h(kEffectTestRate);
        h->setP2(c.depth);
        h->setP3(c.mid);
        h->setP4(0.3f);
        h->setB4(1.0f);
        std::vector<float> out;
        for (int i = 0; i < 1000; ++i)
            out.push_back(h.run(i == 0 ? 1.0f : 0.0f, 0.0f).left);
        // The search skips the first samples because the dry impulse at index 0 could outweigh the
        // echo. A delay of 220.5 falls between two samples, so a peak at 220 or 221 is accepted.
        int best = 5;
        for (int i = 5; i < 1000; ++i)
            if (std::fabs(out[i]) > std::fabs(out[best]))
                best = i;
        EXPECT_NEAR(best, c.expectedSamples, 1.0f) << c.depth << " " << c.mid;
    }
}

TEST(Flanger, ZeroDelayReadsTheSampleJustWritten)
{
    FlangerHarness h(kEffectTestRate);
    h->setP2(0.0f);
    h->setP3(1.0f);
    h->setP4(1.0f); // wet 0.889, dry 0.555, feedback 0.9
    h->setB4(1.0f);
    // The first frame has no feedback yet: dry·x + wet·x.
    const auto f = h.run(0.1f, 0.1f);
    // With s = 0.667 the dry gain is 1 - s² = 0.555 and the wet gain s * (2 - s) = 0.889, so an
    // input of 0.1 must give about 0.1444.
    const float s = 0.667f;
    EXPECT_NEAR(f.left, (1.0f + s) * (1.0f - s) * 0.1f + s * (2.0f - s) * 0.1f, 1e-5f);
}

TEST(Flanger, AmountZeroAndOffPassTheInput)
{
    FlangerHarness h(kEffectTestRate);
    h->setP1(0.7f);
    h->setP2(1.0f);
    h->setB4(1.0f);
    // P4 has not been set yet, so this half relies on its initial value adding no wet signal.
    for (int i = 0; i < 10000; ++i)
    {
        const float x = std::sin(i * 0.02f);
        ASSERT_FLOAT_EQ(h.run(x, x).left, x);
    }
    h->setP4(1.0f);
    h->setB4(0.0f);
    for (int i = 0; i < 10000; ++i)
    {
        const float x = std::sin(i * 0.02f);
        const auto f = h.run(x, x);
        // Switched off, the output must equal the input exactly from the first frame, even at full
        // amount.
        ASSERT_EQ(f.left, x);
        ASSERT_EQ(f.right, x);
    }
}

TEST(Flanger, ActionLiftsTheEnvelopeAndItReleases)
{
    FlangerHarness h(kEffectTestRate);
    h->setP1(1.0f); // 8.18 Hz: the envelope releases over about 18 ms
    h->setB4(1.0f);
    h->setB2(1.0f);
    float peak = 0.0f;
    for (int i = 0; i < 441; ++i)
    {
        h.run(0.0f, 0.0f);
        peak = std::max(peak, h->getS2());
    }
    EXPECT_GT(peak, 0.01f);
    h->setB2(0.0f);
    // One second is about 55 times the release time, which leaves the envelope ample time to fall
    // below the limit.
    h.runSilence(44100);
    EXPECT_LT(h->getS2(), 1e-6f);
    // The press restarted the sweep near its shortest delay (position near 1).
    FlangerHarness fresh(kEffectTestRate);
    fresh->setP1(0.0f);
    fresh->setB2(1.0f);
    fresh.run(0.0f, 0.0f);
    EXPECT_NEAR(fresh->getS1(), 0.98f, 0.01f);
}

TEST(Flanger, ImpulseResponseDecaysUnderFullFeedback)
{
    FlangerHarness h(kEffectTestRate);
    h->setP1(0.5f);
    h->setP2(1.0f);
    h->setP4(1.0f); // feedback 0.9
    h->setB4(1.0f);
    double early = 0.0;
    double late = 0.0;
    float peak = 0.0f;
    for (int i = 0; i < 44100 * 3; ++i)
    {
        const float y = h.run(i == 0 ? 1.0f : 0.0f, 0.0f).left;
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
        // Compares the first 100 ms with the third second. Squaring in double keeps very small
        // samples from underflowing to zero, and the ratio of 1e-6 demands a 60 dB drop.
        if (i < 4410)
            early += static_cast<double>(y) * y;
        else if (i >= 44100 * 2)
            late += static_cast<double>(y) * y;
    }
    EXPECT_LT(peak, 1.5f);
    EXPECT_LT(late, 1e-6 * early);
}

TEST(Flanger, FeedbackIsSoftLimitedUnderFullAction)
{
    FlangerHarness h(kEffectTestRate);
    h->setP1(1.0f);
    h->setP2(1.0f);
    h->setP4(1.0f);
    h->setB4(1.0f);
    float peak = 0.0f;
    for (int i = 0; i < 44100 * 2; ++i)
    {
        // Action changes every 0.1 s: pressed at frame 0, released at 4410, pressed again at 8820.
        // The envelope is thus driven repeatedly while feedback is at its highest setting.
        if (i % 4410 == 0)
            h->setB2((i / 4410) % 2 ? 0.0f : 1.0f);
        const auto f = h.run(std::sin(i * 0.05f), std::cos(i * 0.05f));
        ASSERT_TRUE(std::isfinite(f.left));
        peak = std::max(peak, std::fabs(f.left));
    }
    // Unit input plus at most 0.126 of fed-back signal, through the mix gains.
    EXPECT_LT(peak, 2.2f);
}

} // namespace
