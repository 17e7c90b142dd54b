// The control with its own outline scroll bars in a form of a headless window: which bars show,
// the clamped offset, handle drawing and dragging, paging by timer ticks and the wheel.
#include "FormContainerSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Lists/ScrollablePaneControl_KGL.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

class SpcPane : public QV::KGL::ScrollablePaneControl
{
public:
    void getTotalSize(int& w, int& h) override
    {
        w = m_total.x;
        h = m_total.y;
    }
    int getLineHeight() const override { return m_iLine; }
    Point m_total{150, 300};
    int m_iLine = 1;
};

class ScrollablePaneControlTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pForm = std::make_unique<LogForm>("f", &m_log, Point(300, 200));
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
        m_pPane = new SpcPane();
        m_pPane->setID(3);
        m_pPane->setPosition(Rect(10, 20, 210, 120)); // 200 x 100
        m_pForm->addControl(m_pPane);
    }
    void TearDown() override
    {
        m_pWindow.reset();
        m_pForm.reset();
        KglTest::TearDown();
    }
    QV::UIA::Picture& draw()
    {
        m_target.setSize(300, 200, true);
        m_target.clear(0xFF000000);
        m_pPane->onDraw(m_target);
        return m_target;
    }
    bool send(uint32_t id, int x, int y, uint32_t action = 1, uint32_t modifiers = 0)
    {
        auto& manager = *m_pWindow->getFormManager();
        if (id == 1001)
        {
            auto move = moveAt(x, y, modifiers);
            return manager.sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, 1, modifiers);
        return manager.sendEvent(id, &press);
    }
    bool wheel(int x, int y, int delta, uint32_t modifiers = 0)
    {
        QV::UIA::MouseWheelEventData w;
        w.m_iX = x;
        w.m_iY = y;
        w.m_iDelta = delta;
        w.m_uModifiers = modifiers;
        return m_pWindow->getFormManager()->sendEvent(1002, &w);
    }
    void tick()
    {
        QV::UIA::TimerEventData t(nullptr, 16);
        m_pForm->sendEvent(2, &t);
    }

    std::vector<std::string> m_log;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
    SpcPane* m_pPane = nullptr;
    QV::UIA::Picture m_target;
};

} // namespace

TEST_F(ScrollablePaneControlTest, BarsShowByContentSizeAndTheOffsetStaysClamped)
{
    struct Case
    {
        Point total;
        bool vert;
        bool horz;
        int drawW;
        int drawH;
    };
    for (const Case& c : {Case{{150, 300}, true, false, 179, 94}, Case{{185, 90}, false, false, 194, 94},
                          Case{{190, 93}, false, false, 194, 94}, Case{{190, 100}, true, true, 179, 79},
                          Case{{300, 50}, false, true, 194, 79}, Case{{300, 85}, true, true, 179, 79}})
    {
        m_pPane->m_total = c.total;
        m_pPane->calcDrawArea();
        EXPECT_EQ(m_pPane->isVertBarShown(), c.vert) << c.total.x << "x" << c.total.y;
        EXPECT_EQ(m_pPane->isHorzBarShown(), c.horz) << c.total.x << "x" << c.total.y;
        EXPECT_EQ(m_pPane->getDrawArea().left(), 13);
        EXPECT_EQ(m_pPane->getDrawArea().top(), 23);
        EXPECT_EQ(m_pPane->getDrawArea().width(), c.drawW) << c.total.x << "x" << c.total.y;
        EXPECT_EQ(m_pPane->getDrawArea().height(), c.drawH) << c.total.x << "x" << c.total.y;
    }
    m_pPane->m_total = Point(150, 300);
    m_pPane->calcDrawArea();
    m_pPane->setScrollOffset(Point(-50, -1000));
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(0, 94 - 300)); // content fits across: 0
    m_pPane->setScrollOffset(Point(10, 10));
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(0, 0));
    // The content shrinking re-clamps the offset.
    m_pPane->setScrollOffset(Point(0, -200));
    m_pPane->m_total = Point(150, 150);
    m_pPane->calcDrawArea();
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(0, 94 - 150));
}

