// Two quick clicks make a double click only where the pointer stayed put: a click on one row of a
// list and a quick click on the next row are two single clicks, as on the desktop (a double click
// on a track row loads it into a deck). Real X input on an X server of the test's own.
#include "tests/platform/events/OwnXChild.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr const char* kDoubleClickChild = "DISQORA_DOUBLE_CLICK_CHILD";

TEST(DoubleClick, QuickClicksOnNeighbouringRowsAreSingleClicks)
{
    ownxchild::runOnOwnXServer(kDoubleClickChild, "DoubleClick.OnTheDisplay");
}

TEST(DoubleClick, OnTheDisplay)
{
    if (!ownxchild::isChild(kDoubleClickChild))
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
    ownxchild::xdotool({"mousemove", "100", "100"});
    ownxchild::settle();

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
        ownxchild::xdotool({"mousemove", "100", "100", "click", "1", "mousemove", std::to_string(100 + c.dx),
                 std::to_string(100 + c.dy), "click", "1"});
        ownxchild::settle();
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
