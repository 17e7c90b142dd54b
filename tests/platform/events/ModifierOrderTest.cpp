// A click made with a modifier held comes with that modifier even when the loop takes it late,
// after the modifier's release already waits behind it: a shift-click on a busy machine is still
// a shift-click. Likewise a move taken late sees no button held when the next press waits behind
// it: it is no drag. Real X input on an X server of the test's own.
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

bool isChild()
{
    return std::getenv("DISQORA_MODIFIER_CHILD") != nullptr;
}

TEST(ModifierOrder, AClickTakenLateKeepsTheModifierHeldAtIt)
{
    if (isChild())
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
                                 "DISQORA_MODIFIER_CHILD=1", self, "--gtest_filter=ModifierOrder.OnTheDisplay"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(ModifierOrder, OnTheDisplay)
{
    if (!isChild())
        GTEST_SKIP() << "runs on the X server of AClickTakenLateKeepsTheModifierHeldAtIt";
    ASSERT_TRUE(plat::EventLoop::init());
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("modifier order", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    std::vector<uint16_t> atClicks;
    // The motions and presses in order, each motion with whether a button was held at it.
    std::string mouse;
    plat::EventLoop::setHandler(
        [&](const plat::InputEvent& event)
        {
            if (event.kind == plat::InputEvent::Kind::MouseButtonDown)
            {
                atClicks.push_back(plat::EventLoop::modifierState());
                mouse += 'D';
            }
            else if (event.kind == plat::InputEvent::Kind::MouseMotion)
                mouse += plat::EventLoop::mouseButtonHeld() ? 'h' : 'm';
        });
    auto xdotool = [](const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(testsupport::runCommand(argv).exitCode, 0);
    };
    auto settle = []
    {
        for (int i = 0; i < 20; ++i)
        {
            plat::EventLoop::runOnce(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    };
    // The window is mapped and under the pointer, so that it has the keyboard too.
    xdotool({"mousemove", "100", "100"});
    settle();
    atClicks.clear();

    // The whole gesture is made while the loop is busy elsewhere: the press and the release of
    // shift wait on both sides of the click.
    xdotool({"keydown", "shift", "click", "1", "keyup", "shift"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    // And a plain click after it.
    xdotool({"click", "1"});
    settle();

    EXPECT_EQ(atClicks, (std::vector<uint16_t>{plat::eModShift, 0}));
    EXPECT_EQ(plat::EventLoop::modifierState(), 0);

    // A move to another place and a press there, both waiting when the loop comes to them.
    mouse.clear();
    xdotool({"mousemove", "200", "150", "mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    settle();
    EXPECT_TRUE(plat::EventLoop::mouseButtonHeld());
    xdotool({"mouseup", "1"});
    settle();
    EXPECT_FALSE(plat::EventLoop::mouseButtonHeld());
    const size_t press = mouse.find('D');
    ASSERT_NE(press, std::string::npos) << mouse;
    EXPECT_GT(press, 0u) << mouse;
    EXPECT_EQ(mouse.substr(0, press), std::string(press, 'm')) << "a button held at a move before the press";

    plat::EventLoop::setHandler(nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    plat::EventLoop::deInit();
}

} // namespace
