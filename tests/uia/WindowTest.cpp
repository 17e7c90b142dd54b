/*
 * Follows top-level windows from their creation data to their deletion: defaults, size and
 * position, painting, saved state, levels and closing. The first three tests use plain objects
 * without a platform window; the others create one through the fixture, and those that wait for
 * paints or input call pump to have them delivered. A paint draws into the port, a picture that
 * belongs to the window's native implementation and follows its size. Closing the main window is
 * tied to the application, which can refuse and otherwise has its quit flag set.
 */
#include "WindowTestSupport.h"

#include "uia/src/draw/DeviceContext.h"
#include "uia/src/Menu.h"
#include "uia/src/Window.h"
#include "uia/src/WindowImplBaseNative.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using namespace QV::UIA;
using QV::GP::Point;
using QV::GP::Rect;
using windowtest::Recording;
using windowtest::WindowFixture;

TEST(WindowCreateData, FreshDataParentTitleAndSavedState)
{
    WindowBase::CreateData data;
    EXPECT_EQ(data.getFlags(), 0x20u);
    EXPECT_EQ(data.getStyle(), 0u);
    EXPECT_EQ(data.getRect(), Rect(0, 0, 0, 0));
    EXPECT_STREQ(data.getTitle(), "");
    EXPECT_EQ(data.getTitleCapacity(), 16u);

    data.setParent(nullptr);
    // Setting a parent adds 0x40 to the initial 0x20 even when the parent is null, so "no parent"
    // counts as a choice that was made.
    EXPECT_EQ(data.getFlags(), 0x60u);

    data.setTitle("a title longer than fifteen");
    EXPECT_STREQ(data.getTitle(), "a title longer than fifteen");
    // The buffer starts with room for 15 characters and the terminator. This title has 27 and
    // needs at least 28 places; the short title after it keeps the grown buffer.
    size_t grown = data.getTitleCapacity();
    EXPECT_GE(grown, std::strlen("a title longer than fifteen") + 1);
    data.setTitle("short");
    EXPECT_STREQ(data.getTitle(), "short");
    EXPECT_EQ(data.getTitleCapacity(), grown);
    // Setting a title also sets flag 0x10.
    EXPECT_TRUE(data.getFlags() & 0x10);
}

TEST(WindowCreateData, FromWindowStateTakesOnlyValidParts)
{
    WindowBase::CreateData sizeOnly;
    sizeOnly.setRect(Rect(5, 6, 15, 26));
    sizeOnly.setFlags(0x20 | 0x08);
    WindowState state;
    // An x of -10000 marks the position as not valid, so the y of 40 is ignored as well. The size
    // is valid and is laid from the old corner: 5 + 300 = 305 and 6 + 200 = 206.
    state.m_iX = -10000;
    state.m_iY = 40;
    state.m_iWidth = 300;
    state.m_iHeight = 200;
    sizeOnly.setFromWindowState(state);
    EXPECT_EQ(sizeOnly.getRect(), Rect(5, 6, 305, 206));
    EXPECT_EQ(sizeOnly.getFlags(), 0x20u | 0x08 | 0x01 | 0x04);

    WindowBase::CreateData positionOnly;
    positionOnly.setRect(Rect(5, 6, 15, 26));
    positionOnly.setFlags(0x20 | 0x08);
    // The same state with the validity swapped. -9999 is already a real position, while a width of
    // 0 rules out the size although the height is still 200. The old size of 10 by 20 moves along:
    // -9999 + 10 = -9989 and 40 + 20 = 60.
    state.m_iX = -9999;
    state.m_iWidth = 0;
    state.m_iLevel = WindowState::eLevelAlwaysOnTop;
    positionOnly.setFromWindowState(state);
    EXPECT_EQ(positionOnly.getRect(), Rect(-9999, 40, -9989, 60));
    // Taking the position sets 0x02 and clears 0x08, whereas taking the size alone left 0x08
    // standing.
    EXPECT_EQ(positionOnly.getFlags(), 0x20u | 0x02);
    EXPECT_EQ(positionOnly.getStyle(), 0x100u);
}

