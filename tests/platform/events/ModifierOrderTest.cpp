// A click made with a modifier held comes with that modifier even when the loop takes it late,
// after the modifier's release already waits behind it: a shift-click on a busy machine is still
// a shift-click. Likewise a move taken late sees no button held when the next press waits behind
// it: it is no drag. Real X input on an X server of the test's own.
#include "tests/platform/events/OwnXChild.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr const char* kModifierChild = "DISQORA_MODIFIER_CHILD";

TEST(ModifierOrder, AClickTakenLateKeepsTheModifierHeldAtIt)
{
    ownxchild::runOnOwnXServer(kModifierChild, "ModifierOrder.OnTheDisplay");
}

TEST(ModifierOrder, OnTheDisplay)
{
    if (!ownxchild::isChild(kModifierChild))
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
    // The window is mapped and under the pointer, so that it has the keyboard too.
    ownxchild::xdotool({"mousemove", "100", "100"});
    ownxchild::settle();
    atClicks.clear();

    // The whole gesture is made while the loop is busy elsewhere: the press and the release of
    // shift wait on both sides of the click.
    ownxchild::xdotool({"keydown", "shift", "click", "1", "keyup", "shift"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ownxchild::settle();
    // And a plain click after it.
    ownxchild::xdotool({"click", "1"});
    ownxchild::settle();

    EXPECT_EQ(atClicks, (std::vector<uint16_t>{plat::eModShift, 0}));
    EXPECT_EQ(plat::EventLoop::modifierState(), 0);

    // A move to another place and a press there, both waiting when the loop comes to them.
    mouse.clear();
    ownxchild::xdotool({"mousemove", "200", "150", "mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ownxchild::settle();
    EXPECT_TRUE(plat::EventLoop::mouseButtonHeld());
    ownxchild::xdotool({"mouseup", "1"});
    ownxchild::settle();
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
