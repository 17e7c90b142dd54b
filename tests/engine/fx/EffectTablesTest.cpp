#include "engine/fx/FX_CONTROLDATA.h"
#include "foundation/RealTimeScope.h"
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
    {
        QV::RealTimeScope audioThread;
        fx.processEffect(l, r, cl, cr);
    }
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);
    EXPECT_EQ(cl, 0.25f);
    EXPECT_EQ(cr, -0.5f);
    EXPECT_EQ(fx.getS1(), 0.0f);
    EXPECT_EQ(fx.getS2(), 0.0f);
}

// What the user sees of one effect in a slot: the menu entry, the four knob labels and the
// four button labels; an empty label is a hidden, disabled control.
struct SlotCase
{
    const char* name;
    const char* knobs[4];
    const char* buttons[4];
};

std::string shown(const char* label)
{
    return label ? label : "";
}

TEST(EffectTables, EachEffectSlotShowsItsNameKnobsAndButtons)
{
    const SlotCase slots[FX_CONTROLDATA::kEffectCount] = {
        {"Filter X6", {"Low", "Q", "High", "Amt"}, {"Notch", "", "Mode", "On"}},
        {"Filter:92", {"Mode", "Q", "Frq", "LFO"}, {"", "Tap", "Sync", "On"}},
        {"Delay", {"Time", "Width", "Mid", "Amt"}, {"Freeze", "Tap", "Sync", "On"}},
        {"Reverb", {"Size", "Mod", "Tone", "Amt"}, {"InOn", "Put", "", "On"}},
        {"Flanger", {"Speed", "Depth", "Mid", "Amt"}, {"", "Action", "", "On"}},
        {"Stuttrix", {"", "Length", "Rot", "Gate"}, {"Tap", "Action", "Sync", "Rev"}},
        {"No FX", {"Off", "Off", "Off", "Off"}, {"Off", "Off", "Off", "Off"}},
    };
    for (unsigned effect = 0; effect < FX_CONTROLDATA::kEffectCount; ++effect)
    {
        const SlotCase& slot = slots[effect];
        SCOPED_TRACE(slot.name);
        String entry;
        FX_CONTROLDATA::getFXSelectString(effect, entry);
        EXPECT_TRUE(entry == slot.name) << static_cast<const char*>(entry);
        for (int k = 0; k < 4; ++k)
        {
            const FX_CONTROLDATA::tKnobInfo& knob = FX_CONTROLDATA::s_KnobInfoFX[effect][k];
            EXPECT_EQ(shown(knob.label), slot.knobs[k]) << "knob " << k + 1;
            // Only a knob that names its steps moves in coarser steps.
            const bool named = k == 0 && FX_CONTROLDATA::getSteppedKnobText(effect, 0.5f) != nullptr;
            EXPECT_EQ(knob.steps, named ? 128 : 256) << "knob " << k + 1;
            EXPECT_EQ(shown(FX_CONTROLDATA::s_ButtonInfoFX[effect][k].label), slot.buttons[k])
                << "button " << k + 1;
        }
    }
    // Past the effects, the menu shows a dash and a disabled control shows nothing.
    for (unsigned index : {7u, 1000u})
    {
        String entry;
        FX_CONTROLDATA::getFXSelectString(index, entry);
        EXPECT_TRUE(entry == "---") << index;
    }
    EXPECT_EQ(FX_CONTROLDATA::s_KnobInfo_Disabled.label, nullptr);
    EXPECT_EQ(FX_CONTROLDATA::s_ButtonInfo_Disabled.label, nullptr);
}

TEST(EffectTables, DeckAndMasterUnitsBindSeparateControlRanges)
{
    using T = FX_CONTROLDATA;
    // The main-window and details panels of one unit drive the same controls.
    for (int row : {T::eFirstKnob, T::eFirstButton, T::eFirstMonitor, T::eSelector})
    {
        EXPECT_EQ(T::s_LogicControlBaseIDs[row][0], T::s_LogicControlBaseIDs[row][1]) << row;
        EXPECT_EQ(T::s_LogicControlBaseIDs[row][2], T::s_LogicControlBaseIDs[row][3]) << row;
    }
    // Deck effect controls span 256 .. 269 and master effect controls 32 .. 42, with the
    // selector first and the monitors last.
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eSelector][0], 256);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eFirstMonitor][0] + 1, 269);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eSelector][2], 32);
    EXPECT_EQ(T::s_LogicControlBaseIDs[T::eFirstMonitor][2] + 1, 42);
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
