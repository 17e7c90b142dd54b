// The scroll-bar mix-in over a rectangle with a scripted client: layout of bars, buttons and
// corner, the clamped origin, handle sizes, drawing, records of every write version, and the
// interaction (repeat by timer ticks, handle drags with Shift, wheel modes, zoom buttons).
#include "KglTestSupport.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using SpPaneBase = QV::KGL::DETAIL::ScrollablePane;

namespace
{

// Stands in for a host window: the pane asks it for capture, timer, content size and repaints, and
// it records each request in a public field for the tests to check. Tests script the content
// through m_total and read the outcome from the fields or the pane's getters. Writing m_total
// alone notifies nobody, so a recalcLayout or a setter call has to follow before the layout is
// checked.
class SpClient : public SpPaneBase
{
public:
    explicit SpClient(const Rect& rect) : SpPaneBase(rect) {}
    ~SpClient() = default;
    void setMouseCapture() override { m_bCapture = true; }
    bool hasMouseCapture() const override { return m_bCapture; }
    bool releaseMouseCapture() override
    {
        m_bCapture = false;
        return true;
    }
    // Keeps the period only, so a test can tell a running timer (1 for paging) from a deleted one
    // (-1). No real timer runs; ticks come from the fixture's tick().
    void setTimer(unsigned, unsigned period) override { m_iTimer = int(period); }
    void deleteTimer(unsigned) override { m_iTimer = -1; }
    void getTotalSize(int& w, int& h) const override
    {
        w = m_total.x;
        h = m_total.y;
    }
    void invalidateScrollablePane() override { ++m_iRepaints; }
    // Hands the id straight to the item with a null pointer and reports success, so no resource
    // lookup happens here.
    bool setPanelItemPictureID(QV::KGL::DETAIL::PanelItem& item, unsigned id) override
    {
        item.setPictureID(id, nullptr, false);
        return true;
    }
    // Counts the call and returns false; the zoom test relies on the count alone.
    bool zoomInVert() override
    {
        ++m_iZoomIns;
        return false;
    }

    Point m_total{80, 500};
    bool m_bCapture = false;
    int m_iTimer = -1;
    int m_iRepaints = 0;
    int m_iZoomIns = 0;
};

// Feeds events straight into the pane, with no form or window between, so the return values are
// the pane's own answer to whether it took the event.
class ScrollablePaneTest : public KglTest
{
protected:
    void TearDown() override
    {
        // The write version is set through a static call and one test changes it, so it is put
        // back here, even after a failed assertion, to keep later tests from inheriting it.
        QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
        KglTest::TearDown();
    }
    // Action 1 is a press, 2 a release and 3 a double-click press; button 2 is the secondary one.
    // The defaults make a plain primary press.
    bool press(int x, int y, uint32_t action = 1, uint32_t button = 1, uint32_t modifiers = 0)
    {
        QV::UIA::MouseButtonEventData e;
        e.m_iX = x;
        e.m_iY = y;
        e.m_uAction = action;
        e.m_uButton = button;
        e.m_uModifiers = modifiers;
        return m_pane.handleScrollablePaneEvent(1000, &e);
    }
    bool move(int x, int y, uint32_t modifiers = 0)
    {
        QV::UIA::MouseMoveEventData e;
        e.m_iX = x;
        e.m_iY = y;
        e.m_uModifiers = modifiers;
        return m_pane.handleScrollablePaneEvent(1001, &e);
    }
    bool wheel(int delta, uint32_t modifiers = 0)
    {
        QV::UIA::MouseWheelEventData e;
        e.m_iDelta = delta;
        e.m_uModifiers = modifiers;
        return m_pane.handleScrollablePaneEvent(1002, &e);
    }
    // Event 2 is the timer event; the pane is given null data for it, so its handler must not need
    // any.
    void tick() { m_pane.handleScrollablePaneEvent(2, nullptr); }

    // Declared before m_pane because members are initialised in declaration order and the pane's
    // constructor takes this rectangle.
    Rect m_rect{0, 0, 100, 100};
    SpClient m_pane{m_rect};
};

} // namespace

