// A real window on a real (virtual) X display shows the pixels it was given: the test runs itself
// again under Xvfb with SDL's X11 driver and reads the screen back through Xlib.
#include "platform/window/NativeWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

constexpr int c_x = 40, c_y = 30, c_w = 200, c_h = 100;
constexpr uint32_t c_left = 0xFFE03010, c_right = 0xFF1060D0;

bool isChild()
{
    return std::getenv("DISQORA_SCREENSHOT_CHILD") != nullptr;
}

} // namespace

TEST(NativeWindowScreenshot, WindowOnXvfbShowsItsPicture)
{
    if (isChild())
        GTEST_SKIP() << "runs in the parent only";
    if (!testsupport::haveTool("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The X11 driver's system libraries (D-Bus) keep allocations to the end of the process; the
    // child's own code is still checked for every other fault.
    testsupport::CommandResult result =
        testsupport::runUnderXvfb({"xvfb-run", "-a", "-s", "-screen 0 320x240x24", "env", "SDL_VIDEODRIVER=x11",
                                 "ASAN_OPTIONS=detect_leaks=0", "DISQORA_SCREENSHOT_CHILD=1", self,
                                 "--gtest_filter=NativeWindowScreenshot.OnTheDisplay"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(NativeWindowScreenshot, OnTheDisplay)
{
    if (!isChild())
        GTEST_SKIP() << "runs under Xvfb, started by WindowOnXvfbShowsItsPicture";
    ASSERT_TRUE(plat::NativeWindow::initVideo());
    {
        plat::NativeWindow window;
        ASSERT_TRUE(window.create("shot", c_x, c_y, c_w, c_h, plat::NativeWindow::eBorderless));
        std::vector<uint32_t> pixels(c_w * c_h);
        for (int y = 0; y < c_h; ++y)
            for (int x = 0; x < c_w; ++x)
                pixels[y * c_w + x] = x < c_w / 2 ? c_left : c_right;
        window.show(true);
        // The server maps the window asynchronously: present until the screen shows it.
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        uint32_t seenLeft = 0, seenRight = 0;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            SDL_PumpEvents();
            ASSERT_TRUE(window.present(pixels.data(), c_w, c_h));
            XSync(display, False);
            XImage* image =
                XGetImage(display, DefaultRootWindow(display), c_x, c_y, c_w, c_h, AllPlanes, ZPixmap);
            ASSERT_NE(image, nullptr);
            seenLeft = uint32_t(XGetPixel(image, 10, c_h / 2)) & 0xFFFFFF;
            seenRight = uint32_t(XGetPixel(image, c_w - 10, c_h / 2)) & 0xFFFFFF;
            XDestroyImage(image);
            if (seenLeft == (c_left & 0xFFFFFF) && seenRight == (c_right & 0xFFFFFF))
                break;
            SDL_Delay(20);
        }
        EXPECT_EQ(seenLeft, c_left & 0xFFFFFF);
        EXPECT_EQ(seenRight, c_right & 0xFFFFFF);

        // Two areas change and only they are named: the screen shows both anew and keeps the rest,
        // whichever way the window shows its pixels.
        const plat::NativeWindow::Area changes[] = {{10, 10, 20, 20}, {c_w - 40, c_h - 30, 30, 30}};
        const uint32_t changed[] = {0xFF20C040, 0xFFF0E000};
        for (int i = 0; i < 2; ++i)
            for (int y = changes[i].y; y < changes[i].y + changes[i].h; ++y)
                for (int x = changes[i].x; x < changes[i].x + changes[i].w; ++x)
                    pixels[y * c_w + x] = changed[i];
        const std::vector<plat::NativeWindow::Area> areas(std::begin(changes), std::end(changes));
        ASSERT_TRUE(window.present(pixels.data(), c_w, c_h, &areas));
        XSync(display, False);
        XImage* image = XGetImage(display, DefaultRootWindow(display), c_x, c_y, c_w, c_h, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(uint32_t(XGetPixel(image, 20, 20)) & 0xFFFFFF, changed[0] & 0xFFFFFF);
        EXPECT_EQ(uint32_t(XGetPixel(image, c_w - 25, c_h - 15)) & 0xFFFFFF, changed[1] & 0xFFFFFF);
        EXPECT_EQ(uint32_t(XGetPixel(image, 40, 20)) & 0xFFFFFF, c_left & 0xFFFFFF);
        EXPECT_EQ(uint32_t(XGetPixel(image, c_w - 60, c_h - 15)) & 0xFFFFFF, c_right & 0xFFFFFF);
        XDestroyImage(image);
        XCloseDisplay(display);
    }
    plat::NativeWindow::deInitVideo();
}