TEST(Window, WithoutPlatformWindowEveryOperationIsNeutral)
{
    StandaloneWindow window;
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(window.getPosition(true), Point(-1, -1));
    EXPECT_EQ(window.getSize(false), Point(0, 0));
    // Filled with other values first, to show that getRect writes zeros and does not just leave
    // the rectangle alone. The state below is preset for the same reason.
    Rect rect(1, 2, 3, 4);
    window.getRect(rect, true);
    EXPECT_EQ(rect, Rect(0, 0, 0, 0));
    EXPECT_FALSE(window.getUpdateRect(rect));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.releaseMouseCapture());
    EXPECT_EQ(window.getDC(), nullptr);
    window.releaseDC(nullptr);
    WindowState state;
    state.m_iShowState = 1;
    state.m_iLevel = 3;
    window.getState(state);
    EXPECT_EQ(state.m_iShowState, 0);
    EXPECT_EQ(state.m_iX, -10000);
    EXPECT_EQ(state.m_iLevel, 0);
    // Neither call has a result to check; without a platform window they must simply return.
    window.show(true);
    window.destroy();
}

TEST_F(WindowFixture, CreatedWithDefaultsThenDestroyedAndCreatedAgain)
{
    Recording<StandaloneWindow> window;
    WindowBase::CreateData data;
    data.setTitle("Deck");
    ASSERT_TRUE(window.create(data));
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(window.count(kEventWindowCreated), 1);
    // The first standalone window becomes the application's main window without being registered
    // by hand.
    EXPECT_EQ(app().getMainWindow(), &window);
    EXPECT_TRUE(HMenu::getUseAppMenuBar());
    // The headless driver has no frame: content and frame agree.
    EXPECT_EQ(window.getPosition(true), Point(100, 100));
    EXPECT_EQ(window.getSize(true), Point(300, 200));
    EXPECT_STREQ(native(window).getTitle(), "Deck");
    // A window that already has its platform window refuses a second create; it has to be
    // destroyed first, as happens next.
    EXPECT_FALSE(window.create(data));

    window.destroy();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(window.count(kEventWindowClosed), 1);
    EXPECT_EQ(window.getSize(true), Point(0, 0));

    data.setRect(Rect(20, 30, 660, 510));
    // With these flags the rectangle is used as given in place of the defaults: 660 - 20 = 640
    // wide and 510 - 30 = 480 high. The existing flags are kept, as the title's flag is among
    // them.
    data.setFlags(data.getFlags() | 0x01 | 0x02 | 0x04 | 0x08);
    ASSERT_TRUE(window.create(data));
    EXPECT_EQ(window.getPosition(true), Point(20, 30));
    EXPECT_EQ(window.getSize(true), Point(640, 480));
}