TEST_F(ScrollablePaneTest, LayoutDecidesBarsInTurnAndClampsTheOriginFromBelow)
{
    struct Case
    {
        Point total;
        bool vert;
        bool horz;
        Rect work;
    };
    // Each bar shown takes 12 pixels from the work area, which can force the other bar. For 90x400
    // the height needs a vertical bar, leaving a width of 88, and 90 no longer fits. For 150x95
    // the horizontal bar leaves a height of 88, too little for 95, while 80 in the last case still
    // fits.
    for (const Case& c : {Case{{50, 50}, false, false, {0, 0, 100, 100}},
                          Case{{101, 400}, true, true, {0, 0, 88, 88}},
                          Case{{90, 400}, true, true, {0, 0, 88, 88}}, // narrowed by the vertical bar
                          Case{{150, 95}, true, true, {0, 0, 88, 88}}, // vertical only after the horizontal
                          Case{{150, 80}, false, true, {0, 0, 100, 88}}})
    {
        m_pane.m_total = c.total;
        m_pane.recalcLayout();
        EXPECT_EQ(m_pane.isVertScrollbarShown(), c.vert) << c.total.x << "x" << c.total.y;
        EXPECT_EQ(m_pane.isHorzScrollbarShown(), c.horz) << c.total.x << "x" << c.total.y;
        EXPECT_EQ(m_pane.getWorkArea(), c.work) << c.total.x << "x" << c.total.y;
    }
    // A previous negative origin comes back to 0 when the content shrinks.
    m_pane.m_total = Point(80, 500);
    m_pane.recalcLayout();
    // With false the origin is clamped: the content fits across, so x becomes 0, and y stops at
    // 100 - 500 = -400. With true, below, the same point is stored as it is.
    m_pane.setOrigin(Point(50, -900), false);
    EXPECT_EQ(m_pane.getOrigin(), Point(0, -400));
    m_pane.setOrigin(Point(50, -900), true);
    EXPECT_EQ(m_pane.getOrigin(), Point(50, -900));
    m_pane.m_total = Point(50, 50);
    m_pane.recalcLayout();
    EXPECT_EQ(m_pane.getOrigin(), Point(50, 0)); // a positive origin stays

    // The vertical track with its default borders of 3.
    m_pane.m_total = Point(80, 500);
    m_pane.recalcLayout();
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertScrollbarBG), Rect(85, 3, 97, 97));
}

TEST_F(ScrollablePaneTest, CornerButtonsAndBorderSettersFollowTheirRules)
{
    m_pane.m_total = Point(400, 50); // horizontal bar only
    // The corner is forced on although only one bar shows, so the horizontal track ends at 97 - 12
    // - 3 = 82. Auto gives those 15 pixels back, as there is no second bar to meet.
    m_pane.setBottomRightVisibility(SpPaneBase::Always);
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartHorzScrollbarBG), Rect(3, 85, 82, 97)); // 12 + 3 short
    m_pane.setBottomRightVisibility(SpPaneBase::Auto);
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartHorzScrollbarBG), Rect(3, 85, 97, 97));

    // Zoom buttons sit at the end of each track whatever the navigation position.
    m_pane.m_total = Point(80, 500);
    m_pane.setNavButtonsPosition(SpPaneBase::Start);
    // Start was set just before, yet zoom buttons ignore it. From the end of the track at 97: a
    // 12-pixel button from 85, a gap of 3, the next button from 70 to 82, another gap, and the
    // track stops at 67.
    m_pane.setLayout(SpPaneBase::ZoomButtons);
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertZOSDBtn), Rect(85, 85, 97, 97));
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertZISUBtn), Rect(85, 70, 97, 82));
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertScrollbarBG), Rect(85, 3, 97, 67));
    // Scroll buttons do obey Start: 3 to 15, then 18 to 30, and the track begins at 33 after the
    // same gaps of 3.
    m_pane.setLayout(SpPaneBase::ScrollButtons);
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertZISUBtn), Rect(85, 3, 97, 15));
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertZOSDBtn), Rect(85, 18, 97, 30));
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertScrollbarBG), Rect(85, 33, 97, 97));
    m_pane.setNavButtonsPosition(SpPaneBase::Default); // the class default: one at each end
    EXPECT_EQ(m_pane.getPartRect(SpPaneBase::ePartVertScrollbarBG), Rect(85, 18, 97, 82));

    const int repaints = m_pane.m_iRepaints;
    // A negative scroll-bar border causes no repaint, which shows in the unchanged counter. A
    // negative work-area border is accepted and pushes each edge out by one pixel: 88 becomes 89
    // on the right and 100 becomes 101 at the bottom.
    m_pane.setSBBorderTop(-1);
    EXPECT_EQ(m_pane.m_iRepaints, repaints);
    m_pane.setWorkAreaBordersAll(-1);
    EXPECT_EQ(m_pane.getWorkArea(), Rect(-1, -1, 89, 101 - 0));
}

