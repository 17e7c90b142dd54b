// The splitter between two panels of an owner form: where a move leaves both panels and the bar
// when a panel's least width or the owner's edge stops it, and the ratio its observers hear.
#include "Base/GUI/Controls/SplitterControl.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <gtest/gtest.h>

#include <vector>

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

class RatioLog : public SplitterControlSink
{
public:
    void onSplitterRatioChanged(float ratio) override { ratios.push_back(ratio); }
    std::vector<float> ratios;
};

// Left panel 0-300, the bar 300-304, right panel 304-404 on a 420-wide owner (a right margin of
// 16); each panel shows a form of the given least width.
struct Rig
{
    Rig(int leastLeft, int leastRight)
    {
        owner.resize(Point(420, 100));
        first->setID(4);
        second->setID(2);
        first->setPosition(Rect(0, 0, 300, 100));
        second->setPosition(Rect(304, 0, 404, 100));
        owner.addControl(first);
        owner.addControl(second);
        left.setResizable(true, Point(leastLeft, 10));
        right.setResizable(true, Point(leastRight, 10));
        left.resize(Point(300, 100));
        right.resize(Point(100, 100));
        first->showForm(&left);
        second->showForm(&right);
        splitter.setPosition(Rect(300, 0, 304, 100));
        splitter.setOwner(&owner);
        splitter.setProperties(first, second, true, nullptr);
        splitter.addCallbackSink(&log);
    }
    ~Rig()
    {
        splitter.removeCallbackSink(&log);
        first->showForm(nullptr);
        second->showForm(nullptr);
    }

    QV::KGL::Form owner;
    QV::KGL::Form left;
    QV::KGL::Form right;
    QV::KGL::PanelSubFormControl* first = new QV::KGL::PanelSubFormControl();
    QV::KGL::PanelSubFormControl* second = new QV::KGL::PanelSubFormControl();
    Base::GUI::Controls::SplitterControl splitter;
    RatioLog log;
};

class SplitterControlTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }
};

} // namespace

TEST_F(SplitterControlTest, TheLeftPanelsLeastWidthStopsADragAndGivesTheRestBack)
{
    Rig rig(290, 20);
    rig.splitter.moveTo(-30);
    EXPECT_EQ(rig.first->getRect(), Rect(0, 0, 290, 100));
    EXPECT_EQ(rig.second->getRect(), Rect(294, 0, 404, 100));
    EXPECT_EQ(rig.splitter.getRect(), Rect(290, 0, 294, 100));
    EXPECT_EQ(rig.left.getSize().x, 290);
    ASSERT_EQ(rig.log.ratios.size(), 1u);
    EXPECT_FLOAT_EQ(rig.log.ratios[0], 290.0f / 400.0f);
}

TEST_F(SplitterControlTest, ANarrowerOwnerNarrowsTheRightPanelToItsMarginWithoutMovingIt)
{
    Rig rig(50, 20);
    rig.owner.resize(Point(380, 100));
    rig.splitter.moveTo(0);
    EXPECT_EQ(rig.first->getRect(), Rect(0, 0, 300, 100));
    EXPECT_EQ(rig.second->getRect(), Rect(304, 0, 364, 100));
    EXPECT_EQ(rig.splitter.getRect(), Rect(300, 0, 304, 100));
    // A move of nothing still tells the observers.
    EXPECT_EQ(rig.log.ratios.size(), 1u);
}

TEST_F(SplitterControlTest, ARatioMovesTheBoundaryBeforeTheLimitsApply)
{
    struct Case
    {
        int leastLeft;
        float ratio;
        int leftWidth;
    };
    // 0.25 of 400 asks for a move of 100 - 300 = -200; a least width of 150 keeps 150.
    for (const Case& c : {Case{50, 0.25f, 100}, Case{150, 0.25f, 150}, Case{50, 0.5f, 200}})
    {
        Rig rig(c.leastLeft, 20);
        rig.splitter.setSplitRatio(c.ratio);
        EXPECT_EQ(rig.first->getRect().width(), c.leftWidth) << c.leastLeft << " " << c.ratio;
        EXPECT_EQ(rig.first->getRect().width() + rig.second->getRect().width(), 400);
        EXPECT_EQ(rig.second->getRect().right(), 404);
    }
}
