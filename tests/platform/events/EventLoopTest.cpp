// What the loop makes of SDL's own events: the translation the window layer relies on.
#include "platform/events/EventLoop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Collects what the loop hands its handler: got and texts grow together, so texts[i] holds the
// text of got[i].
class EventLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so the tests can count on
        // a started loop.
        ASSERT_TRUE(plat::EventLoop::init());
        plat::EventLoop::setHandler(
            [this](const plat::InputEvent& event)
            {
                got.push_back(event);
                // The event carries its text as a bare pointer, so the characters are copied while
                // the handler runs; a null text is kept as an empty string.
                texts.emplace_back(event.text ? event.text : "");
            });
    }
    void TearDown() override
    {
        // The handler captures this, so it goes before the fixture does.
        plat::EventLoop::setHandler(nullptr);
        plat::EventLoop::deInit();
    }

    std::vector<plat::InputEvent> got;
    std::vector<std::string> texts;
};

TEST_F(EventLoopTest, NaturalScrollingIsUndoneAndKeysCarryPositionNameAndModifiers)
{
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = 7;
    wheel.wheel.y = 2;
    // Flipped means the system has already reversed the direction: y = 2 must arrive as -2.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    wheel.wheel.mouseX = 77;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = 7;
    key.key.repeat = 1;
    key.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
    key.key.keysym.sym = SDLK_KP_ENTER;
    // The right-hand keys are used to show that the side is dropped: they arrive as plain eModCtrl
    // and eModAlt.
    key.key.keysym.mod = KMOD_RCTRL | KMOD_RALT;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    // One turn must deliver both waiting events, in the order they were pushed.
    plat::EventLoop::runOnce(0);

    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, plat::InputEvent::Kind::MouseWheel);
    EXPECT_EQ(got[0].windowId, 7u);
    EXPECT_EQ(got[0].wheel, -2);
    EXPECT_EQ(got[0].x, 77);
    EXPECT_EQ(got[1].kind, plat::InputEvent::Kind::KeyDown);
    EXPECT_EQ(got[1].scancode, plat::scan::eKeypadEnter);
    EXPECT_EQ(got[1].key, plat::NamedKey::KeypadEnter);
    EXPECT_EQ(got[1].modifiers, plat::eModCtrl | plat::eModAlt);
    EXPECT_TRUE(got[1].repeat);
}

TEST_F(EventLoopTest, PushedEventsComeBackAsTheyWentIn)
{
    plat::InputEvent drop;
    drop.kind = plat::InputEvent::Kind::DropFile;
    drop.windowId = 3;
    drop.text = "/tmp/a b.wav";
    ASSERT_TRUE(plat::EventLoop::push(drop));
    plat::InputEvent close;
    close.kind = plat::InputEvent::Kind::Window;
    close.windowId = 3;
    close.change = plat::InputEvent::Change::Close;
    ASSERT_TRUE(plat::EventLoop::push(close));
    // The fixture's address serves as a marker that readPosted must give back unchanged, along
    // with 5 and 6.
    ASSERT_TRUE(plat::EventLoop::post(5, 6, this));
    plat::EventLoop::runOnce(0);

    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, plat::InputEvent::Kind::DropFile);
    EXPECT_EQ(texts[0], "/tmp/a b.wav");
    EXPECT_EQ(got[1].change, plat::InputEvent::Change::Close);
    uint32_t code = 0, value = 0;
    const void* marker = nullptr;
    ASSERT_TRUE(plat::EventLoop::readPosted(got[2], code, value, marker));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(marker, this);
}

} // namespace