TEST_F(ScrollablePaneTest, HandlesFillAFittingTrackAndRespectTheirMinimum)
{
    m_pane.m_total = Point(80, 100);
    // Content of 100 is exactly as tall as the view, so the bar is forced on to have a handle to
    // measure.
    m_pane.setVertScrollbarVisibility(SpPaneBase::Always);
    // Inset track: 3..97 less 2 at each end; the whole of it.
    EXPECT_EQ(m_pane.getVertHandleRect(), Rect(87, 5, 95, 95));
    // In proportion the handle would be 90 * 100 / 1000000, far below one pixel, so the minimum of
    // 4 decides. Scrolled to the end, that enlarged handle must still finish at 95 and not run
    // past the track.
    m_pane.m_total = Point(80, 1000000);
    m_pane.recalcLayout();
    EXPECT_EQ(m_pane.getVertHandleRect().height(), 4);
    m_pane.setOrigin(Point(0, -1000000), false);
    EXPECT_EQ(m_pane.getVertHandleRect().bottom(), 95);
}

TEST_F(ScrollablePaneTest, DrawsTrackFrameHandleButtonsAndCorner)
{
    // Content larger than the view both ways shows both bars, and with them the corner that is
    // sampled below.
    m_pane.m_total = Point(400, 400);
    m_pane.setLayout(SpPaneBase::ZoomButtons);
    m_pane.setScrollbarBGDrawMode(QV::KGL::eDrawModeColor);
    m_pane.setScrollbarBGColor(0xFF202020);
    m_pane.recalcLayout();
    QV::UIA::Picture p;
    fill(p, 100, 100, 0xFF000000);
    QV::GP::Region all(m_rect);
    m_pane.drawScrollablePane(p, all);
    const Rect track = m_pane.getPartRect(SpPaneBase::ePartVertScrollbarBG);
    EXPECT_EQ(p.getPixel(track.left(), track.top()), 0xFF202020u); // frame corners left out
    EXPECT_EQ(p.getPixel(track.left(), track.top() + 1), 0xff516861u);
    const Rect handle = m_pane.getVertHandleRect();
    EXPECT_EQ(p.getPixel(handle.left() + 1, handle.top() + 1), 0xff516861u);
    const Rect plus = m_pane.getPartRect(SpPaneBase::ePartVertZISUBtn);
    EXPECT_EQ(p.getPixel(plus.left() + 6, plus.top() + 3), 0xff516861u); // the plus sign's stem
    const Rect minus = m_pane.getPartRect(SpPaneBase::ePartVertZOSDBtn);
    // The same spot that hit the stem of the plus sign is plain fill here, which tells the two
    // signs apart.
    EXPECT_EQ(p.getPixel(minus.left() + 6, minus.top() + 3), 0xFF202020u);
    const Rect corner = m_pane.getPartRect(SpPaneBase::ePartBottomRightArea);
    EXPECT_EQ(p.getPixel(corner.left() + 5, corner.top() + 5), 0xFFB0B0B0u);
    // Pressed, the button swaps fill and frame colours.
    press(plus.left() + 1, plus.top() + 1);
    m_pane.drawScrollablePane(p, all);
    EXPECT_EQ(p.getPixel(plus.left() + 1, plus.top() + 1), 0xff516861u);
    EXPECT_EQ(p.getPixel(plus.left() + 6, plus.top() + 3), 0xFF202020u);
}

