/*
 * Runs an audio filter one stereo frame at a time and checks its two pairs of outputs: the main
 * pair, which carries the input or the filtered signal depending on "On", and the cue pair, which
 * is filtered in either case. One helper builds a configured filter and another wraps it as a mono
 * function, which the sine measurement calls to get a gain in dB. The filter keeps state between
 * frames, so gains are measured on newly built filters, while tests of fades and settling keep one
 * instance running.
 */
#include "engine/fx/Filter8Pol.h"
#include "foundation/RealTimeScope.h"
#include "tests/engine/fx/EffectHarness.h"
#include "tests/engine/fx/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using engine::fx::Filter8Pol;

namespace
{

// One frame through the filter, on the audio thread as the mixer runs it.
void process(Filter8Pol& f, float& l, float& r, float& cl, float& cr)
{
    // The scope object needs a name: an unnamed temporary would be destroyed at the semicolon,
    // before the filter runs.
    QV::RealTimeScope audioThread;
    f.processEffect(l, r, cl, cr);
}

// Knobs: low edge, resonance, width, amount; notch button; "On".
std::shared_ptr<Filter8Pol> makeFilter(float low, float q, float width, float amount, bool notch, float on)
{
    auto f = std::make_shared<Filter8Pol>();
    f->init(kEffectTestRate, nullptr, 0);
    f->setB1(notch ? 1.0f : 0.0f);
    f->setP1(low);
    f->setP2(q);
    f->setP3(width);
    f->setP4(amount);
    f->setB4(on);
    return f;
}

// The closure holds its own shared pointer, so a filter built inside the call expression lives as
// long as the measurement. Wrapping the same filter again continues from its current state.
SignalMeasure::Mono cueOf(std::shared_ptr<Filter8Pol> f)
{
    return [f](float x)
    {
        float l = x, r = x, cl, cr;
        process(*f, l, r, cl, cr);
        return cl;
    };
}

TEST(Filter8Pol, NoteFrequenciesFollowTheExponentTableLimits)
{
    EXPECT_NEAR(Filter8Pol::noteToHz(69.0f), 440.0f, 0.01f);
    EXPECT_NEAR(Filter8Pol::noteToHz(81.0f), 880.0f, 0.02f);
    // Equal temperament would give about 2.4e-7 Hz for note -300 and about 1.5 MHz for note 210,
    // so these exact values show that the result is cut off at both ends.
    EXPECT_EQ(Filter8Pol::noteToHz(-300.0f), 0.0f);
    EXPECT_EQ(Filter8Pol::noteToHz(210.0f), 1048576.0f);
}

TEST(Filter8Pol, AmountZeroAndOnZeroLeaveTheSignalUntouched)
{
    auto f = makeFilter(0.7f, 1.0f, 0.1f, 0.0f, false, 0.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int i = 0; i < 4096; ++i)
    {
        const float x = noise(rng);
        float l = x, r = -x, cl, cr;
        process(*f, l, r, cl, cr);
        // The main path must return the very same bits, while the cue may differ by a few rounding
        // steps. Opposite signs on the two sides would expose swapped channels.
        ASSERT_EQ(l, x);
        ASSERT_EQ(r, -x);
        ASSERT_FLOAT_EQ(cl, x);
        ASSERT_FLOAT_EQ(cr, -x);
    }
    // With a full amount the cue is filtered but the main path still untouched.
    f->setP4(1.0f);
    float maxCueDiff = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        const float x = noise(rng);
        float l = x, r = x, cl, cr;
        process(*f, l, r, cl, cr);
        ASSERT_EQ(l, x);
        maxCueDiff = std::max(maxCueDiff, std::fabs(cl - x));
    }
    EXPECT_GT(maxCueDiff, 0.1f);
}

TEST(Filter8Pol, OnCrossFadesLinearlyOver128Frames)
{
    auto f = makeFilter(0.5f, 0.3f, 0.3f, 1.0f, false, 0.0f);
    // A constant input lets the band filter settle. It rejects DC, so the cue ends well away from
    // 1 and the division below has a usable denominator.
    for (int i = 0; i < 1000; ++i)
        cueOf(f)(1.0f);
    f->setB4(1.0f);
    for (int n = 1; n <= 140; ++n)
    {
        const float x = 1.0f;
        float l = x, r = x, cl, cr;
        process(*f, l, r, cl, cr);
        ASSERT_GT(std::fabs(cl - x), 1e-2f) << "the filtered cue must differ from the input";
        // Solves l = x + g * (cl - x) for the fade gain g. Frame 32 must give 0.25, and from frame
        // 128 on the gain stays at 1.
        EXPECT_NEAR((l - x) / (cl - x), std::min(n, 128) / 128.0f, 1e-3f) << "frame " << n;
    }
}