TEST_F(WindowFixture, PaintsThroughItsPortAndShowsIt)
{
    Recording<StandaloneWindow> window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    // The implementation exists only once create has succeeded, so it is fetched after that.
    auto* impl = static_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    // What the toolkit does: draws the whole window into a picture and copies it in.
    Picture picture;
    // The size matches the default window of 300 by 200, so one copy covers the whole port.
    picture.setSize(300, 200, false);
    picture.clear(0xFF2050C0);
    int paints = 0;
    DeviceContext* used = nullptr;
    window.handler = [&](uint32_t id, EventData* data)
    {
        if (id != kEventWindowPaint)
            return false;
        ++paints;
        // Kept beyond the handler on purpose, to look at the context again once the paint is over.
        used = static_cast<WindowBase::PaintEventData*>(data)->getDeviceContext();
        EXPECT_NE(used, nullptr);
        EXPECT_EQ(used->getWindow(), impl);
        EXPECT_EQ(used->getOSHandle(), &impl->getPort());
        used->updateFromPicture(picture);
        return true;
    };
    window.show(true);
    EXPECT_TRUE(window.isVisible());
    pump();
    EXPECT_EQ(paints, 1);
    // Released after the paint: detached from the port and from the window.
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->getOSHandle(), nullptr);
    EXPECT_EQ(used->getWindow(), nullptr);
    EXPECT_EQ(impl->getPort().getPixel(299, 199), 0xFF2050C0u);
    EXPECT_EQ(impl->getPort().getWidth(), 300);
    EXPECT_EQ(impl->getPort().getHeight(), 200);

    // Several invalidations before the loop turns make one paint.
    window.invalidate();
    window.invalidateRect(Rect(0, 0, 10, 10));
    pump();
    EXPECT_EQ(paints, 2);
    // update() paints at once what is pending, and nothing when nothing is.
    window.invalidateRect(Rect(5, 5, 20, 20));
    window.update();
    EXPECT_EQ(paints, 3);
    window.update();
    pump();
    EXPECT_EQ(paints, 3);

    std::vector<uint32_t> shown(300 * 200);
    // Sends the port through the native window and reads the result back, so the check covers what
    // is shown and not just the port. The top byte is masked off below, as only the colour is
    // compared.
    ASSERT_TRUE(
        impl->getNativeWindow().renderAndReadBack(impl->getPort().getPixels(), 300, 200, shown.data()));
    EXPECT_EQ(shown[0] & 0xFFFFFF, 0x2050C0u);
    EXPECT_EQ(shown[300 * 200 - 1] & 0xFFFFFF, 0x2050C0u);
}

TEST_F(WindowFixture, APaintBringsOnlyTheInvalidAreasUpToDate)
{
    Recording<StandaloneWindow> window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    auto* impl = static_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    Picture picture;
    picture.setSize(300, 200, false);
    picture.clear(0xFF2050C0);
    // The picture is captured by reference, so changing it later changes what the next paint
    // copies; the handler itself stays the same.
    window.handler = [&](uint32_t id, EventData* data)
    {
        if (id != kEventWindowPaint)
            return false;
        static_cast<WindowBase::PaintEventData*>(data)->getDeviceContext()->updateFromPicture(picture);
        return true;
    };
    window.show(true);
    pump();
    ASSERT_EQ(impl->getPort().getPixel(150, 100), 0xFF2050C0u);

    // The picture changes everywhere, but only two areas are invalid (one of them twice, one part
    // outside the window): the port takes the new picture there and keeps the rest, which the
    // window shows as it was.
    picture.clear(0xFFC08020);
    window.invalidateRect(Rect(10, 10, 40, 30));
    // This area runs past the window to 320 by 230 and is cut at its edge, so 299,199 is the last
    // pixel it brings up to date.
    window.invalidateRect(Rect(250, 150, 320, 230));
    window.invalidateRect(Rect(12, 12, 20, 20));
    pump();
    const Picture& port = impl->getPort();
    // Right and bottom edges do not belong to an area: 39,29 is new, while 40,10 and 10,30 are
    // old. The point 150,100 lies between the two areas and stays old, which shows that they are
    // not joined into one surrounding rectangle.
    for (const auto& [x, y, colour] : {std::tuple{10, 10, 0xFFC08020u}, {39, 29, 0xFFC08020u}, {299, 199, 0xFFC08020u},
                                       {40, 10, 0xFF2050C0u}, {10, 30, 0xFF2050C0u}, {249, 199, 0xFF2050C0u},
                                       {150, 100, 0xFF2050C0u}})
        EXPECT_EQ(port.getPixel(x, y), colour) << x << "," << y;

    // A resize starts a new port: the paint fills all of it.
    window.setSize(Point(320, 210), true);
    // The picture has to get the new size before the loop turns, as the handler copies it into a
    // port that is now 320 by 210.
    picture.setSize(320, 210, false);
    picture.clear(0xFF10A0A0);
    pump();
    EXPECT_EQ(impl->getPort().getPixel(0, 0), 0xFF10A0A0u);
    EXPECT_EQ(impl->getPort().getPixel(319, 209), 0xFF10A0A0u);
}

