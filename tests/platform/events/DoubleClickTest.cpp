// Two quick clicks make a double click only where the pointer stayed put: a click on one row of a
// list and a quick click on the next row are two single clicks, as on the desktop (a double click
// on a track row loads it into a deck). Real X input on an X server of the test's own.
#include "platform/events/EventLoop.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{

bool isDoubleClickChild()
{
    return std::getenv("DISQORA_DOUBLE_CLICK_CHILD") != nullptr;
}

TEST(DoubleClick, QuickClicksOnNeighbouringRowsAreSingleClicks)
{
    if (isDoubleClickChild())
        GTEST_SKIP() << "runs in the parent only";
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    testsupport::OwnXServer server("640x480x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const testsupport::CommandResult result =
        testsupport::runCommand({"env", "DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0",
                                 "DISQORA_DOUBLE_CLICK_CHILD=1", self, "--gtest_filter=DoubleClick.OnTheDisplay"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(DoubleClick, OnTheDisplay)
{
    if (!isDoubleClickChild())
        GTEST_SKIP() << "runs on the X server of QuickClicksOnNeighbouringRowsAreSingleClicks";
    ASSERT_TRUE(plat::EventLoop::init());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("double click", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    // Each press as its click count.
    std::vector<int> clicks;
    plat::EventLoop::setHandler(
        [&](const plat::InputEvent& event)
        {
            if (event.kind == plat::InputEvent::Kind::MouseButtonDown)
                clicks.push_back(event.clicks);
        });
    auto settle = []
    {
        for (int i = 0; i < 20; ++i)
        {
            plat::EventLoop::runOnce(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    };
    auto xdotool = [](const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(testsupport::runCommand(argv).exitCode, 0);
    };
    xdotool({"mousemove", "100", "100"});
    settle();

    const struct
    {
        const char* what;
        int dx;
        int dy;
        std::vector<int> expected;
    } cases[] = {
        {"the same place", 0, 0, {1, 2}},
        {"a pixel or two off, as a hand moves", 2, 3, {1, 2}},
        {"the next row, 20 pixels down", 0, 20, {1, 1}},
        {"a column to the right", 24, 0, {1, 1}},
    };
    for (const auto& c : cases)
    {
        clicks.clear();
        xdotool({"mousemove", "100", "100", "click", "1", "mousemove", std::to_string(100 + c.dx),
                 std::to_string(100 + c.dy), "click", "1"});
        settle();
        EXPECT_EQ(clicks, c.expected) << c.what;
        // The next pair starts a series of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }

    plat::EventLoop::setHandler(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    plat::EventLoop::deInit();
}

} // namespace
