/*
 * Runs the menus inside a native window, with mouse and key events pushed into the platform's
 * queue instead of handed to the tracker. The fixture creates a stand-alone window and a bar with
 * one File menu; setting the bar on the application makes that window the tracker's host. The
 * tests then queue input, pump it and check who received it: the menu, the application's handler,
 * a pop-up's target or the window. They also check where the strip is painted and how it shifts
 * content positions and the native height.
 */
#include "WindowTestSupport.h"

#include "uia/src/draw/DeviceContext.h"
#include "uia/src/Menu.h"
#include "uia/src/MenuPlatform.h"
#include "uia/src/MenuTracker.h"
#include "uia/src/Window.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/WindowImplBaseNative.h"

#include <utility>

using namespace QV::UIA;
using DETAIL::MenuTracker;
using QV::GP::Point;
using QV::GP::Rect;
using windowtest::Recording;

namespace
{

class MenuWindow : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        // Comes first, since the steps below already use the application it provides.
        WindowFixture::SetUp();
        HMenu::setUseAppMenuBar(true);
        app().handler = [this](uint32_t id, EventData* data)
        {
            // Updates are declined, so they change no item's state; only executed commands are
            // recorded.
            if (id != kEventCommandExecute)
                return false;
            executed.push_back(static_cast<int>(static_cast<CommandEventData*>(data)->m_uCommandId));
            return true;
        };
        ASSERT_TRUE(window.create(WindowBase::CreateData()));
        id = nativeId(window);
        bar.create();
        file.create(370);
        // Neither command is one the application menu takes, so no such menu appears and File is
        // title 0 in these tests.
        file.insertCommandAt(-1, "&Load", 100, 0, kModCommand | 'L');
        file.insertCommandAt(-1, "&Save", 101, 0, 0);
        bar.insertSubMenuAt(-1, "&File", file);
        // The stand-alone window is the main window: it shows the application's menu bar.
        app().setMenu(bar);
    }
    void TearDown() override
    {
        // The bar is taken off the application before it is destroyed, so the application is not
        // left with a menu that is gone.
        app().setMenu(HMenuBar());
        bar.destroy(true);
        window.destroy();
        pump();
        HMenu::setUseAppMenuBar(false);
        // The host is a plain pointer to the window's implementation. It has to be cleared by now,
        // or it would outlive the window.
        EXPECT_EQ(MenuTracker::instance().getHost(), nullptr);
        WindowFixture::TearDown();
    }

    Recording<StandaloneWindow> window;
    uint32_t id = 0;
    HMenuBar bar;
    HPopupMenu file;
    // Filled by the application's handler, not by the window's recorder.
    std::vector<int> executed;
};

} // namespace

TEST_F(MenuWindow, StripIsPaintedAndTakesClicksAndKeyEquivalents)
{
    MenuTracker& tracker = MenuTracker::instance();
    auto* impl = dynamic_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(tracker.getHost(), impl);
    impl->update();
    // Near the right edge, beyond the title, where the strip shows its plain background.
    EXPECT_EQ(impl->getFrame().getPixel(impl->getFrame().getWidth() - 2, 3), 0xFFE6E6E6u);

    const Rect title = tracker.getBarTitleRect(0);
    pushButton(id, plat::eButtonLeft, true, 1, title.centre().x, title.centre().y);
    pump();
    ASSERT_TRUE(tracker.isTracking());
    // The press on the title opened the menu and must not reach the window as well.
    EXPECT_EQ(window.count(kEventMouseButton), 0);
    const Point item = tracker.getItemRect(0, 1).centre();
    // The pointer has to arrive on Save before the release; this is the drag form, with the button
    // held since the title.
    pushMotion(id, item);
    pushButton(id, plat::eButtonLeft, false, 1, item.x, item.y);
    pump();
    EXPECT_FALSE(tracker.isTracking());
    EXPECT_EQ(executed, std::vector<int>{101});
    EXPECT_EQ(window.count(kEventMouseButton), 0);

    // Below the strip the window has its clicks; Ctrl+L reaches the Load command.
    pushButton(id, plat::eButtonLeft, true, 1, 50, 100);
    // Load was inserted with the Command modifier, and the Ctrl key is what triggers it here, so
    // 100 follows 101 in the list.
    pushKey(id, plat::scan::letter('L'), plat::eModCtrl, true, 0, plat::NamedKey::None);
    pump();
    EXPECT_EQ(window.count(kEventMouseButton), 1);
    EXPECT_EQ(executed, (std::vector<int>{101, 100}));
}

