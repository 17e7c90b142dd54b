#include "uia/src/AsyncEventTargetImpl.h"

#include "platform/events/EventLoop.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace QV::UIA
{

namespace
{
// The guard is held only to look up, insert and remove, never while a target runs: a handler may
// wait on a thread that gets or releases handles, and that thread must not wait for the guard.
// The tables are never destroyed: a target held by another file's static object (the message
// boxes' helper) releases its handle while the program exits, after this file's statics are gone
// (a start-up that fails ends with exit()).
std::mutex s_HandlesGuard;
std::condition_variable& s_Delivered = *new std::condition_variable;
std::map<uint32_t, EventTarget*>& s_Handles = *new std::map<uint32_t, EventTarget*>;
// Handles whose target is inside a delivery now, with the nesting depth (nested main loops).
std::map<uint32_t, int>& s_Delivering = *new std::map<uint32_t, int>;
uint32_t uHandleCount = 0;
std::thread::id s_MainThread;
std::function<void(const plat::InputEvent&)> s_NextHandler;
std::function<void(const plat::InputEvent&)> s_WindowHandler;

void onPlatformEvent(const plat::InputEvent& event)
{
    uint32_t handle, id;
    const void* marker;
    if (plat::EventLoop::readPosted(event, handle, id, marker) &&
        AsyncEventTargetImpl::dispatch(handle, id, marker))
        return;
    if (s_WindowHandler)
        s_WindowHandler(event);
    if (s_NextHandler)
        s_NextHandler(event);
}
} // namespace

bool AsyncEventTargetImpl::init()
{
    if (!plat::EventLoop::init())
        return false;
    s_MainThread = std::this_thread::get_id();
    plat::EventLoop::setHandler(&onPlatformEvent);
    return true;
}

void AsyncEventTargetImpl::deInit()
{
    s_NextHandler = nullptr;
    plat::EventLoop::setHandler(nullptr);
    plat::EventLoop::deInit();
}

void AsyncEventTargetImpl::setNextHandler(std::function<void(const plat::InputEvent&)> handler)
{
    s_NextHandler = std::move(handler);
}

void AsyncEventTargetImpl::setWindowHandler(std::function<void(const plat::InputEvent&)> handler)
{
    s_WindowHandler = std::move(handler);
}

uint32_t AsyncEventTargetImpl::getHandle(EventTarget* target)
{
    std::lock_guard lock(s_HandlesGuard);
    s_Handles[++uHandleCount] = target;
    return uHandleCount;
}

void AsyncEventTargetImpl::releaseHandle(uint32_t handle)
{
    std::unique_lock lock(s_HandlesGuard);
    s_Handles.erase(handle);
    if (std::this_thread::get_id() == s_MainThread)
        return;
    s_Delivered.wait(lock, [handle] { return !s_Delivering.contains(handle); });
}

void AsyncEventTargetImpl::postEvent(uint32_t handle, uint32_t id)
{
    plat::EventLoop::post(handle, id, &s_Handles);
}

bool AsyncEventTargetImpl::dispatch(uint32_t handle, uint32_t id, const void* marker)
{
    if (marker != &s_Handles)
        return false;
    dispatchEvent(handle, id);
    return true;
}

void AsyncEventTargetImpl::dispatchEvent(uint32_t handle, uint32_t id)
{
    EventTarget* target;
    {
        std::lock_guard lock(s_HandlesGuard);
        auto it = s_Handles.find(handle);
        if (it == s_Handles.end())
            return;
        target = it->second;
        ++s_Delivering[handle];
    }
    struct EndOfDelivery
    {
        uint32_t handle;
        ~EndOfDelivery()
        {
            std::lock_guard lock(s_HandlesGuard);
            if (--s_Delivering[handle] == 0)
                s_Delivering.erase(handle);
            s_Delivered.notify_all();
        }
    } end{handle};
    target->sendEvent(id, nullptr);
}

} // namespace QV::UIA
