// Screenshot tests on a real X server. The test in the normal run starts this program again under
// xvfb-run with the X11 video driver and one child test selected; the child shows its window,
// turns the event loop until the screen shows what it waits for, reads the area back, keeps it as
// a PPM file beside the test program (never in the working folder) and compares chosen pixels.
// Header only: the including test program links tests/uia/ScreenGrab.cpp and X11.
#pragma once

#include "gp/src/Rect.h"
#include "platform/events/EventLoop.h"
#include "platform/window/NativeWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/uia/ScreenGrab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace xvfbshot
{

// Parent side: runs childTest (a gtest filter) under Xvfb with the variable naming the shot file
// shotName beside the program; skips the calling test when Xvfb is missing or does not start.
// screen is Xvfb's "WIDTHxHEIGHTxDEPTH".
inline void runOnXServer(const char* variable, const std::string& shotName, const std::string& childTest,
                         const std::string& screen = "800x600x24")
{
    if (!testsupport::haveTool("xvfb-run") || !testsupport::haveTool("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path shot = self.parent_path() / shotName;
    std::filesystem::remove(shot);
    // The desktop libraries the video layer loads keep some memory until exit; only our own leaks matter.
    const testsupport::CommandResult result = testsupport::runUnderXvfb(
        {"env", std::string(plat::NativeWindow::kVideoDriverVariable) + "=x11", "ASAN_OPTIONS=detect_leaks=0",
         std::string(variable) + "=" + shot.string(), "xvfb-run", "-a", "-s", "-screen 0 " + screen,
         self.string(), "--gtest_filter=" + childTest});
    if (result.output.find("xvfb-run: error") != std::string::npos)
        GTEST_SKIP() << "Xvfb does not start here: " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// Child side: the shot file's path, or null when the test runs outside the child.
inline const char* shotPath(const char* variable)
{
    return std::getenv(variable);
}

// Pixels 0xAARRGGBB, row by row, as a binary PPM.
inline void writePPM(const std::string& path, const uint32_t* pixels, int width, int height)
{
    std::ofstream ppm(path, std::ios::binary);
    ppm << "P6\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < width * height; ++i)
    {
        const uint32_t p = pixels[i];
        const char bytes[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        ppm.write(bytes, 3);
    }
}

// Turns the event loop and reads the area at origin() back until ready holds for its pixels (at
// most about 20 seconds); false when it never did. The pixels are the last read either way.
inline bool grabWhenShown(const std::function<QV::GP::Point()>& origin, int width, int height,
                          std::vector<uint32_t>& pixels,
                          const std::function<bool(const std::vector<uint32_t>&)>& ready)
{
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        plat::EventLoop::runOnce(20);
        for (int i = 0; i < 8; ++i)
            plat::EventLoop::runOnce(0);
        const QV::GP::Point at = origin();
        if (screengrab::grab(at.x, at.y, width, height, pixels) && ready(pixels))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace xvfbshot
