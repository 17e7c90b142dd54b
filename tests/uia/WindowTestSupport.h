// Windows in tests: the framework started (headless SDL video), events injected into SDL's
// queue and the loop turned a bounded number of times.
#pragma once

#include "ShellFixture.h"
#include "platform/events/EventLoop.h"
#include "uia/src/WindowBase.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace windowtest
{

// Records every event id a window receives; the handler may take an event first.
template <class Base> struct Recording : Base
{
    std::vector<uint32_t> ids;
    std::function<bool(uint32_t, QV::UIA::EventData*)> handler;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        ids.push_back(id);
        if (handler && handler(id, data))
            return true;
        return Base::onEvent(id, data);
    }
    int count(uint32_t id) const { return int(std::count(ids.begin(), ids.end(), id)); }
};

class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(module.create()); }
    void TearDown() override { module.destroy(); }

    shelltest::TestApplication& app() { return *module.app; }

    // Delivers what is waiting; a few rounds, as one event may lead to another.
    static void pump()
    {
        for (int i = 0; i < 8; ++i)
            plat::EventLoop::runOnce(0);
    }

    static uint32_t sdlId(const QV::UIA::WindowBase& window)
    {
        return SDL_GetWindowID(static_cast<SDL_Window*>(window.getOSHandle()));
    }

    static void pushWindowEvent(uint32_t windowId, uint8_t kind)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = kind;
        SDL_PushEvent(&event);
    }

    static void pushKey(uint32_t windowId, SDL_Scancode scancode, uint16_t mod, bool down = true,
                        uint8_t repeat = 0, SDL_Keycode sym = SDLK_UNKNOWN)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = windowId;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }

    static void pushText(uint32_t windowId, const char* text)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId;
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }

    static void pushButton(uint32_t windowId, uint8_t button, bool down, uint8_t clicks, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = windowId;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    shelltest::TestModule module;
};

} // namespace windowtest
