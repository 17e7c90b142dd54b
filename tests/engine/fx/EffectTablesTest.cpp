#include "engine/fx/FX_CONTROLDATA.h"
#include "engine/fx/NullEffect.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>

using engine::fx::FX_CONTROLDATA;
using engine::fx::NullEffect;

namespace
{

TEST(NullEffect, PassesTheFrameAndDuplicatesItToTheCue)
{
    NullEffect fx;
    fx.init(44100.0f, nullptr, 0);
    fx.setP1(1.0f);
    fx.setB4(1.0f);
    float l = 0.25f, r = -0.5f, cl = 99.0f, cr = 99.0f;
    fx.processEffect(l, r, cl, cr);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);
    EXPECT_EQ(cl, 0.25f);
    EXPECT_EQ(cr, -0.5f);
    EXPECT_EQ(fx.getS1(), 0.0f);
    EXPECT_EQ(fx.getS2(), 0.0f);
}

TEST(EffectTables, SelectStringsNameTheEffectsAndDashTheRest)
{
    String s;
    FX_CONTROLDATA::getFXSelectString(0, s);
    EXPECT_TRUE(s == "Filter X6");
    FX_CONTROLDATA::getFXSelectString(6, s);
    EXPECT_TRUE(s == "No FX");
    FX_CONTROLDATA::getFXSelectString(7, s);
    EXPECT_TRUE(s == "---");
    FX_CONTROLDATA::getFXSelectString(1000, s);
    EXPECT_TRUE(s == "---");
}

TEST(EffectTables, HiddenControlsHaveNullLabels)
{
    using T = FX_CONTROLDATA;
    EXPECT_EQ(T::s_KnobInfoFX[5][0].label, nullptr);   // "Stuttrix" knob 1
    EXPECT_EQ(T::s_ButtonInfoFX[0][1].label, nullptr); // "Filter X6" button 2
    EXPECT_EQ(T::s_ButtonInfoFX[4][0].label, nullptr); // "Flanger" buttons 1 and 3
    EXPECT_EQ(T::s_ButtonInfoFX[4][2].label, nullptr);
    EXPECT_EQ(T::s_KnobInfo_Disabled.label, nullptr);
    EXPECT_EQ(T::s_KnobInfo_Disabled.steps, 256);
    EXPECT_STREQ(T::s_KnobInfoFX[2][0].label, "Time");
    EXPECT_EQ(T::s_KnobInfoFX[2][0].steps, 128);
}

TEST(EffectTables, DeckAndMasterControlNumbers)
{
    using T = FX_CONTROLDATA;
    // Deck effect controls span 256 .. 269, master effect controls 32 .. 42.
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eSelector][0], 256);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eFirstMonitor][1] + 1, 269);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eSelector][2], 32);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eFirstMonitor][3] + 1, 42);
}

struct SteppedCase
{
    unsigned effect;
    float position;
    const char* text;
};

TEST(EffectTables, SteppedKnobTextsRoundToTheNearestEvenStep)
{
    const SteppedCase cases[] = {
        {1, 0.0f, "LP-X"},
        {1, 1.0f / 12.0f, "LP-X"}, // 0.5 goes to the even step
        {1, 0.5f, "BP"},
        {1, 1.0f, "HP-Y"},
        {2, 0.0f, "1/1"},
        {2, 1.0f / 18.0f, "1/1"},
        {2, 0.5f, "1/4"},
        {2, 1.0f, "1/32"},
        {1, 128.0f / 255.0f, "BP"},
        {2, 128.0f / 255.0f, "3/16"}, // control value 128 of 0..255
    };
    for (const SteppedCase& c : cases)
        EXPECT_STREQ(FX_CONTROLDATA::getSteppedKnobText(c.effect, c.position), c.text)
            << c.effect << " at " << c.position;
    EXPECT_EQ(FX_CONTROLDATA::getSteppedKnobText(3, 0.5f), nullptr);
}

} // namespace