TEST_F(ScrollablePaneTest, RecordRoundTripsAndOtherVersionsAreRefused)
{
    // Values that differ from one another and from the defaults are set first, so that a field
    // lost or swapped in the record shows up in the comparison.
    m_pane.setLayout(SpPaneBase::ScrollButtons);
    m_pane.setSBBordersAll(5);
    m_pane.setPaneBordersAll(2);
    m_pane.setSBHandleOffset(Point(1, 3));
    m_pane.setVertScrollbarFGColor(0xFF123456);
    m_pane.setBottomRightVisibility(SpPaneBase::Always);
    m_pane.setScrollbarWidth(14);
    WriteStream out;
    ASSERT_TRUE(m_pane.write(out.get()));
    const std::string bytes = out.bytes();
    // The parts add up to 4 + 180 + 16 + 48 + 16 = 264 bytes. A field added to the record changes
    // this sum and makes older records unreadable under the same version.
    EXPECT_EQ(bytes.size(), 4u + 9u * 20u + 4u * 4u + 12u * 4u + 4u * 4u);

    Rect other{0, 0, 50, 50};
    SpClient copy(other);
    ReadStream in(bytes);
    ASSERT_TRUE(copy.read(in.get()));
    // Writing the copy again compares the whole state byte by byte, including fields that have no
    // getter call here.
    WriteStream again;
    ASSERT_TRUE(copy.write(again.get()));
    EXPECT_EQ(again.bytes(), bytes);
    EXPECT_EQ(copy.getVertScrollbarFGColor(), 0xFF123456u);

    std::string v2 = bytes;
    // Only the leading version word is altered. The read must give up right after it, which is why
    // the stream position is 4.
    v2[0] = 2;
    ReadStream bad(v2);
    EXPECT_FALSE(copy.read(bad.get()));
    EXPECT_EQ(bad.get().getStorage()->getPos(), 4);

    // For these library versions the write must fail before it puts out anything, so that no
    // partial record is left in the stream.
    for (auto version : {0x3000000u, 0x3000004u, 0x3000005u})
    {
        QV::KGL::Lib::setWriteVersion(static_cast<QV::KGL::Lib::eWriteVersion>(version));
        WriteStream none;
        EXPECT_FALSE(m_pane.write(none.get()));
        EXPECT_TRUE(none.bytes().empty());
    }
    // This older library version is accepted and gives the same bytes as the newest one.
    QV::KGL::Lib::setWriteVersion(static_cast<QV::KGL::Lib::eWriteVersion>(0x3000001));
    WriteStream whole;
    EXPECT_TRUE(m_pane.write(whole.get()));
    EXPECT_EQ(whole.bytes(), bytes);
}

TEST_F(ScrollablePaneTest, TrackPressPagesAfterTenTicksThenEveryTickUntilTheHandleArrives)
{
    m_pane.m_total = Point(80, 1000);
    m_pane.recalcLayout();
    const Rect handle = m_pane.getVertHandleRect();
    // The handle is about 90 * 100 / 1000 = 9 pixels long at the top of the track, so y 80 lies
    // well below it. The press itself pages by the view height of 100, then starts the timer.
    EXPECT_TRUE(press(90, 80));
    EXPECT_EQ(m_pane.getWorkMode(), 10);
    EXPECT_TRUE(m_pane.m_bCapture);
    EXPECT_EQ(m_pane.m_iTimer, 1);
    EXPECT_EQ(m_pane.getOrigin().y, -100);
    // Nine ticks must change nothing; the tenth brings the second page, and from then on each tick
    // pages.
    for (int i = 0; i < 9; ++i)
        tick();
    EXPECT_EQ(m_pane.getOrigin().y, -100);
    tick();
    EXPECT_EQ(m_pane.getOrigin().y, -200);
    // Each page of 100 moves the handle by about 9 pixels. Near -700 its bottom is at about 77 and
    // near -800 at about 86, so paging stops there. Without that stop, 20 ticks would run on to
    // the clamp at -900.
    for (int i = 0; i < 20; ++i)
        tick();
    // Stopped where the handle's bottom passed the pressed point.
    EXPECT_GE(m_pane.getVertHandleRect().bottom(), 80);
    EXPECT_LT(m_pane.getVertHandleRect().top(), 80);
    EXPECT_GT(m_pane.getOrigin().y, -900);
    // Reaching the pointer ends the paging but not the mode: capture and timer are given up only
    // by the release that follows.
    EXPECT_EQ(m_pane.getWorkMode(), 10); // held until release
    EXPECT_TRUE(press(90, 80, 2));
    EXPECT_EQ(m_pane.m_iTimer, -1);
    EXPECT_FALSE(m_pane.m_bCapture);
    EXPECT_FALSE(press(90, 80, 2)); // idle: not taken
    (void)handle;
}