TEST_F(WindowFixture, ResizeReportsAndThePortFollows)
{
    Recording<StandaloneWindow> window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    auto* impl = static_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    window.show(true);
    pump();
    window.setSize(Point(500, 320), true);
    pump();
    // Counted since the window was made, so neither its creation nor its first showing reports a
    // resize.
    EXPECT_EQ(window.count(kEventWindowResized), 1);
    EXPECT_EQ(window.getSize(true), Point(500, 320));
    EXPECT_EQ(impl->getPort().getWidth(), 500);
    EXPECT_EQ(impl->getPort().getHeight(), 320);
    EXPECT_EQ(window.getPosition(true), Point(100, 100));
}

TEST_F(WindowFixture, SizeLimitsAreAskedAndApplied)
{
    Recording<StandaloneWindow> window;
    // Set before the window is created, because the limits must already be in force when create
    // returns: nothing else happens before they are read back.
    window.handler = [](uint32_t id, EventData* data)
    {
        if (id != kEventWindowSizeLimits)
            return false;
        auto* limits = static_cast<SizeLimitsEventData*>(data);
        // The flag tells which limits were filled in; here it is the minimum alone.
        limits->m_uFlags = SizeLimitsEventData::eMinimumValid;
        limits->m_iMinWidth = 400;
        limits->m_iMinHeight = 250;
        return true;
    };
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    int w, h;
    native(window).getMinimumSize(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 250);
}

TEST_F(WindowFixture, PositionKeepsTheTitleBarOnTheDisplay)
{
    StandaloneWindow window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    int dx, dy, dw, dh;
    // The bounds come from the driver, so the test does not assume that the display starts at 0,0
    // or has a certain size.
    ASSERT_TRUE(plat::NativeWindow::getDisplayBounds(dx, dy, dw, dh));
    // Far to the left and above, so both coordinates are held at the display's corner.
    window.setPosition(Point(dx - 5000, dy - 5000), false);
    EXPECT_EQ(window.getPosition(false), Point(dx, dy));
    // Growing does not move it, even past the display's edge.
    window.setSize(Point(dw + 100, 100), true);
    EXPECT_EQ(window.getPosition(false), Point(dx, dy));
}

TEST_F(WindowFixture, SavedStateRestoresValidPartsOnly)
{
    StandaloneWindow window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    window.show(true);
    WindowState state;
    window.getState(state);
    EXPECT_EQ(state.m_iShowState, WindowState::eShown);
    EXPECT_EQ(state.m_iX, 100);
    EXPECT_EQ(state.m_iWidth, 300);
    EXPECT_EQ(state.m_iLevel, WindowState::eLevelNormal);

    // The size is left as a new WindowState has it, which does not count as valid, so the window
    // moves and stays 300 by 200.
    WindowState moveOnly;
    moveOnly.m_iShowState = WindowState::eShown;
    moveOnly.m_iX = 150;
    moveOnly.m_iY = 160;
    window.restoreState(moveOnly);
    EXPECT_EQ(window.getPosition(false), Point(150, 160));
    EXPECT_EQ(window.getSize(true), Point(300, 200));

    WindowState sizeOnly;
    sizeOnly.m_iShowState = WindowState::eHidden;
    // This x marks the position as not valid, so the y of 10 is ignored too and the window stays
    // at 150,160. The size and the hidden state are still applied.
    sizeOnly.m_iX = -10000;
    sizeOnly.m_iY = 10;
    sizeOnly.m_iWidth = 420;
    sizeOnly.m_iHeight = 240;
    window.restoreState(sizeOnly);
    EXPECT_EQ(window.getPosition(false), Point(150, 160));
    EXPECT_EQ(window.getSize(true), Point(420, 240));
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowFixture, PopupWindowsFloatAndTakeTheAlwaysOnTopStyle)
{
    PopupWindow popup;
    WindowBase::CreateData data;
    data.setStyle(0x02);
    ASSERT_TRUE(popup.create(data));
    WindowState state;
    popup.getState(state);
    EXPECT_EQ(state.m_iLevel, WindowState::eLevelFloating);
    // The popup is the first window of this test, yet it does not become the main window.
    EXPECT_EQ(app().getMainWindow(), nullptr);

    StandaloneWindow onTop;
    // The same creation data serves again with another style. 0x100 is the bit that
    // setFromWindowState sets for a state saved as being on top.
    data.setStyle(0x100);
    ASSERT_TRUE(onTop.create(data));
    onTop.getState(state);
    EXPECT_EQ(state.m_iLevel, WindowState::eLevelAlwaysOnTop);
}

