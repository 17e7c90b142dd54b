// Event-loop tests with real X input: the parent test starts this program again on an X server of
// its own with the X11 video driver, one child test selected; the child opens a window, makes its
// input with xdotool and turns the loop. Header only.
#pragma once

#include "platform/events/EventLoop.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ownxchild
{

inline bool isChild(const char* variable)
{
    return std::getenv(variable) != nullptr;
}

// Parent side: runs childTest (a gtest filter) with the variable set; skips the calling test where
// Xvfb or xdotool is missing, and in the child itself.
inline void runOnOwnXServer(const char* variable, const std::string& childTest)
{
    if (isChild(variable))
        GTEST_SKIP() << "runs in the parent only";
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    testsupport::OwnXServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    // The X11 driver's system libraries (D-Bus) keep allocations to the end of the process; the
    // child's own code is still checked for every other fault.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const testsupport::CommandResult result =
        testsupport::runCommand({"env", "DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                                 std::string(variable) + "=1", self, "--gtest_filter=" + childTest});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// Child side: xdotool with these arguments, which must succeed.
inline void xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(testsupport::runCommand(argv).exitCode, 0);
}

// Child side: turns the loop for half a second, so that what xdotool sent has arrived.
inline void settle()
{
    for (int i = 0; i < 20; ++i)
    {
        plat::EventLoop::runOnce(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace ownxchild
