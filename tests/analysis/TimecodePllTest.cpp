#include "analysis/Pll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
// A Pll set up as its position producer does (smoothing 0.75, lock threshold 0.33,
// amplitude threshold 0, cut-off 0.75), counting the bits it delivers.
class CountingPll : public Pll
{
public:
    explicit CountingPll(float fRate = 44100.0f)
    {
        Pll::staticInit();
        setSampleRate(fRate);
        init();
        setPllSmooth(0.75f);
        setLockThreshold(0.33f);
        setAmpCompThreshold(0.0f);
        setAmpCompCutoff(0.75f);
        resume();
    }

    void onBit(int iChannel, int iBit) override
    {
        ++m_aiBits[iChannel];
        Pll::onBit(iChannel, iBit);
    }

    // A plain quadrature tone: channel 0 cos, channel 1 -sin (forward for positive Hz).
    void tone(float fHz, float fAmplitude, int iSamples, float fRate = 44100.0f)
    {
        for (int i = 0; i < iSamples; ++i, ++m_iSample)
        {
            const double theta = 2.0 * std::numbers::pi * fHz * m_iSample / fRate;
            processSample(fAmplitude * static_cast<float>(std::cos(theta)),
                          -fAmplitude * static_cast<float>(std::sin(theta)));
        }
    }

    int m_aiBits[2] = {0, 0};
    long m_iSample = 0;
};
} // namespace

TEST(Pll, SilenceKeepsTheGateShutAndTheOscillatorStill)
{
    CountingPll pll;
    int iGate = 0;
    for (int i = 0; i < 44100; ++i)
        iGate |= pll.processSample(0.0f, 0.0f);
    EXPECT_EQ(0, iGate);
    EXPECT_EQ(0, pll.m_aiBits[0] + pll.m_aiBits[1]);
    // The anti-denormal offsets leave only a drift far below a hertz; the gate keeps it
    // out of the reported frequency altogether.
    EXPECT_NEAR(0.0f, pll.getOscillatorFrequency(), 0.01f);
    EXPECT_NEAR(0.0f, pll.getSmoothedFrequency(), 1e-6f);
}

TEST(Pll, LocksOntoAForwardCarrier)
{
    CountingPll pll;
    pll.tone(1200.0f, 0.3f, 22050);
    EXPECT_NEAR(1200.0f, pll.getSmoothedFrequency(), 12.0f);
    EXPECT_GT(pll.getLockDetector(), 2.0f * pll.getRealLockThreshold());

    pll.m_aiBits[0] = pll.m_aiBits[1] = 0;
    pll.tone(1200.0f, 0.3f, 44100);
    EXPECT_NEAR(2400, pll.m_aiBits[0], 5);
    EXPECT_NEAR(2400, pll.m_aiBits[1], 5);
    EXPECT_NEAR(1200.0f * 0.00066138f, pll.getDynamicCutoffOut(), 0.02f);
}

TEST(Pll, FollowsTheCarrierAtOtherRatesAndSpeeds)
{
    struct Case
    {
        float fRate, fHz;
    };
    for (const Case c : {Case{44100.0f, 600.0f}, Case{48000.0f, 1500.0f}, Case{96000.0f, 1200.0f}})
    {
        CountingPll pll(c.fRate);
        pll.tone(c.fHz, 0.3f, static_cast<int>(c.fRate), c.fRate);
        EXPECT_NEAR(c.fHz, pll.getSmoothedFrequency(), 0.01f * c.fHz) << c.fRate << " " << c.fHz;
    }
}

TEST(Pll, BackwardCarrierGivesNegativeFrequencyAndSlowSlicing)
{
    CountingPll pll;
    pll.tone(-1200.0f, 0.3f, 22050);
    EXPECT_NEAR(-1200.0f, pll.getSmoothedFrequency(), 12.0f);
    // Slow mode measures one half cycle and normalises it: a steady tone gives a level
    // near the mean of |sin| over a half cycle (2 / pi).
    pll.m_aiBits[0] = pll.m_aiBits[1] = 0;
    pll.tone(-1200.0f, 0.3f, 44100);
    EXPECT_NEAR(2400, pll.m_aiBits[0], 5);
    EXPECT_NEAR(2400, pll.m_aiBits[1], 5);
}

TEST(Pll, NewerBitReplacesAnUnfetchedOne)
{
    CountingPll pll;
    int iBit = -1;
    EXPECT_FALSE(pll.fetchBit(0, iBit));
    pll.onBit(0, 1);
    pll.onBit(0, 0);
    ASSERT_TRUE(pll.fetchBit(0, iBit));
    EXPECT_EQ(0, iBit);
    EXPECT_FALSE(pll.fetchBit(0, iBit));
    EXPECT_FALSE(pll.fetchBit(1, iBit));
}

TEST(Pll, ParameterSetters)
{
    CountingPll pll;
    EXPECT_NEAR(0.05445f, pll.getRealLockThreshold(), 1e-5f);
    EXPECT_NEAR(0.0031623f, pll.getAmpThreshold(), 1e-6f);

    // Far below the table: threshold, square and gate level all 0.
    pll.setAmpCompThreshold(-10.0f);
    EXPECT_EQ(0.0f, pll.getAmpThreshold());
    EXPECT_EQ(0.0f, pll.getAmpThresholdSquare());
    EXPECT_EQ(0.0f, pll.getAmpGateLevel());

    // Without the frequency term the dynamic gain is the unlocked term, at least the minimum.
    pll.setDynamicCutoffMax(0.0f);
    pll.setDynamicCutoffMin(0.0f);
    pll.processSample(0.0f, 0.0f);
    EXPECT_EQ(1.0f, pll.getDynamicCutoffOut()); // unlocked
    pll.tone(1200.0f, 0.3f, 44100);
    EXPECT_NEAR(0.0031623f, pll.getDynamicCutoffOut(), 1e-6f); // locked: the minimum
}
