// Runs one test of this program again under Xvfb with the X11 video driver, for the paths that need a
// real X display (the X selection, cursors, pointer warping). The child sees DISQORA_X11_CHILD set.
#pragma once

#include "platform/window/NativeWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace xvfbchild
{

inline bool isChild()
{
    return std::getenv("DISQORA_X11_CHILD") != nullptr;
}

// Skips the calling test when Xvfb cannot run here.
inline void runInChild(const std::string& testName)
{
    if (!testsupport::haveTool("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // The desktop libraries the video layer loads keep some memory until exit; only our own leaks matter here.
    testsupport::CommandResult result =
        testsupport::runUnderXvfb({"xvfb-run", "-a", "env", std::string(plat::NativeWindow::kVideoDriverVariable) + "=x11", "DISQORA_X11_CHILD=1",
                                 "ASAN_OPTIONS=detect_leaks=0", exe, "--gtest_filter=" + testName});
    if (result.output.find("xvfb-run: error") != std::string::npos)
        GTEST_SKIP() << "Xvfb does not start here: " << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

} // namespace xvfbchild