TEST(Filter8Pol, BandModePassesTheBandAndRejectsOutside)
{
    // Low edge note 80 (831 Hz), width about 41 semitones: a band of roughly 1 to 7 kHz.
    auto gain = [](double hz)
    { return SignalMeasure::gainDb(cueOf(makeFilter(0.5f, 0.0f, 0.3f, 1.0f, false, 1.0f)), hz, kEffectTestRate); };
    EXPECT_NEAR(gain(2600.0), 0.0, 3.0);
    EXPECT_LT(gain(100.0), -40.0);
    EXPECT_LT(gain(14000.0), -10.0);
    // The two frequencies are one octave apart, where four poles approach 24 dB. The limit of 15
    // dB leaves room for the gentler slope near the edge.
    EXPECT_GT(gain(400.0), gain(200.0) + 15.0) << "four poles below the band";
}

TEST(Filter8Pol, NotchModeRemovesTheBand)
{
    // Low edge note 56 (208 Hz), width about 41 semitones: a notch centred near 650 Hz.
    auto gain = [](double hz)
    { return SignalMeasure::gainDb(cueOf(makeFilter(0.3f, 0.0f, 0.3f, 1.0f, true, 1.0f)), hz, kEffectTestRate); };
    EXPECT_LT(gain(650.0), -30.0);
    EXPECT_NEAR(gain(40.0), 0.0, 3.0);
    EXPECT_NEAR(gain(5000.0), 0.0, 3.0);
}

TEST(Filter8Pol, ResonanceRaisesTheEdges)
{
    // Measured just inside the low-pass edge (about 7 kHz).
    auto edge = [](float q)
    { return SignalMeasure::gainDb(cueOf(makeFilter(0.5f, q, 0.3f, 1.0f, false, 1.0f)), 6500.0, kEffectTestRate); };
    // A rise of 6 dB means that full resonance at least doubles the amplitude here.
    EXPECT_GT(edge(1.0f), edge(0.0f) + 6.0);
}

TEST(Filter8Pol, FilterResponseDisplay)
{
    auto f = makeFilter(0.5f, 0.0f, 0.3f, 1.0f, false, 1.0f);
    for (int i = 0; i < 200; ++i)
        cueOf(f)(0.0f); // let the output gain ramp settle
    // The filler value lies above the display's highest value of 99, so an entry that was not
    // written stands out.
    std::vector<unsigned> values(64, 12345u);
    f->getFilterResponse(values.data(), 0, 100);
    EXPECT_EQ(values[0], 12345u) << "count 0 writes nothing";

    f->getFilterResponse(values.data(), 64, 100);
    // 30 Hz .. 11 kHz: low at the ends, near mid height (0 dB) in the band.
    for (unsigned v : values)
        EXPECT_LE(v, 99u);
    EXPECT_LT(values[0], 10u);
    const unsigned peak = *std::max_element(values.begin(), values.end());
    EXPECT_NEAR(static_cast<double>(peak), 49.5, 6.0);
    // The display agrees with a measurement at the band's centre (about 2.6 kHz):
    // index i shows 30·367.5^(i/64) Hz.
    const int centre = static_cast<int>(std::lround(64.0 * std::log(2600.0 / 30.0) / std::log(367.5)));
    // Rounding gives index 48, which shows about 2518 Hz, so the sine is measured at that
    // frequency and not at 2600 Hz.
    const double measured = SignalMeasure::gainDb(cueOf(makeFilter(0.5f, 0.0f, 0.3f, 1.0f, false, 1.0f)),
                                                  30.0 * std::pow(367.5, centre / 64.0), kEffectTestRate);
    // The display spans 60 dB over 0 to 99: 0 dB maps to 49.5 and -30 dB to 0. A tolerance of 4 is
    // therefore about 2.4 dB.
    EXPECT_NEAR(static_cast<double>(values[centre]), 99.0 * (measured / 60.0 + 0.5), 4.0);
}

TEST(Filter8Pol, RandomParameterSweepsStayFinite)
{
    auto f = std::make_shared<Filter8Pol>();
    f->init(kEffectTestRate, nullptr, 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    float peak = 0.0f;
    // Each block lasts 128 frames, the length of the "On" cross-fade, so a fade can finish before
    // the next random switch. The fixed seed repeats the same sequence on every run.
    for (int block = 0; block < 500; ++block)
    {
        f->setP1(u(rng));
        f->setP2(u(rng));
        f->setP3(u(rng));
        f->setP4(u(rng));
        f->setB1(u(rng) > 0.5f ? 1.0f : 0.0f);
        f->setB4(u(rng) > 0.3f ? 1.0f : 0.0f);
        for (int i = 0; i < 128; ++i)
        {
            float l = 2.0f * u(rng) - 1.0f, r = 2.0f * u(rng) - 1.0f, cl, cr;
            process(*f, l, r, cl, cr);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r) && std::isfinite(cl) && std::isfinite(cr));
            peak = std::max({peak, std::fabs(l), std::fabs(cl)});
        }
    }
    // This wide limit detects a filter that runs away, not one that is merely loud.
    EXPECT_LT(peak, 100.0f);
    // With silent input the filter's state decays towards zero, where subnormal numbers could
    // appear and slow the processing. Exact zeros and normal values both pass.
    for (int i = 0; i < 44100; ++i)
    {
        float l = 0.0f, r = 0.0f, cl, cr;
        process(*f, l, r, cl, cr);
        ASSERT_NE(std::fpclassify(cl), FP_SUBNORMAL);
    }
}

} // namespace