TEST_F(ScrollablePaneTest, SmallHandlesGrabInSixteenPixelsAndShiftDragsFinely)
{
    m_pane.m_total = Point(80, 400); // four times the view: a 22-pixel handle
    m_pane.recalcLayout();
    const Rect handle = m_pane.getVertHandleRect();
    EXPECT_TRUE(press(90, handle.top() + 1));
    EXPECT_EQ(m_pane.getWorkMode(), 2);
    EXPECT_TRUE(move(90, handle.top() + 11));
    // A handle pixel is worth content / view = 400 / 100 = 4 content pixels, so 10 pixels scroll
    // by 40.
    EXPECT_EQ(m_pane.getOrigin().y, -40);
    // Changing the Shift state moves nothing; it only makes this point the new start. The next 10
    // pixels count a tenth, 4 instead of 40, and give -44.
    EXPECT_TRUE(move(90, handle.top() + 11, QV::UIA::kModShift)); // re-anchored
    EXPECT_TRUE(move(90, handle.top() + 21, QV::UIA::kModShift));
    EXPECT_EQ(m_pane.getOrigin().y, -44);
    press(90, 0, 2);

    // A 6-pixel handle is grabbed 5 pixels away; a secondary press is never taken.
    m_pane.m_total = Point(80, 2000);
    m_pane.recalcLayout();
    const Rect small = m_pane.getVertHandleRect();
    ASSERT_LT(small.height(), 16);
    // The refused press comes first and must leave no mode behind, since the next line presses the
    // same point.
    EXPECT_FALSE(press(90, small.bottom() + 4, 1, 2));
    EXPECT_TRUE(press(90, small.bottom() + 4, 3)); // a double-click press acts like a press
    // Mode 2 is the handle drag. The point lies beyond the drawn handle, where a track press would
    // have given mode 10.
    EXPECT_EQ(m_pane.getWorkMode(), 2);
    // Capture loss ends it like a release.
    EXPECT_TRUE(m_pane.handleScrollablePaneEvent(100001, nullptr));
    EXPECT_EQ(m_pane.getWorkMode(), 0);
}

TEST_F(ScrollablePaneTest, WheelModesCommandPagesAndZoomButtonsActOnRelease)
{
    m_pane.m_total = Point(1000, 1000);
    m_pane.recalcLayout();
    m_pane.setOrigin(Point(-500, -500), false);
    // One wheel step is 10 pixels; Shift turns it sideways. With Command a step is a page of the
    // work area, 88 high here because both bars show.
    EXPECT_TRUE(wheel(-1));
    EXPECT_EQ(m_pane.getOrigin(), Point(-500, -510));
    EXPECT_TRUE(wheel(-1, QV::UIA::kModShift));
    EXPECT_EQ(m_pane.getOrigin(), Point(-510, -510));
    EXPECT_TRUE(wheel(1, QV::UIA::kModCommand));
    EXPECT_EQ(m_pane.getOrigin(), Point(-510, -510 + 88));
    // Mode 2 scrolls across without Shift: 2 steps of 10 take x from -510 to -490. The unknown
    // mode 7 still takes the event but moves nothing.
    m_pane.setWheelMode(2);
    EXPECT_TRUE(wheel(2));
    EXPECT_EQ(m_pane.getOrigin(), Point(-490, -422));
    m_pane.setWheelMode(7);
    EXPECT_TRUE(wheel(2));
    EXPECT_EQ(m_pane.getOrigin(), Point(-490, -422));

    m_pane.setLayout(SpPaneBase::ZoomButtons);
    const Rect plus = m_pane.getPartRect(SpPaneBase::ePartVertZISUBtn);
    EXPECT_TRUE(press(plus.left() + 2, plus.top() + 2));
    EXPECT_EQ(m_pane.getWorkMode(), 13);
    // The press only arms the button, so nothing is zoomed yet. The release fires it once, even at
    // a point outside the button.
    EXPECT_EQ(m_pane.m_iZoomIns, 0);
    EXPECT_TRUE(press(0, 0, 2)); // released anywhere
    EXPECT_EQ(m_pane.m_iZoomIns, 1);
    // The corner takes a press and does nothing.
    const Rect corner = m_pane.getPartRect(SpPaneBase::ePartBottomRightArea);
    EXPECT_TRUE(press(corner.left() + 1, corner.top() + 1));
    EXPECT_EQ(m_pane.getWorkMode(), 0);
    // A press in the work area is left for the client, unlike the one on the corner.
    EXPECT_FALSE(press(10, 10));
}
