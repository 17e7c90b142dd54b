// The menu strip and an open menu on a real X server (Xvfb): the test starts itself again under
// xvfb-run, where a native window shows the menus and the screen is read back.
#include "ScreenGrab.h"
#include "platform/events/EventLoop.h"
#include "platform/window/NativeWindow.h"
#include "tests/support/TestSupport.h"
#include "uia/src/Menu.h"
#include "uia/src/MenuPlatform.h"
#include "uia/src/MenuTracker.h"
#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using namespace QV::UIA;
using DETAIL::MenuTracker;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr const char* c_pOutputVariable = "DISQORA_MENU_SCREENSHOT";
constexpr int c_iWidth = 480;
constexpr int c_iHeight = 320;

// The screen's pixels at the window, also written to a PPM file (in the build tree) for review.
bool grabScreen(int x, int y, Picture& shot, const std::string& ppmPath)
{
    std::vector<uint32_t> pixels;
    if (!screengrab::grab(x, y, c_iWidth, c_iHeight, pixels) || !shot.setSize(c_iWidth, c_iHeight, true))
        return false;
    std::copy(pixels.begin(), pixels.end(), shot.getPixels());
    std::ofstream ppm(ppmPath, std::ios::binary);
    ppm << "P6\n" << c_iWidth << " " << c_iHeight << "\n255\n";
    for (const uint32_t p : pixels)
    {
        const char bytes[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        ppm.write(bytes, 3);
    }
    return true;
}

} // namespace

TEST(MenuScreenshot, StripAndOpenMenuOnAnXServer)
{
    if (!testsupport::haveTool("xvfb-run") || !testsupport::haveTool("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // Kept beside the test program in the build tree for review, never in the working folder.
    const std::filesystem::path shot = self.parent_path() / "menu-screenshot.ppm";
    const testsupport::CommandResult result = testsupport::runUnderXvfb(
        {"env", std::string(plat::NativeWindow::kVideoDriverVariable) + "=x11", "ASAN_OPTIONS=detect_leaks=0",
         std::string(c_pOutputVariable) + "=" + shot.string(), "xvfb-run", "-a", "-s", "-screen 0 800x600x24",
         self.string(), "--gtest_filter=MenuScreenshot.OnTheXServer"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// Runs only when started by the test above, on the X server.
TEST(MenuScreenshot, OnTheXServer)
{
    const char* output = std::getenv(c_pOutputVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by StripAndOpenMenuOnAnXServer under Xvfb";
    ASSERT_TRUE(plat::EventLoop::init());
    ASSERT_TRUE(plat::NativeWindow::initVideo());
    auto window = std::make_unique<plat::NativeWindow>();
    ASSERT_TRUE(window->create("Menus", 0, 0, c_iWidth, c_iHeight, plat::NativeWindow::eBorderless));
    window->show(true);

    HMenuBar bar;
    bar.create();
    HPopupMenu file, view, layouts;
    file.create(400);
    view.create(401);
    layouts.create(402);
    file.insertCommandAt(-1, "&Load Track...", 1, 0, 0x20000000 | 'L');
    file.insertCommandAt(-1, "&Record Mix", 2, 2, 0x20000000 | 'R');
    file.insertSeparatorAt(-1);
    file.insertCommandAt(-1, "&Eject All", 3, 1, 0);
    layouts.insertCommandAt(-1, "Layout #&1", 10, 0, 0);
    view.insertSubMenuAt(-1, "&Layouts", layouts);
    bar.insertSubMenuAt(-1, "&File", file);
    bar.insertSubMenuAt(-1, "&View", view);

    MenuTracker& tracker = MenuTracker::instance();
    tracker.setHost(nullptr, Rect(0, 0, c_iWidth, c_iHeight));
    tracker.mouseDown(tracker.getBarTitleRect(0).centre());
    tracker.mouseMove(tracker.getItemRect(0, 0).centre());

    Picture port;
    ASSERT_TRUE(port.setSize(c_iWidth, c_iHeight, true));
    port.clear(0xFF203040);
    tracker.draw(port);
    ASSERT_TRUE(window->present(port.getPixels(), c_iWidth, c_iHeight));

    // The server shows the frame after a while; wait for the strip, within a generous bound.
    int x = 0, y = 0;
    Picture shot;
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; ++attempt)
    {
        plat::EventLoop::runOnce(0);
        window->present(port.getPixels(), c_iWidth, c_iHeight);
        int w = 0, h = 0;
        window->getContentRect(x, y, w, h);
        shown = grabScreen(x, y, shot, output) && shot.getPixel(c_iWidth - 5, 3) == 0xFFE6E6E6u &&
                shot.getPixel(c_iWidth - 5, c_iHeight - 5) == 0xFF203040u;
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(shown) << "the window never showed the strip";
    // The strip, the lit title of the open menu, the menu's border and its lit first item.
    EXPECT_EQ(shot.getPixel(c_iWidth - 5, MenuTracker::kBarHeight - 1), 0xFFB4B4B4u);
    EXPECT_EQ(shot.getPixel(tracker.getBarTitleRect(0).left() + 1, 2), 0xFF2F6FCFu);
    const Rect frame = tracker.getMenuFrame(0);
    EXPECT_EQ(shot.getPixel(frame.left(), frame.top() + 6), 0xFF8C8C8Cu);
    EXPECT_EQ(shot.getPixel(frame.right() - 1, frame.top() + 6), 0xFF8C8C8Cu);
    const Rect lit = tracker.getItemRect(0, 0);
    EXPECT_EQ(shot.getPixel(lit.left() + 2, lit.top() + 1), 0xFF2F6FCFu);
    EXPECT_EQ(shot.getPixel(frame.right() + 4, frame.bottom() + 4), 0xFF203040u);
    // What the screen shows is what the menus drew.
    int differing = 0;
    for (int i = 0; i < c_iWidth * c_iHeight; ++i)
        differing += shot.getPixels()[i] != (port.getPixels()[i] | 0xFF000000u);
    EXPECT_EQ(differing, 0);

    tracker.cancel();
    bar.destroy(true);
    window.reset();
    plat::NativeWindow::deInitVideo();
    plat::EventLoop::deInit();
}
