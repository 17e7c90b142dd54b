// The scrollable control on a form of a headless window: mouse events reach the subclass in content
// coordinates unless the bars take them, each rectangle of an update region is drawn in content
// coordinates under its own clip, and the light grey bars sit flush over the content.
#include "Base/GUI/Controls/ScrollableControl.h"
#include "tests/kgl/FormContainerSupport.h"

#include "gp/src/Region.h"
#include "uia/src/events/EventData.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr uint32_t kContent = 0xffaa2020;

class Content : public Base::GUI::Controls::ScrollableControl
{
public:
    struct Press
    {
        Point content;
        Point event;
    };
    struct Drawn
    {
        Rect content;
        Rect clip;
    };

    bool onMouseEvent(const Point& contentPoint, unsigned eventId, QV::UIA::EventData* data) override
    {
        if (eventId != QV::UIA::kEventMouseButton)
            return false;
        const auto* mouse = static_cast<const QV::UIA::MouseEventData*>(data);
        m_presses.push_back({contentPoint, Point(mouse->m_iX, mouse->m_iY)});
        return true;
    }
    void onDrawVisibleArea(QV::UIA::Picture& picture, const Rect& contentRect) override
    {
        m_drawn.push_back({contentRect, picture.getClipRect()});
        picture.fillArea(contentRect.left(), contentRect.top(), contentRect.width(), contentRect.height(), kContent);
    }
    void getTotalSize(int& width, int& height) const override
    {
        width = 100;
        height = 400;
    }
    void recalcLayout() override
    {
        ScrollableControl::recalcLayout();
        ++m_layouts;
    }

    std::vector<Press> m_presses;
    std::vector<Drawn> m_drawn;
    int m_layouts = 0;
};

class ScrollableControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        m_form = std::make_unique<kgltest::LogForm>("f", &m_log, Point(200, 200));
        m_form->init();
        m_window.getFormManager()->addForm(m_form.get(), true);
        m_control = new Content();
        m_control->setID(5);
        m_control->setPosition(Rect(20, 30, 120, 130));
        m_form->addControl(m_control);
    }
    void TearDown() override
    {
        m_window.getFormManager()->removeForm(m_form.get());
        m_form.reset();
        QV::GP::Region::deInit();
    }
    bool press(int x, int y)
    {
        auto e = kgltest::buttonAt(x, y, QV::UIA::kMousePress);
        const bool taken = m_window.getFormManager()->sendEvent(QV::UIA::kEventMouseButton, &e);
        auto up = kgltest::buttonAt(x, y, QV::UIA::kMouseRelease);
        m_window.getFormManager()->sendEvent(QV::UIA::kEventMouseButton, &up);
        return taken;
    }

    std::vector<std::string> m_log;
    kgltest::HeadlessWindow m_window;
    std::unique_ptr<kgltest::LogForm> m_form;
    Content* m_control = nullptr;
};

} // namespace

TEST_F(ScrollableControlTest, MouseEventsReachTheContentUnlessTheBarsOrTheTimerTakeThem)
{
    ASSERT_TRUE(m_control->isVertScrollbarShown());
    m_control->setOrigin(Point(0, -40), false);
    press(20 + 10, 30 + 5);
    ASSERT_EQ(m_control->m_presses.size(), 2u); // the press and its release
    EXPECT_EQ(m_control->m_presses[0].content, Point(10, 45));
    EXPECT_EQ(m_control->m_presses[0].event, Point(30, 35));

    // The bar's track below its handle pages down; the content never hears of it.
    m_control->m_presses.clear();
    const Rect track = m_control->getPartRect(QV::KGL::DETAIL::ScrollablePane::ePartVertScrollbarBG);
    EXPECT_EQ(track.right(), 120);
    press(track.left() + 2, track.bottom() - 2);
    EXPECT_TRUE(m_control->m_presses.empty());
    EXPECT_LT(m_control->getOrigin().y, -40);

    QV::UIA::TimerEventData tick(nullptr, 20);
    EXPECT_TRUE(m_control->onEvent(2, &tick));
    EXPECT_TRUE(m_control->m_presses.empty());
}

TEST_F(ScrollableControlTest, EachRectangleOfTheRegionIsDrawnInContentCoordinatesUnderTheGreyBars)
{
    m_control->setOrigin(Point(0, -40), false);
    QV::UIA::Picture picture;
    picture.setSize(200, 200, true);
    picture.clear(0xff000000);
    QV::GP::Region region;
    QV::GP::Region::add(region, QV::GP::Region(Rect(20, 30, 60, 50)), QV::GP::Region(Rect(80, 100, 120, 130)));
    ASSERT_EQ(region.getItemCount(), 2);
    m_control->onDraw(picture, region);

    // Content = form - (20, 30) - (0, -40): each rectangle once, clipped to itself.
    ASSERT_EQ(m_control->m_drawn.size(), 2u);
    EXPECT_EQ(m_control->m_drawn[0].content, Rect(0, 40, 40, 60));
    EXPECT_EQ(m_control->m_drawn[0].clip, Rect(0, 40, 40, 60));
    EXPECT_EQ(m_control->m_drawn[1].content, Rect(60, 110, 100, 140));
    EXPECT_EQ(m_control->m_drawn[1].clip, Rect(60, 110, 100, 140));
    EXPECT_FALSE(picture.isClipping());
    EXPECT_EQ(picture.getOrigin(), Point(0, 0));

    EXPECT_EQ(picture.getPixel(25, 35), kContent);
    EXPECT_EQ(picture.getPixel(70, 35), 0xff000000u); // between the two rectangles
    // The vertical bar covers the content flush with the control's right edge: its track is light
    // grey where the handle is not, and nothing lies beyond the control.
    const QV::GP::Rect handle = m_control->getVertHandleRect();
    const int trackY = handle.bottom() + 2 < 130 ? 128 : 102;
    EXPECT_EQ(picture.getPixel(119, trackY), 0xffc8c8c8u);
    EXPECT_EQ(picture.getPixel(108, trackY), 0xffc8c8c8u);
    EXPECT_EQ(picture.getPixel(107, 110), kContent);
    EXPECT_EQ(picture.getPixel(120, trackY), 0xff000000u);

    m_control->m_drawn.clear();
    QV::GP::Region none;
    m_control->onDraw(picture, none);
    EXPECT_TRUE(m_control->m_drawn.empty());
}

TEST_F(ScrollableControlTest, TheSamePositionTwiceLaysOutOnce)
{
    const int before = m_control->m_layouts;
    m_control->setPosition(Rect(20, 30, 140, 130));
    m_control->setPosition(Rect(20, 30, 140, 130));
    EXPECT_EQ(m_control->m_layouts, before + 1);
    EXPECT_EQ(m_control->getPartRect(QV::KGL::DETAIL::ScrollablePane::ePartVertScrollbarBG).right(), 140);
}
