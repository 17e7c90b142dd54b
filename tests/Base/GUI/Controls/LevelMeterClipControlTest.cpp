// The level meter: what it keeps of a range and a level, and the bar it draws from them.
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <cmath>

using Base::GUI::Controls::LevelMeterClipControl;

TEST(LevelMeterClipControl, KeepsTheLevelWithinTheRangeAndIgnoresWhatIsNoNumber)
{
    LevelMeterClipControl meter;
    // The range is the upper limit and 0 the lower one: 300 is cut to 255, and -3 is raised to 0.
    meter.setRange(255.0f);
    meter.setLevel(300.0f);
    EXPECT_EQ(meter.getLevel(), 255.0f);
    meter.setLevel(-3.0f);
    EXPECT_EQ(meter.getLevel(), 0.0f);
    meter.setLevel(50.0f);
    // Lowering the range pulls a level already stored down with it, here from 50 to 10.
    meter.setRange(10.0f);
    EXPECT_EQ(meter.getRange(), 10.0f);
    EXPECT_EQ(meter.getLevel(), 10.0f);
    meter.setRange(-5.0f);
    EXPECT_EQ(meter.getRange(), 0.0f);
    // NAN compares unequal to everything, so the check below would fail had it been stored as the
    // range.
    meter.setLevel(NAN);
    meter.setRange(NAN);
    EXPECT_EQ(meter.getRange(), 0.0f);
}

TEST(LevelMeterClipControl, TheBarGrowsFromTheBottomOrTheLeftInStepsOfTheMask)
{
    // One meter setup and the bar expected from it, in the control's parent coordinates. A
    // vertical bar keeps the bottom edge at 140 and moves its top: length 50 gives 90, length 51
    // gives 89. A horizontal one keeps the left edge at 20, and half of 10 pixels puts its right
    // edge at 25. A range of 0 must give an empty bar, not a division by zero.
    struct Case
    {
        bool vertical;
        uint32_t mask;
        float range, level;
        QV::GP::Rect bar;
    };
    // A 10 x 100 control at (20, 40): 128 of 255 is 50.19 pixels, 50 as it is even; 129 of 255 is
    // 50.59, cut to 50; 51 pixels (level 130) drop to 50 under the mask and stay 51 without it.
    const Case cases[] = {
        {true, 0xFFFFFFFEu, 255.0f, 128.0f, QV::GP::Rect(20, 90, 30, 140)},
        {true, 0xFFFFFFFEu, 255.0f, 130.5f, QV::GP::Rect(20, 90, 30, 140)},
        {true, 0xFFFFFFFFu, 255.0f, 130.5f, QV::GP::Rect(20, 89, 30, 140)},
        {true, 0xFFFFFFFFu, 0.0f, 0.0f, QV::GP::Rect(20, 140, 30, 140)},
        {false, 0xFFFFFFFFu, 1.0f, 0.5f, QV::GP::Rect(20, 40, 25, 140)},
    };
    for (const Case& c : cases)
    {
        LevelMeterClipControl meter;
        meter.setPosition(QV::GP::Rect(20, 40, 30, 140));
        meter.setVertical(c.vertical);
        meter.setLengthMask(c.mask);
        // The range goes before the level, because setLevel() limits the level to the range set at
        // that moment.
        meter.setRange(c.range);
        meter.setLevel(c.level);
        const QV::GP::Rect bar = meter.getBarRect();
        EXPECT_EQ(bar.left(), c.bar.left()) << c.level;
        EXPECT_EQ(bar.top(), c.bar.top()) << c.level;
        EXPECT_EQ(bar.right(), c.bar.right()) << c.level;
        EXPECT_EQ(bar.bottom(), c.bar.bottom()) << c.level;
    }
}

TEST(LevelMeterClipControl, AMeterWithoutAPictureDrawsNothing)
{
    LevelMeterClipControl meter;
    meter.setPosition(QV::GP::Rect(0, 0, 8, 8));
    // At full level the bar would cover the whole 8 x 8 picture, so a single changed pixel gives
    // away any drawing.
    meter.setRange(1.0f);
    meter.setLevel(1.0f);
    QV::UIA::Picture picture;
    picture.setSize(8, 8, true);
    picture.clear(0x12345678);
    meter.onDraw(picture);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(picture.getPixel(x, y), 0x12345678u);
}
