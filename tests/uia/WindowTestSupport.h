// Windows in tests: the framework started (headless video), events injected into the loop's
// queue and the loop turned a bounded number of times.
#pragma once

#include "ShellFixture.h"
#include "platform/events/EventLoop.h"
#include "uia/src/WindowBase.h"
#include "uia/src/WindowImplBaseNative.h"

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
    // The id is stored before the handler sees it, so an event the handler takes still shows up in
    // ids and count(). Returning true from the handler ends delivery here and Base::onEvent() is
    // not called for that event.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        ids.push_back(id);
        // An empty std::function tests false, so a window without a handler goes straight on to
        // its base class.
        if (handler && handler(id, data))
            return true;
        return Base::onEvent(id, data);
    }
    int count(uint32_t id) const { return int(std::count(ids.begin(), ids.end(), id)); }
};

// The push helpers only queue an event; a test calls pump() before it checks what a window
// received.
class WindowFixture : public ::testing::Test
{
protected:
    // A fatal failure in SetUp() makes GoogleTest leave out the test body but still run
    // TearDown(), so destroy() is also called after a create() that failed.
    void SetUp() override { ASSERT_TRUE(module.create()); }
    void TearDown() override { module.destroy(); }

    shelltest::TestApplication& app() { return *module.app; }

    // Delivers what is waiting; a few rounds, as one event may lead to another.
    static void pump()
    {
        // The fixed count ends the loop even when events keep causing new ones; a longer chain
        // needs another pump().
        for (int i = 0; i < 8; ++i)
            plat::EventLoop::runOnce(0);
    }

    // The native window under a framework window.
    static plat::NativeWindow& native(const QV::UIA::WindowBase& window)
    {
        // The cast is to a reference, so an implementation of another class throws std::bad_cast
        // instead of giving null. The window must already have its implementation, as getImpl() is
        // dereferenced first.
        return dynamic_cast<QV::UIA::DETAIL::WindowImplBaseNative&>(*window.getImpl()).getNativeWindow();
    }

    static uint32_t nativeId(const QV::UIA::WindowBase& window) { return native(window).getId(); }

    static void pushWindowEvent(uint32_t windowId, plat::InputEvent::Change change)
    {
        plat::InputEvent event;
        event.kind = plat::InputEvent::Kind::Window;
        event.windowId = windowId;
        event.change = change;
        plat::EventLoop::push(event);
    }

    // To name a key, down and repeat must be written out too, since key is the last default
    // argument. One call gives one event: a full key press takes a second call with down = false.
    static void pushKey(uint32_t windowId, int scancode, uint16_t modifiers, bool down = true, bool repeat = false,
                        plat::NamedKey key = plat::NamedKey::None)
    {
        plat::InputEvent event;
        event.kind = down ? plat::InputEvent::Kind::KeyDown : plat::InputEvent::Kind::KeyUp;
        event.windowId = windowId;
        event.repeat = repeat;
        event.scancode = scancode;
        event.key = key;
        event.modifiers = modifiers;
        plat::EventLoop::push(event);
    }

    // Pushes the text alone, with no key event around it; a test that needs both calls pushKey()
    // as well.
    static void pushText(uint32_t windowId, const char* text)
    {
        plat::InputEvent event;
        event.kind = plat::InputEvent::Kind::TextInput;
        event.windowId = windowId;
        event.text = text;
        plat::EventLoop::push(event);
    }

    // The click count is passed on as given and not worked out from earlier calls, so a double
    // click has to be stated by the caller.
    static void pushButton(uint32_t windowId, uint8_t button, bool down, uint8_t clicks, int x, int y)
    {
        plat::InputEvent event;
        event.kind = down ? plat::InputEvent::Kind::MouseButtonDown : plat::InputEvent::Kind::MouseButtonUp;
        event.windowId = windowId;
        event.button = button;
        event.clicks = clicks;
        event.x = x;
        event.y = y;
        plat::EventLoop::push(event);
    }

    static void pushMotion(uint32_t windowId, int x, int y)
    {
        plat::InputEvent event;
        event.kind = plat::InputEvent::Kind::MouseMotion;
        event.windowId = windowId;
        event.x = x;
        event.y = y;
        plat::EventLoop::push(event);
    }
    static void pushMotion(uint32_t windowId, const QV::GP::Point& at) { pushMotion(windowId, at.x, at.y); }

    shelltest::TestModule module;
};

} // namespace windowtest