TEST_F(MenuWindow, PopupRunsOverTheWindowWithItsMouseEvents)
{
    HPopupMenu popup;
    popup.create(371);
    popup.insertCommandAt(-1, "Cue", 200, 0, 0);
    popup.insertCommandAt(-1, "Loop", 201, 0, 0);
    MenuTracker& tracker = MenuTracker::instance();
    int step = 0;
    const int timer = plat::EventLoop::addTimer(5, 5,
                                                [&](int)
                                                {
                                                    // The timer starts before run has opened the menu,
                                                    // so early ticks pass without using up a step.
                                                    if (!tracker.isTracking())
                                                        return;
                                                    const Point at = tracker.getItemRect(0, 1).centre();
                                                    // One event per tick: move, press, release on item
                                                    // 1, which is Loop. Later ticks push nothing.
                                                    if (step == 0)
                                                        pushMotion(id, at);
                                                    else if (step == 1)
                                                        pushButton(id, plat::eButtonLeft, true, 1, at.x, at.y);
                                                    else if (step == 2)
                                                        pushButton(id, plat::eButtonLeft, false, 1, at.x, at.y);
                                                    ++step;
                                                });
    // Cancelling makes run return, so a fault shows as a wrong result instead of a hang.
    const int watchdog = plat::EventLoop::addTimer(10000, 10000, [&](int) { tracker.cancel(); });
    const Point where(40, 60);
    // The window is both the target and the window the menu runs over, so it receives the command
    // itself. The call blocks, and the timers do the clicking meanwhile.
    EXPECT_EQ(popup.run(&window, &window, true, &where), 201);
    // Both callbacks refer to local variables and must not outlive them.
    plat::EventLoop::removeTimer(timer);
    plat::EventLoop::removeTimer(watchdog);
    // The window is told once that its capture ended, since the pop-up takes the mouse. The clicks
    // pushed to it go to the menu, so it counts no button event.
    EXPECT_EQ(window.count(kEventWindowCaptureCancelled), 1);
    EXPECT_EQ(window.count(kEventCommandExecute), 1);
    EXPECT_EQ(window.count(kEventMouseButton), 0);
    // The bar's window hosts the menus again.
    EXPECT_EQ(tracker.getHost(), dynamic_cast<DETAIL::MenuHost*>(window.getImpl()));
    popup.destroy(true);
}

// The strip lies above the content: the content keeps its size, and positions inside it count
// from below the strip.
TEST_F(MenuWindow, StripLiesAboveTheContent)
{
    auto* impl = dynamic_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    ASSERT_NE(impl, nullptr);
    const int strip = MenuTracker::kBarHeight;
    EXPECT_EQ(window.getSize(true), Point(300, 200));
    int x, y, w, h;
    impl->getNativeWindow().getContentRect(x, y, w, h);
    // The native window is taller than the content by the strip, and the content's position starts
    // that much lower.
    EXPECT_EQ(h, 200 + strip);
    EXPECT_EQ(window.getPosition(true).y, y + strip);

    // The content paints red; the frame shows it below the strip, and the port holds only content.
    window.handler = [](uint32_t id, EventData* data)
    {
        if (id != kEventWindowPaint)
            return false;
        auto* paint = reinterpret_cast<WindowBase::PaintEventData*>(data);
        // The coordinates are the content's own: (0, 0) is its top left corner, not the strip's.
        paint->m_pDC->fillRect(Rect(0, 0, 300, 200), 0xFFFF0000u);
        return true;
    };
    // Needed to have the window painted again with the handler that was just set.
    impl->invalidate();
    impl->update();
    EXPECT_EQ(impl->getPort().getHeight(), 200);
    // Two rows above the content, because the strip's last row holds its border line in another
    // colour. Rows strip and strip + 199 are the first and last of the 200 content rows.
    EXPECT_EQ(impl->getFrame().getPixel(10, strip - 2), 0xFFE6E6E6u);
    EXPECT_EQ(impl->getFrame().getPixel(10, strip), 0xFFFF0000u);
    EXPECT_EQ(impl->getFrame().getPixel(10, strip + 199), 0xFFFF0000u);

    std::vector<Point> presses;
    window.handler = [&](uint32_t id, EventData* data)
    {
        if (id == kEventMouseButton)
        {
            auto* button = static_cast<MouseButtonEventData*>(data);
            if (button->m_uAction == kMousePress)
                presses.emplace_back(button->m_iX, button->m_iY);
        }
        return false;
    };
    // Beside the strip's titles a press is nobody's; below it the content has it.
    pushButton(id, plat::eButtonLeft, true, 1, 290, 5);
    pushButton(id, plat::eButtonLeft, false, 1, 290, 5);
    // Ten rows below the strip arrives as y = 10, so the one press recorded is (50, 10).
    pushButton(id, plat::eButtonLeft, true, 1, 50, strip + 10);
    pushButton(id, plat::eButtonLeft, false, 1, 50, strip + 10);
    pump();
    EXPECT_EQ(presses, std::vector<Point>{Point(50, 10)});

    // Setting a client size keeps the strip on top of it; without a bar the window shrinks back.
    window.setSize(Point(320, 200), true);
    EXPECT_EQ(window.getSize(true), Point(320, 200));
    app().setMenu(HMenuBar());
    EXPECT_EQ(window.getSize(true), Point(320, 200));
    impl->getNativeWindow().getContentRect(x, y, w, h);
    // Without the bar the client size stays 320 by 200, while the native height drops from 200
    // plus the strip to 200.
    EXPECT_EQ(h, 200);
}
