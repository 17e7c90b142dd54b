// The text ticker: its runs and fonts, the way each text moves, rests and swings, and where it is
// drawn. The window's picture font has 10 x 7 glyphs filled with the colour of their code.
#include "Base/GUI/Controls/ScrollerControl.h"

#include "tests/kgl/ListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using Base::GUI::Controls::ScrollerControl;

namespace
{

ScrollerControl::Item makeItem(int32_t motion, int32_t rest, int32_t speed, const std::string& text)
{
    ScrollerControl::Item item;
    item.motion = motion;
    item.rest = rest;
    item.speed = speed;
    item.text = text;
    return item;
}

class ScrollerTest : public kgltest::ListWindowTest
{
protected:
    // A 40 x 20 scroller at (10, 5) on the window's form, font 1 in all three slots.
    ScrollerControl* openScroller()
    {
        openListWindow(32, QV::GP::Point(80, 40));
        auto* scroller = new ScrollerControl();
        scroller->setPosition(QV::GP::Rect(10, 5, 50, 25));
        m_pForm->addControl(scroller);
        for (int slot = 0; slot < ScrollerControl::kFontSlots; ++slot)
            scroller->setFontID(1, slot, 0);
        return scroller;
    }
};

} // namespace

TEST_F(ScrollerTest, MarkersSplitTheTextIntoRunsOfTheirFonts)
{
    ScrollerControl* scroller = openScroller();
    const int glyph = scroller->getFont(0)->getStringWidth("A", 1);
    ASSERT_GT(glyph, 0);
    struct Case
    {
        const char* text;
        std::vector<std::pair<int, std::string>> runs;
    };
    const Case cases[] = {
        {"$1ab$0c$2d", {{1, "ab"}, {0, "c"}, {2, "d"}}},
        {"$2", {}},
        {"a$5b", {{0, "a5b"}}},
        {"abc$", {{0, "abc"}}},
        {"$$1x", {{1, "x"}}},
    };
    for (const Case& c : cases)
    {
        const int index = scroller->addItem(makeItem(0, 0, 1, c.text));
        const ScrollerControl::Item& item = scroller->getItems()[size_t(index)];
        std::vector<std::pair<int, std::string>> runs;
        int width = 0;
        for (const ScrollerControl::Run& run : item.runs)
        {
            runs.emplace_back(run.font, run.text);
            width += run.width;
        }
        EXPECT_EQ(runs, c.runs) << c.text;
        EXPECT_EQ(item.width, width) << c.text;
        EXPECT_EQ(item.height, c.runs.empty() ? 0 : 7) << c.text;
    }
}

TEST_F(ScrollerTest, FontsWaitForTheFormAndAnEqualItemChangesNothing)
{
    ScrollerControl loose;
    loose.setFontID(1, 2, 5);
    EXPECT_EQ(loose.getFontID(2), 1u);
    EXPECT_EQ(loose.getFontOffset(2), 5);
    EXPECT_EQ(loose.getFont(2), nullptr);
    loose.addItem(makeItem(1, 3, 2, "$2AB"));
    EXPECT_EQ(loose.getItems()[0].width, 0);

    ScrollerControl* scroller = openScroller();
    auto* late = new ScrollerControl();
    late->setFontID(1, 2, 5);
    late->addItem(makeItem(1, 3, 2, "$2AB"));
    m_pForm->addControl(late);
    EXPECT_NE(late->getFont(2), nullptr);
    EXPECT_EQ(late->getFontOffset(2), 0);
    EXPECT_EQ(late->getItems()[0].width, late->getFont(2)->getStringWidth("AB", 2));

    scroller->addItem(makeItem(1, 3, 2, "x"));
    scroller->getAndClearInvalidAspects();
    EXPECT_TRUE(scroller->setItem(0, makeItem(1, 3, 2, "x")));
    EXPECT_EQ(scroller->getAndClearInvalidAspects(), 0u);
    EXPECT_TRUE(scroller->setItem(0, makeItem(1, 4, 2, "x")));
    EXPECT_NE(scroller->getAndClearInvalidAspects(), 0u);
    EXPECT_FALSE(scroller->setItem(1, std::string("y")));
    EXPECT_TRUE(scroller->setItem(0, std::string("x")));
    EXPECT_EQ(scroller->getAndClearInvalidAspects(), 0u);
}

