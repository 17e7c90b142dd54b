// Posting events from any thread to targets on the main thread. A target is known by a handle;
// events for a released handle are dropped.
#pragma once

#include "uia/src/events/EventTarget.h"

#include <functional>

namespace plat
{
struct InputEvent;
}

namespace QV::UIA
{

class AsyncEventTargetImpl
{
public:
    // Main thread, by the framework's start-up: starts the main loop and takes the posted events
    // off it. Every other event goes to the handler given with setNextHandler.
    static bool init();
    static void deInit();
    static void setNextHandler(std::function<void(const plat::InputEvent&)> handler);
    // The window layer sees every event before the next handler does (it takes its own and
    // leaves the rest; the application also learns of focus changes).
    static void setWindowHandler(std::function<void(const plat::InputEvent&)> handler);

    // Any thread. Handles are 1, 2, 3 ... and never reused.
    static uint32_t getHandle(EventTarget* target);
    // Any thread. Waits while the target is being delivered an event on another thread, so that
    // the caller may destroy the target afterwards; on the delivering thread it returns at once.
    static void releaseHandle(uint32_t handle);
    // Any thread, no lock; events arrive in posting order. Nothing is posted when the queue is full.
    static void postEvent(uint32_t handle, uint32_t id);

    // Main thread: delivers one posted event (what the main loop does). False when the marker is
    // not ours (the event is someone else's).
    static bool dispatch(uint32_t handle, uint32_t id, const void* marker);
    static void dispatchEvent(uint32_t handle, uint32_t id);
};

} // namespace QV::UIA