TEST_F(ScrollablePaneControlTest, DrawsOutlinedBarsAndAHandleNeverShorterThanFour)
{
    QV::UIA::Picture& p = draw();
    const uint32_t fg = m_pPane->getForegroundColor();
    const Rect bar = m_pPane->getVertBarRect();
    EXPECT_EQ(bar, Rect(195, 23, 207, 117));
    EXPECT_EQ(p.getPixel(bar.left(), bar.top()), 0xFF000000u); // corners left out
    EXPECT_EQ(p.getPixel(bar.left(), bar.top() + 1), fg);
    EXPECT_EQ(p.getPixel(bar.left() + 1, bar.top()), fg);
    // Track 90 long, scale 94/300: a 28-pixel handle at the top.
    EXPECT_EQ(m_pPane->getVertHandleRect(), Rect(197, 25, 205, 53));
    EXPECT_EQ(p.getPixel(200, 30), fg);
    EXPECT_EQ(p.getPixel(200, 60), 0xFF000000u);
    // Scrolled to the end, the handle ends at the track's end.
    m_pPane->setScrollOffset(Point(0, -1000));
    draw();
    EXPECT_EQ(m_pPane->getVertHandleRect().bottom(), 115);
    m_pPane->m_total = Point(150, 100000);
    m_pPane->setScrollOffset(Point(0, 0));
    draw();
    EXPECT_EQ(m_pPane->getVertHandleRect().height(), 4);
    // Too small a draw area draws nothing.
    m_pPane->setPosition(Rect(10, 20, 20, 30));
    QV::UIA::Picture& tiny = draw();
    EXPECT_EQ(tiny.getPixel(15, 25), 0xFF000000u);
}

TEST_F(ScrollablePaneControlTest, HandleDragFollowsThePointerAndShiftDragsFinely)
{
    m_pPane->m_total = Point(150, 940); // visible fraction 0.1
    draw();
    const Rect handle = m_pPane->getVertHandleRect();
    EXPECT_FALSE(send(1000, 100, 50)); // the draw area is not the pane's to take
    EXPECT_TRUE(send(1000, 200, handle.top() + 2));
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), m_pPane);
    EXPECT_TRUE(send(1001, 200, handle.top() + 12));
    EXPECT_EQ(m_pPane->getScrollOffset().y, -100);
    // Shift re-anchors and moves at a tenth of the speed.
    send(1001, 200, handle.top() + 12, 0, QV::UIA::kModShift);
    send(1001, 200, handle.top() + 22, 0, QV::UIA::kModShift);
    EXPECT_EQ(m_pPane->getScrollOffset().y, -110);
    send(1001, 200, handle.top() + 5000, 0, QV::UIA::kModShift);
    EXPECT_EQ(m_pPane->getScrollOffset().y, -(940 - 94)); // clamped
    EXPECT_TRUE(send(1000, 200, 200, 2));
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
    EXPECT_FALSE(m_pPane->isDragging());
}

TEST_F(ScrollablePaneControlTest, BarPressPagesAtOnceThenEveryFifthTimerTickUntilTheHandleArrives)
{
    m_pPane->m_total = Point(150, 1000);
    draw();
    EXPECT_TRUE(send(1000, 200, 110)); // below the handle
    EXPECT_TRUE(m_pPane->isPaging());
    EXPECT_EQ(m_pPane->getScrollOffset().y, -79); // trunc(94 * 0.85)
    // The form's timer fires every sixth frame tick and the pane pages every fifth timer event.
    int pages = 1;
    for (int i = 0; i < 30 * 20; ++i)
    {
        const int before = m_pPane->getScrollOffset().y;
        tick();
        draw();
        if (m_pPane->getScrollOffset().y != before)
        {
            ++pages;
            EXPECT_EQ(i % 30, 29) << i;
        }
    }
    // Stopped once the handle's bottom passed the pressed point, short of the end.
    EXPECT_LE(m_pPane->getVertHandleRect().bottom(), 115);
    EXPECT_GE(m_pPane->getVertHandleRect().bottom() + 0, 110);
    EXPECT_GT(m_pPane->getScrollOffset().y, -(1000 - 94));
    EXPECT_GT(pages, 2);
    send(1000, 200, 110, 2);
    EXPECT_FALSE(m_pPane->isPaging());
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);

    // The horizontal bar pages by 85 % of the draw width, towards the start when pressed left.
    m_pPane->m_total = Point(1000, 50);
    m_pPane->setScrollOffset(Point(-500, 0));
    draw();
    ASSERT_TRUE(m_pPane->isHorzBarShown());
    const Rect hb = m_pPane->getHorzBarRect();
    EXPECT_TRUE(send(1000, hb.left() + 3, hb.top() + 5));
    EXPECT_EQ(m_pPane->getScrollOffset().x, -500 + 164); // trunc(194 * 0.85)
    send(1000, hb.left() + 3, hb.top() + 5, 2);
}

TEST_F(ScrollablePaneControlTest, WheelScrollsByLineHeightAndShiftScrollsAcross)
{
    m_pPane->m_total = Point(1000, 1000);
    m_pPane->m_iLine = 17;
    m_pPane->calcDrawArea();
    m_pPane->setScrollOffset(Point(-100, -100));
    EXPECT_TRUE(wheel(50, 50, 1));
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(-100, -83)); // one line up
    EXPECT_TRUE(wheel(50, 50, -2));
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(-100, -117));
    EXPECT_TRUE(wheel(50, 50, 1, QV::UIA::kModShift));
    EXPECT_EQ(m_pPane->getScrollOffset(), Point(-117, -117)); // one line height to the left
    EXPECT_TRUE(wheel(50, 50, 100));
    EXPECT_EQ(m_pPane->getScrollOffset().y, 0);
}