TEST_F(ScrollerTest, ASingleItemRestsForGoodAndTwoItemsTakeTurns)
{
    ScrollerControl* scroller = openScroller();
    // "AB" is 20 wide: it rests once its offset passes -(10 + 20) = -30, at -32 with speed 4.
    scroller->addItem(makeItem(1, 3, 4, "AB"));
    const int width = scroller->getItems()[0].width;
    ASSERT_EQ(width, 20);
    for (int step = 0; step < 8; ++step)
        scroller->update();
    EXPECT_EQ(scroller->getOffset(), -32);
    EXPECT_EQ(scroller->getRest(), 3);
    for (int step = 0; step < 100; ++step)
        scroller->update();
    EXPECT_EQ(scroller->getOffset(), -32);
    EXPECT_EQ(scroller->getItemPosition().x, 40 - 32);

    // With a second item the rest counts down, the first moves out past -(40 + 20) and the
    // second starts at the right edge.
    scroller->addItem(makeItem(0, 0, 1, "C"));
    std::vector<int32_t> rests;
    for (int step = 0; step < 3; ++step)
    {
        scroller->update();
        rests.push_back(scroller->getRest());
    }
    EXPECT_EQ(rests, (std::vector<int32_t>{2, 1, 0}));
    int steps = 0;
    while (scroller->getCurrent() == 0 && steps < 100)
    {
        scroller->update();
        ++steps;
    }
    EXPECT_EQ(steps, 8); // -36 ... -64, the first offset below -60
    EXPECT_EQ(scroller->getOffset(), 0);
    EXPECT_EQ(scroller->getRest(), -1);
    // The still item never moves, and the ticker stays on it.
    for (int step = 0; step < 50; ++step)
        scroller->update();
    EXPECT_EQ(scroller->getCurrent(), 1);
    EXPECT_EQ(scroller->getOffset(), 0);
}

TEST_F(ScrollerTest, AWideRisingItemSwingsRightLeftAndBackBeforeItMovesOn)
{
    ScrollerControl* scroller = openScroller();
    // Eight glyphs, 80 wide in a 40-wide control: s = 20, so it turns at 30 and at -30.
    scroller->addItem(makeItem(3, 2, 5, "ABCDEFGH"));
    scroller->addItem(makeItem(2, 2, 5, "Z"));
    // Rises until its offset is below -(3 + 10) - 1: -15 after three steps.
    for (int step = 0; step < 3; ++step)
        scroller->update();
    ASSERT_EQ(scroller->getOffset(), -15);
    ASSERT_EQ(scroller->getRest(), 2);

    std::vector<int32_t> swings;
    int steps = 0;
    while (scroller->getRest() > 0 && steps < 1000)
    {
        scroller->update();
        swings.push_back(scroller->getSwing());
        ++steps;
    }
    ASSERT_LT(steps, 1000);
    // 15 steps of +2 to 30, 60 steps of -1 to -30, 15 steps of +2 back to 0.
    EXPECT_EQ(steps, 90);
    EXPECT_EQ(*std::max_element(swings.begin(), swings.end()), 30);
    EXPECT_EQ(*std::min_element(swings.begin(), swings.end()), -30);
    EXPECT_EQ(swings[14], 30);
    EXPECT_EQ(swings[74], -30);
    EXPECT_EQ(swings.back(), 0);
    EXPECT_TRUE(scroller->isSwingDone());
    EXPECT_EQ(scroller->getOffset(), -15);
    // Then it rises on and out (below -(20 + 7)), and the next item comes in from the bottom.
    scroller->update();
    EXPECT_EQ(scroller->getOffset(), -20);
    scroller->update();
    scroller->update();
    EXPECT_EQ(scroller->getCurrent(), 1);
}

TEST_F(ScrollerTest, RunsAreDrawnAtTheirPlaceAndClippedToTheControl)
{
    ScrollerControl* scroller = openScroller();
    scroller->setFontID(1, 1, 2);
    // Still: "AB" (20 x 7) centred in 40 x 20 at (10, 5): x = 10 + 10, top = 5 + 10 - 3 + 1.
    // The run in slot 1 sits 2 pixels lower by its offset.
    scroller->addItem(makeItem(0, 0, 1, "A$1B"));
    QV::UIA::Picture picture;
    kgltest::fill(picture, 80, 40, 0xFF000000);
    scroller->onDraw(picture);
    EXPECT_EQ(picture.getPixel(20, 13), 0xFF000041u);
    EXPECT_EQ(picture.getPixel(30, 15), 0xFF000042u);
    EXPECT_EQ(picture.getPixel(30, 14), 0xFF000000u);

    // Moving in from the right: at the edge nothing lies outside the control.
    scroller->resetContent();
    scroller->addItem(makeItem(1, 1, 5, "CDEF"));
    scroller->update();
    picture.clear(0xFF000000);
    scroller->onDraw(picture);
    EXPECT_EQ(picture.getPixel(45, 13), 0xFF000043u);
    EXPECT_EQ(picture.getPixel(50, 13), 0xFF000000u);
    EXPECT_EQ(picture.getPixel(60, 13), 0xFF000000u);
}
