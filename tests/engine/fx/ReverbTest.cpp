#include "engine/fx/Reverb.h"
#include "engine/fx/FXParamWrapper.h"
#include "tests/engine/fx/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::fx::FXParamWrapper;
using engine::fx::Reverb;

namespace
{

using ReverbFX = FXParamWrapper<Reverb>;
using ReverbHarness = EffectHarness<ReverbFX>;

struct Tail
{
    double left = 0.0;
    double right = 0.0;
    float peak = 0.0f;
};

// Wet energy (cue outputs) from 10 ms to `seconds` after an impulse on each side.
Tail tailEnergy(ReverbHarness& h, float left, float right, float seconds)
{
    Tail t;
    const int frames = static_cast<int>(seconds * kEffectTestRate);
    for (int i = 0; i < frames; ++i)
    {
        const auto f = i == 0 ? h.run(left, right) : h.run(0.0f, 0.0f);
        t.peak = std::max({t.peak, std::fabs(f.cueLeft), std::fabs(f.cueRight)});
        if (i < 441)
            continue;
        t.left += f.cueLeft * f.cueLeft;
        t.right += f.cueRight * f.cueRight;
    }
    return t;
}

void setUpWet(ReverbHarness& h, float size)
{
    h->setP1(size);
    h->setP4(1.0f); // only the reverb in the mixes
    h->setB1(1.0f); // InOn: the input enters
    h->setB4(1.0f);
    h.runSilence(static_cast<int>(0.3f * kEffectTestRate)); // the 0.25 s size glide ends
}

TEST(Reverb, HardRightInputGetsReverbToo)
{
    ReverbHarness fromLeft(kEffectTestRate);
    ReverbHarness fromRight(kEffectTestRate);
    setUpWet(fromLeft, 0.5f);
    setUpWet(fromRight, 0.5f);
    const Tail l = tailEnergy(fromLeft, 1.0f, 0.0f, 1.0f);
    const Tail r = tailEnergy(fromRight, 0.0f, 1.0f, 1.0f);
    EXPECT_GT(l.left, 1e-3);
    // The right half takes the right input: a hard-right source reverberates on
    // the right much as a hard-left one does on the left.
    EXPECT_GT(r.right, 0.3 * l.left);
    EXPECT_LT(r.right, 3.0 * l.left);
}

TEST(Reverb, ClosedInputGateLetsNothingNewIn)
{
    ReverbHarness h(kEffectTestRate);
    setUpWet(h, 0.5f);
    h->setB1(0.0f);
    h->setB2(0.0f);
    const Tail closed = tailEnergy(h, 1.0f, 1.0f, 0.5f);
    EXPECT_LT(closed.left + closed.right, 1e-20); // only the denormal guard's traces

    // 0.5 rounds to the even 0 (off); 0.51 counts as on.
    h->setB2(0.5f);
    EXPECT_LT(tailEnergy(h, 1.0f, 1.0f, 0.2f).left, 1e-20);
    h->setB2(0.51f);
    EXPECT_GT(tailEnergy(h, 1.0f, 1.0f, 0.2f).left, 1e-3);
}

TEST(Reverb, LargerSizeRingsLongerAndStaysBounded)
{
    double lateEnergy[3];
    const float sizes[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        ReverbHarness h(kEffectTestRate);
        setUpWet(h, sizes[i]);
        tailEnergy(h, 1.0f, 1.0f, 1.0f); // the first second
        const Tail late = tailEnergy(h, 0.0f, 0.0f, 4.0f);
        lateEnergy[i] = late.left + late.right;
        EXPECT_LT(late.peak, 1.0f) << "size " << sizes[i];
        EXPECT_TRUE(std::isfinite(lateEnergy[i]));
    }
    EXPECT_GT(lateEnergy[1], 1e6 * lateEnergy[0]);
    EXPECT_GT(lateEnergy[2], 10.0 * lateEnergy[1]);
}

TEST(Reverb, AmountAndOn)
{
    ReverbHarness h(kEffectTestRate);
    h->setB1(1.0f);
    h->setP4(0.0f); // dry only in the mixes
    h->setB4(0.0f); // main path untouched, at once
    for (int i = 0; i < 20000; ++i)
    {
        const float x = std::sin(i * 0.03f);
        const auto f = h.run(x, -x);
        ASSERT_EQ(f.left, x);
        ASSERT_EQ(f.right, -x);
        ASSERT_FLOAT_EQ(f.cueLeft, x);
        ASSERT_FLOAT_EQ(f.cueRight, -x);
    }
    // Amt 0.5: dry and wet at full level; with On the main path carries the mixes.
    h->setP4(0.5f);
    h->setB4(1.0f);
    const auto f = h.run(0.25f, 0.25f);
    EXPECT_EQ(f.left, f.cueLeft);
    EXPECT_NE(f.cueLeft, 0.25f);
    EXPECT_EQ(h->getS2(), 0.0f);
}

} // namespace
