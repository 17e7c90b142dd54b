#include "engine/fx/FXDelay.h"
#include "engine/fx/FXParamWrapper.h"
#include "tests/engine/fx/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::fx::FXDelay;
using engine::fx::FXParamWrapper;

namespace
{

using Delay = FXParamWrapper<FXDelay>;
using DelayHarness = EffectHarness<Delay>;

// Output of a unit impulse after the echo time has settled.
std::vector<float> impulseResponse(DelayHarness& h, int frames)
{
    h.runSilence(static_cast<int>(2.0f * kEffectTestRate)); // the 0.1 s echo-time smoothing settles
    std::vector<float> out;
    out.reserve(frames);
    for (int i = 0; i < frames; ++i)
        out.push_back(h.run(i == 0 ? 1.0f : 0.0f, 0.0f).left);
    return out;
}

int echoPosition(const std::vector<float>& out)
{
    int best = 1;
    for (int i = 1; i < static_cast<int>(out.size()); ++i)
        if (std::fabs(out[i]) > std::fabs(out[best]))
            best = i;
    return best;
}

struct EchoCase
{
    float bpm;
    float sync;
    float time;
    double expectedSamples;
};

TEST(Delay, EchoTimeInBeatsAtTheTempo)
{
    const EchoCase cases[] = {
        {120.0f, 1.0f, 0.5f, 22050.0},         // "1/4" = 1 beat at 120 BPM: 0.5 s
        {90.0f, 0.0f, 0.5f, 22050.0},          // no Sync, no taps: the 2 Hz tap rate, any tempo
        {100.0f, 1.0f, 1.0f, 3307.5},          // "1/32" = 0.125 beat at 100 BPM
        {90.0f, 1.0f, 2.0f / 9.0f, 58800.0},   // "1/2" = 2 beats at 90 BPM
        {120.0f, 1.0f, 1.0f / 18.0f, 88200.0}, // 1/18 rounds to the even step "1/1": 4 beats
        {120.0f, 1.0f, 7.0f / 9.0f, 7350.0},   // "1/8T" = 1/3 beat
    };
    for (const EchoCase& c : cases)
    {
        DelayHarness h(kEffectTestRate);
        h->setBPM(c.bpm);
        h->setB3(c.sync);
        h->setP1(c.time);
        h->setP4(0.5f);
        h->setB4(1.0f);
        const auto out = impulseResponse(h, static_cast<int>(c.expectedSamples) + 2000);
        // The 32-bit smoothing of the echo time settles within about 2·10^-4 of its target.
        EXPECT_NEAR(echoPosition(out), c.expectedSamples, 2.0 + 4e-4 * c.expectedSamples)
            << c.bpm << " BPM, time " << c.time;
    }
}

TEST(Delay, AmountZeroLeavesTheInputAlone)
{
    DelayHarness h(kEffectTestRate);
    h->setB4(1.0f);
    h->setP1(1.0f);
    h.runSilence(44100);
    float maxDiff = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = std::sin(i * 0.01f);
        maxDiff = std::max(maxDiff, std::fabs(h.run(x, x).left - x));
    }
    EXPECT_LT(maxDiff, 1e-6f);
}

TEST(Delay, FullAmountRepeatsTheEchoButStaysBounded)
{
    DelayHarness h(kEffectTestRate);
    h->setB3(1.0f);
    h->setBPM(120.0f);
    h->setP1(1.0f); // 1/32 beat: 1378 samples
    h->setP3(0.5f);
    h->setP4(1.0f);
    h->setB4(1.0f);
    const auto out = impulseResponse(h, 44100 * 4);
    // The tenth repeat is still clearly there...
    float tenth = 0.0f;
    for (int i = 13780 - 200; i < 13780 + 200; ++i)
        tenth = std::max(tenth, std::fabs(out[i]));
    EXPECT_GT(tenth, 0.05f);
    // ...and nothing grows: the band filters and the saturation hold the loop.
    float late = 0.0f;
    for (int i = 44100 * 3; i < 44100 * 4; ++i)
        late = std::max(late, std::fabs(out[i]));
    EXPECT_LE(late, tenth);
}

TEST(Delay, FreezeLoopsTheEchoAndShutsTheInputOut)
{
    DelayHarness h(kEffectTestRate);
    h->setB3(1.0f);
    h->setBPM(120.0f);
    h->setP1(4.0f / 9.0f); // 1 beat: 22050 samples
    h->setP4(0.5f);
    h->setB4(1.0f);
    h.runSilence(44100);
    for (int i = 0; i < 44100; ++i)
        h.run(0.5f * std::sin(i * 0.05f), 0.0f);
    h->setB1(1.0f);
    // The freeze engages one echo time later.
    for (int i = 0; i < 22050 + 2000; ++i)
        h.run(0.5f * std::sin(i * 0.05f), 0.0f);
    // Frozen: a loud click at the input does not reach the output, the loop still sounds.
    float peak = 0.0f;
    double energy = 0.0;
    for (int i = 0; i < 44100; ++i)
    {
        const float y = h.run(i == 100 ? 10.0f : 0.0f, 0.0f).left;
        peak = std::max(peak, std::fabs(y));
        energy += y * y;
    }
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(energy / 44100.0, 1e-3);
    // Releasing lets go at once: the input is heard again.
    h->setB1(0.0f);
    h.runSilence(2205);
    EXPECT_NEAR(h.run(0.75f, 0.0f).left, 0.75f, 0.3f);
    EXPECT_EQ(h->getS2(), 0.0f);
}

TEST(Delay, TempoBelowOneBeatPerMinuteClampsTheEchoToTheLine)
{
    DelayHarness h(96000.0f);
    h->setB3(1.0f);
    h->setBPM(0.0f); // period 60 s, shortened to the line
    h->setP1(0.0f);
    h->setP4(1.0f);
    h->setB4(1.0f);
    for (int i = 0; i < 96000 * 5; ++i)
    {
        const auto f = h.run(std::sin(i * 0.02f), 0.0f);
        ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.cueLeft));
        ASSERT_LT(std::fabs(f.left), 8.0f);
    }
}

} // namespace
