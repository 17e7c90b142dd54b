#include "engine/fx/VCF.h"
#include "engine/fx/FXParamWrapper.h"
#include "tests/engine/fx/EffectHarness.h"
#include "tests/engine/fx/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using engine::fx::FXParamWrapper;
using engine::fx::VCF;

namespace
{

using Filter92 = FXParamWrapper<VCF>;
using VCFHarness = EffectHarness<Filter92>;

// Mode knob positions of "LP", "BP", "HP", "LP-X", "HP-X".
constexpr float kLP = 2.0f / 6.0f;
constexpr float kHP = 4.0f / 6.0f;
constexpr float kLPX = 0.0f;
constexpr float kHPX = 5.0f / 6.0f;

std::shared_ptr<VCFHarness> makeFilter(float mode, float q, float frq)
{
    auto h = std::make_shared<VCFHarness>(kEffectTestRate);
    (*h)->setP1(mode);
    (*h)->setP2(q);
    (*h)->setP3(frq);
    (*h)->setB4(1.0f);
    return h;
}

SignalMeasure::Mono cue(std::shared_ptr<VCFHarness> h)
{
    return [h](float x) { return h->run(x, x).cueLeft; };
}

TEST(Filter92, LowPassCutoffFollowsTheFrequencyKnob)
{
    // Frq 0.5 puts the low-pass at 2^(120/12) = 1024 Hz; Q 0.733 gives damping √2.
    auto gain = [](double hz)
    { return SignalMeasure::gainDb(cue(makeFilter(kLP, 0.733f, 0.5f)), hz, kEffectTestRate); };
    EXPECT_NEAR(gain(100.0), 0.0, 0.5);
    EXPECT_NEAR(gain(1024.0), -3.0, 1.0);
    EXPECT_NEAR(gain(8192.0), -36.0, 3.0) << "two poles: 12 dB per octave";
}

TEST(Filter92, FullQResonatesAtTheCutoff)
{
    // Q 1 gives damping 0.48: about +6.4 dB at the cutoff.
    const double peak = SignalMeasure::gainDb(cue(makeFilter(kLP, 1.0f, 0.5f)), 1024.0, kEffectTestRate);
    EXPECT_NEAR(peak, 6.4, 1.0);
    // High-pass is pitched 25 semitones lower: Frq 0.5 gives 2^(95/12) = 241 Hz.
    const double hpPass = SignalMeasure::gainDb(cue(makeFilter(kHP, 0.733f, 0.5f)), 5000.0, kEffectTestRate);
    const double hpStop = SignalMeasure::gainDb(cue(makeFilter(kHP, 0.733f, 0.5f)), 30.0, kEffectTestRate);
    EXPECT_NEAR(hpPass, 0.0, 0.5);
    EXPECT_LT(hpStop, -30.0);
}

TEST(Filter92, CrossfaderModesMoveTheCutoffInOppositeWays)
{
    auto gainAt200 = [](float mode, float x)
    {
        auto h = makeFilter(mode, 0.5f, 0.5f);
        (*h)->setXFaderX(x);
        return SignalMeasure::gainDb(cue(h), 200.0, kEffectTestRate);
    };
    // "LP-X": the cutoff rises with X (43 Hz at X = 0), letting 200 Hz through.
    EXPECT_GT(gainAt200(kLPX, 0.9f), gainAt200(kLPX, 0.0f) + 20.0);
    // "HP-X": the cutoff falls as X rises (c = 1 - X), so 200 Hz passes at X = 0.9 only.
    EXPECT_GT(gainAt200(kHPX, 0.9f), gainAt200(kHPX, 0.1f) + 20.0);
}

TEST(Filter92, FrequencyKnobWaitsUntilAKnobModeIsSelected)
{
    auto h = makeFilter(kLPX, 0.5f, 0.9f);
    (*h)->setXFaderX(0.1f); // LP-X at c = 0.1: about 80 Hz
    (*h)->setP3(0.9f);
    const double beforeSwitch = SignalMeasure::gainDb(cue(h), 2000.0, kEffectTestRate);
    (*h)->setP1(kLP); // takes the stored Frq 0.9 at once: about 19 kHz
    const double afterSwitch = SignalMeasure::gainDb(cue(h), 2000.0, kEffectTestRate);
    EXPECT_LT(beforeSwitch, -30.0);
    EXPECT_NEAR(afterSwitch, 0.0, 1.0);
}

TEST(Filter92, OffPassesTheInputWhileTheCueCarriesTheFilter)
{
    auto h = makeFilter(kLP, 0.5f, 0.1f);
    (*h)->setB4(0.0f);
    h->runSilence(44100); // J settles towards 0
    float maxMainDiff = 0.0f;
    float maxCueDiff = 0.0f;
    for (int i = 0; i < 4410; ++i)
    {
        const float x = std::sin(i * 0.3f);
        const auto f = h->run(x, x);
        maxMainDiff = std::max(maxMainDiff, std::fabs(f.left - x));
        maxCueDiff = std::max(maxCueDiff, std::fabs(f.cueLeft - x));
    }
    EXPECT_LT(maxMainDiff, 1e-6f);
    EXPECT_GT(maxCueDiff, 0.5f);
}

// Samples from a tap sequence's last tap to the next maximum of the LFO.
int lfoPeriodAfterTaps(float bpm, float sync, int tapIntervalSamples, int taps)
{
    auto h = makeFilter(kLP, 0.5f, 0.5f);
    (*h)->setBPM(bpm);
    (*h)->setB3(sync);
    for (int t = 0; t < taps; ++t)
    {
        if (t > 0)
            h->runSilence(tapIntervalSamples - 1);
        (*h)->setB2(1.0f);
        h->run(0.0f, 0.0f);
        (*h)->setB2(0.0f);
    }
    // The tap restarts the triangle at its maximum; find the next one.
    float previous = (*h)->getS2();
    bool falling = false;
    for (int n = 1; n < 200000; ++n)
    {
        h->run(0.0f, 0.0f);
        const float s = (*h)->getS2();
        if (s < previous)
            falling = true;
        else if (falling && s > 0.999f)
            return n + 1;
        previous = s;
    }
    return -1;
}

TEST(Filter92, TapTempoSetsTheLfoRate)
{
    // Two taps 0.5 s apart: 2 Hz free; with Sync at 120 BPM the period is one beat.
    EXPECT_NEAR(lfoPeriodAfterTaps(120.0f, 0.0f, 22050, 2), 22050, 20);
    EXPECT_NEAR(lfoPeriodAfterTaps(120.0f, 1.0f, 22050, 2), 22050, 20);
    // Taps 0.75 s apart at 120 BPM with Sync: 1.5 beats, 1.333 Hz.
    EXPECT_NEAR(lfoPeriodAfterTaps(120.0f, 1.0f, 33075, 2), 33075, 30);
    // Without taps the LFO runs free at 2 Hz.
    EXPECT_NEAR(lfoPeriodAfterTaps(90.0f, 0.0f, 0, 1), 22050, 20);
    VCFHarness fresh;
    EXPECT_EQ(fresh->getS1(), 0.0f) << "no tap sequence open";
}

TEST(Filter92, ZeroTempoAndFastTappingKeepTheLfoFinite)
{
    auto h = makeFilter(kLP, 1.0f, 0.5f);
    (*h)->setP4(1.0f);
    (*h)->setB3(1.0f);
    (*h)->setBPM(0.0f);         // the master tempo arrives unclamped
    for (int t = 0; t < 3; ++t) // taps inside one block
    {
        (*h)->setB2(1.0f);
        (*h)->setB2(0.0f);
    }
    h->run(0.0f, 0.0f);
    for (int t = 0; t < 20; ++t) // then one sample apart
    {
        (*h)->setB2(1.0f);
        h->run(0.1f, 0.1f);
        (*h)->setB2(0.0f);
    }
    for (int i = 0; i < 44100; ++i)
    {
        const auto f = h->run(std::sin(i * 0.05f), 0.0f);
        ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.cueLeft)) << i;
        ASSERT_TRUE(std::isfinite((*h)->getS2()));
    }
}

} // namespace
