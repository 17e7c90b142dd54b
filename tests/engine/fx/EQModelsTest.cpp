/*
 * Checks the band gains, knob glides and stability of three equaliser models by feeding them one
 * sample at a time. makeModel sets a model up, mono wraps it as a sample-in, sample-out function,
 * and update moves one band by name; the tests combine these and read gains or raw output. A model
 * keeps its filter state between samples, so gain checks at several frequencies build a new one
 * for each.
 */
#include "engine/fx/ClubEQ.h"
#include "engine/fx/Neo4EQ.h"
#include "engine/fx/XoneEQ.h"
#include "foundation/RealTimeScope.h"
#include "tests/engine/fx/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

using engine::fx::ClubEQ;
using engine::fx::Neo4EQ;
using engine::fx::XoneEQ;

namespace
{

constexpr float kEQModelRate = 44100.0f;

// The mixer's set-up: clear, rate, knobs 0.5, on-flags 1, endInit.
template <class EQ> std::shared_ptr<EQ> makeModel(float rate = kEQModelRate)
{
    auto eq = std::make_shared<EQ>();
    eq->clear();
    eq->m_fSampleRate = rate;
    // The Xone model has four bands and the others three, so the choice is made at compile time
    // and only the chosen branch has to compile for each model.
    if constexpr (std::is_same_v<EQ, XoneEQ>)
    {
        eq->m_fLowKnob = eq->m_fLowMidKnob = eq->m_fHighMidKnob = eq->m_fHighKnob = 0.5f;
        eq->m_fLowOn = eq->m_fLowMidOn = eq->m_fHighMidOn = eq->m_fHighOn = 1.0f;
    }
    else
    {
        eq->m_fLowKnob = eq->m_fMidKnob = eq->m_fHighKnob = 0.5f;
        eq->m_fLowOn = eq->m_fMidOn = eq->m_fHighOn = 1.0f;
    }
    // Must follow the knobs and flags: endInit takes a knob only if its flag is on, and otherwise
    // the cleared value 0 stays.
    eq->endInit();
    return eq;
}

template <class EQ> SignalMeasure::Mono mono(std::shared_ptr<EQ> eq)
{
    // Captures the shared pointer by value, so the model lives as long as the returned function.
    // Calls continue one signal, because the filter state stays in the model.
    return [eq](float x)
    {
        eq->m_fInputLeft = x;
        eq->m_fInputRight = x;
        // Opened for each sample so that it covers just processAudio and not the allocations the
        // tests make between samples.
        QV::RealTimeScope audioThread;
        eq->processAudio();
        return eq->m_fOutputLeft;
    };
}

// Band names: "low", "lowmid", "highmid", "mid", "high".
void update(XoneEQ& eq, const std::string& band, float k)
{
    if (band == "low")
        eq.updateLow(k);
    else if (band == "lowmid")
        eq.updateLowMid(k);
    else if (band == "highmid")
        eq.updateHighMid(k);
    else
        eq.updateHigh(k);
}

// Serves the three-band models; for XoneEQ, overload resolution prefers the plain function above.
// A name that matches no branch moves the high band, so a misspelt band would go unnoticed here.
template <class EQ> void update(EQ& eq, const std::string& band, float k)
{
    if (band == "low")
        eq.updateLow(k);
    else if (band == "mid")
        eq.updateMid(k);
    else
        eq.updateHigh(k);
}

struct BandCase
{
    const char* model;
    const char* band;
    float knob;
    double frequency; // 0 = DC, 22050 = Nyquist
    double expectedDb;
};

template <class EQ> double measureBand(const BandCase& c)
{
    auto eq = makeModel<EQ>();
    // Moves the knob after set-up, so the measured gain is the one reached through update and not
    // one taken over by endInit.
    update(*eq, c.band, c.knob);
    return SignalMeasure::gainDb(mono(eq), c.frequency, kEQModelRate);
}

class EQBandGain : public ::testing::TestWithParam<BandCase>
{
};

// Shelves are measured at DC or Nyquist, where a shelf gives its full gain and
// every peak gives 0 dB; peaks at their centre.
INSTANTIATE_TEST_SUITE_P(
    Models, EQBandGain,
    ::testing::Values(
        BandCase{"xone", "low", 0.0f, 0.0, -54.0}, BandCase{"xone", "low", 1.0f, 0.0, 6.0},
        BandCase{"xone", "lowmid", 0.0f, 350.0, -29.0}, BandCase{"xone", "lowmid", 1.0f, 350.0, 6.1},
        BandCase{"xone", "highmid", 0.0f, 1850.0, -29.0}, BandCase{"xone", "highmid", 1.0f, 1850.0, 6.1},
        BandCase{"xone", "high", 0.0f, 22050.0, -48.0}, BandCase{"xone", "high", 1.0f, 22050.0, 6.0},
        // High knob 1 moves the shelf's corner (half its gain) to 2 kHz.
        BandCase{"xone", "high", 1.0f, 2000.0, 3.0}, BandCase{"neo4", "low", 0.0f, 0.0, -48.0},
        BandCase{"neo4", "low", 1.0f, 0.0, 12.0}, BandCase{"neo4", "mid", 0.0f, 1200.0, -25.6},
        BandCase{"neo4", "mid", 1.0f, 1200.0, 11.1}, BandCase{"neo4", "high", 0.0f, 22050.0, -39.3},
        BandCase{"neo4", "high", 1.0f, 22050.0, 11.2}, BandCase{"club", "low", 0.0f, 0.0, -16.3},
        BandCase{"club", "low", 1.0f, 0.0, 8.1}, BandCase{"club", "mid", 0.0f, 1000.0, -24.4},
        BandCase{"club", "mid", 1.0f, 1000.0, 12.2}),
    [](const auto& info)
    {
        // Builds names such as xone_high_1_2000. The casts drop fractions, so knobs 0.25 and 0.5
        // would both read 0, and two cases alike in all four parts would clash, which GoogleTest
        // rejects.
        return std::string(info.param.model) + "_" + info.param.band + "_" +
               std::to_string(static_cast<int>(info.param.knob)) + "_" +
               std::to_string(static_cast<int>(info.param.frequency));
    });

TEST_P(EQBandGain, MatchesTheBandLawWithinHalfADecibel)
{
    const BandCase& c = GetParam();
    const std::string model = c.model;
    const double db = model == "xone"   ? measureBand<XoneEQ>(c)
                      : model == "neo4" ? measureBand<Neo4EQ>(c)
                                        : measureBand<ClubEQ>(c);
    EXPECT_NEAR(db, c.expectedDb, 0.5);
}

template <class EQ> double maxDeviationAtCentre(std::initializer_list<double> freqs)
{
    double worst = 0.0;
    for (double f : freqs)
    {
        // A new model for each frequency keeps the filter memory of one sine out of the next
        // measurement.
        auto eq = makeModel<EQ>();
        worst = std::max(worst, std::fabs(SignalMeasure::gainDb(mono(eq), f, kEQModelRate)));
    }
    return worst;
}

TEST(EQCentreKnobs, LeaveTheResponseNearlyFlat)
{
    const auto freqs = {0.0, 40.0, 150.0, 350.0, 1000.0, 1850.0, 5000.0, 12000.0, 22050.0};
    // Each Xone band within 0.25 dB; the other two models' centre laws sit a
    // little off 0 dB (up to +0.5 and -0.8 dB per band).
    EXPECT_LT(maxDeviationAtCentre<XoneEQ>(freqs), 0.3);
    EXPECT_LT(maxDeviationAtCentre<Neo4EQ>(freqs), 1.0);
    EXPECT_LT(maxDeviationAtCentre<ClubEQ>(freqs), 1.0);
}

// Level of a steady sine, in dB, measured over each 10 ms after a kill.
template <class EQ> std::vector<double> levelsAfterKill(const std::string& band, double f)
{
    auto eq = makeModel<EQ>();
    auto process = mono(eq);
    const double w = 2.0 * 3.141592653589793 * f / kEQModelRate;
    // n runs on through the settling time and all blocks, so the sine has no phase jump at the
    // kill that could be mistaken for a step in the gain.
    long n = 0;
    for (; n < static_cast<long>(0.3 * kEQModelRate); ++n)
        process(static_cast<float>(std::sin(w * n)));
    update(*eq, band, 0.0f);
    std::vector<double> levels;
    // 441 samples. The tested 350, 1000 and 1200 Hz fit 3.5, 10 and 12 periods into it, and over
    // whole half periods the mean square of a steady sine does not depend on its phase.
    const long block = static_cast<long>(0.01 * kEQModelRate);
    for (int b = 0; b < 20; ++b)
    {
        double sum = 0.0;
        for (long i = 0; i < block; ++i, ++n)
        {
            const double y = process(static_cast<float>(std::sin(w * n)));
            sum += y * y;
        }
        // A sine of amplitude 1 has a mean square of 0.5, so dividing by half the block length
        // makes 0 dB mean unity gain.
        levels.push_back(10.0 * std::log10(sum / (0.5 * block)));
    }
    return levels;
}

void expectGlideTo(const std::vector<double>& levels, double endDb)
{
    // Falls steadily through the first 100 ms instead of stepping...
    EXPECT_GT(levels[0], endDb + 10.0);
    // Block 4 covers 40 to 50 ms, about the middle of the glide. For an end level of -29 dB it
    // must still be above -26 dB, and block 0 above -19 dB.
    EXPECT_GT(levels[4], endDb + 3.0);
    for (int i = 1; i < 10; ++i)
        EXPECT_LT(levels[i], levels[i - 1] + 0.1) << "block " << i;
    // ...and rests at the killed level once the glide has ended.
    EXPECT_NEAR(levels[15], endDb, 0.5);
}

TEST(EQKill, GlidesToTheMinimumOverAHundredMilliseconds)
{
    expectGlideTo(levelsAfterKill<XoneEQ>("lowmid", 350.0), -29.0);
    expectGlideTo(levelsAfterKill<Neo4EQ>("mid", 1200.0), -25.6);
    expectGlideTo(levelsAfterKill<ClubEQ>("mid", 1000.0), -24.4);
}

TEST(EQKill, UpdateDuringAGlideContinuesFromTheCurrentSound)
{
    auto eq = makeModel<XoneEQ>();
    auto process = mono(eq);
    // A constant input is DC, where the low shelf gives its full gain, so the output follows the
    // low band's gain directly. 20000 samples, about 0.45 s, let the filters settle first.
    for (int i = 0; i < 20000; ++i)
        process(1.0f);
    eq->updateLow(0.0f);
    float y = 0.0f;
    for (int i = 0; i < 2205; ++i) // 50 ms into the kill
        y = process(1.0f);
    eq->updateLow(0.5f); // back up before the kill has ended
    const float next = process(1.0f);
    EXPECT_NEAR(next, y, 0.01f) << "a restarted glide must not jump";
    for (int i = 0; i < 20000; ++i)
        y = process(1.0f);
    // Knob 0.5 is the low band's centre with a gain near 0 dB, so the constant 1 has to come back
    // as about 1.
    EXPECT_NEAR(y, 1.0f, 0.01f);
}

TEST(EQSetUp, OffFlagKeepsThePreviouslyTakenKnob)
{
    auto eq = std::make_shared<Neo4EQ>();
    eq->clear();
    eq->m_fSampleRate = kEQModelRate;
    eq->m_fLowKnob = 1.0f; // ignored: the low flag is off, the cleared record's knob 0 stays
    eq->m_fMidKnob = eq->m_fHighKnob = 0.5f;
    eq->m_fMidOn = eq->m_fHighOn = 1.0f;
    eq->endInit();
    // -48 dB is the Neo4 low band's level at knob 0, as in the band table. Had the knob of 1 been
    // taken, the result would be near +12 dB.
    EXPECT_NEAR(SignalMeasure::gainDb(mono(eq), 0.0, kEQModelRate), -48.0, 0.5);
}

template <class EQ> void sweepStaysFinite(float rate, const char* const* bands, int bandCount)
{
    auto eq = makeModel<EQ>(rate);
    auto process = mono(eq);
    // The fixed seed makes each run draw from the same generator sequence, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 400; ++block)
    {
        // Blocks of 128 samples last 1.3 to 5.8 ms at the tested rates, far less than the 100 ms
        // glide, so new knob values keep landing while earlier glides still run.
        update(*eq, bands[rng() % bandCount], knob(rng));
        for (int i = 0; i < 128; ++i)
        {
            const float y = process(noise(rng));
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::fabs(y));
        }
    }
    EXPECT_LT(peak, 20.0f);
    // Silence afterwards decays without subnormal values.
    for (int i = 0; i < static_cast<int>(rate); ++i)
    {
        const float y = process(0.0f);
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
    }
}

TEST(EQStability, RandomKnobSweepsStayBoundedAtEveryRate)
{
    const char* const xoneBands[] = {"low", "lowmid", "highmid", "high"};
    const char* const bands[] = {"low", "mid", "high"};
    // 22050 Hz holds the 12.75 kHz and 18 kHz sections at the upper corner limit.
    for (float rate : {22050.0f, 44100.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        sweepStaysFinite<XoneEQ>(rate, xoneBands, 4);
        sweepStaysFinite<Neo4EQ>(rate, bands, 3);
        sweepStaysFinite<ClubEQ>(rate, bands, 3);
    }
}

} // namespace