TEST_F(WindowFixture, MainWindowCloseBoxAsksTheApplication)
{
    Recording<StandaloneWindow> window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    bool allow = false;
    int asked = 0;
    app().handler = [&](uint32_t id, EventData* data)
    {
        // For this event the data pointer leads to a bool that takes the answer. Returning true
        // says that the question was answered; the bool says whether quitting is allowed.
        if (id != kEventAppMayQuit)
            return false;
        ++asked;
        *reinterpret_cast<bool*>(data) = allow;
        return true;
    };
    pushWindowEvent(nativeId(window), plat::InputEvent::Change::Close);
    pump();
    // The refusal leaves both sides as they were: the window still exists and the application is
    // not set to quit.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(app().isQuitSet());

    // The handler reads this variable by reference, so the same handler now agrees. The second
    // request then destroys the window, sends one closed event and sets the quit flag.
    allow = true;
    pushWindowEvent(nativeId(window), plat::InputEvent::Change::Close);
    pump();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(window.count(kEventWindowClosed), 1);
    EXPECT_TRUE(app().isQuitSet());
}

TEST_F(WindowFixture, QuitCommandDestroysTheMainWindow)
{
    Recording<StandaloneWindow> window;
    ASSERT_TRUE(window.create(WindowBase::CreateData()));
    CommandExecuteEventData quit(kCommandQuit);
    // Sent directly and not queued, so the effects are there when the call returns and no pump is
    // needed. No handler answers the may-quit question here, and the quit goes ahead.
    app().sendEvent(kEventCommandExecute, &quit);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(app().isQuitSet());
    EXPECT_EQ(app().getMainWindow(), nullptr);
}

namespace
{
// A popup that reports its own deletion through a flag. The flag belongs to the test and must
// outlive the window, since the destructor writes to it.
struct Tracked : Recording<PopupWindow>
{
    bool* gone;
    explicit Tracked(bool* flag) : gone(flag) {}
    ~Tracked() override { *gone = true; }
};
} // namespace

TEST_F(WindowFixture, ClosedFromItsOwnHandlerItIsDeletedAfterTheHandler)
{
    bool gone = false;
    auto* window = new Tracked(&gone);
    // Hands the deletion over to the window itself, so the test must not delete it.
    window->setAutoDelete(true);
    ASSERT_TRUE(window->create(WindowBase::CreateData()));
    bool stillThere = false;
    // The lambda is stored inside the window, so deleting the window during the call would also
    // destroy the running handler and what it captured.
    window->handler = [&](uint32_t id, EventData*)
    {
        if (id != kEventMouseButton)
            return false;
        window->destroy();
        // Read right after destroy and while the handler still runs, this records that the object
        // had not been deleted yet.
        stillThere = !gone;
        window->ids.push_back(0); // touches the object after its platform window went
        return true;
    };
    pushButton(nativeId(*window), plat::eButtonLeft, true, 1, 5, 5);
    pump();
    // The pointer may not be used from here on, as the window has deleted itself; the two flags
    // carry the result.
    EXPECT_TRUE(stillThere);
    EXPECT_TRUE(gone);
}
