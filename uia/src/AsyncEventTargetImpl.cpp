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
// The handles of all targets. Made on first use and never destroyed: targets owned by static
// objects release their handles while the process's static objects are torn down, in an order
// no translation unit controls (after an exit from inside a library call, too).
struct Handles
{
    // The guard is held only to look up, insert and remove, never while a target runs: a handler
    // may wait on a thread that gets or releases handles, and that thread must not wait for it.
    std::mutex guard;
    std::condition_variable delivered;
    std::map<uint32_t, EventTarget*> targets;
    // Handles whose target is inside a delivery now, with the nesting depth (nested main loops).
    std::map<uint32_t, int> delivering;
    uint32_t count = 0;
};

Handles& handles()
{
    static Handles* const s_handles = new Handles;
    return *s_handles;
}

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
    Handles& all = handles();
    std::lock_guard lock(all.guard);
    all.targets[++all.count] = target;
    return all.count;
}

void AsyncEventTargetImpl::releaseHandle(uint32_t handle)
{
    Handles& all = handles();
    std::unique_lock lock(all.guard);
    all.targets.erase(handle);
    if (std::this_thread::get_id() == s_MainThread)
        return;
    all.delivered.wait(lock, [&all, handle] { return !all.delivering.contains(handle); });
}

void AsyncEventTargetImpl::postEvent(uint32_t handle, uint32_t id)
{
    plat::EventLoop::post(handle, id, &handles());
}

bool AsyncEventTargetImpl::dispatch(uint32_t handle, uint32_t id, const void* marker)
{
    if (marker != &handles())
        return false;
    dispatchEvent(handle, id);
    return true;
}

void AsyncEventTargetImpl::dispatchEvent(uint32_t handle, uint32_t id)
{
    Handles& all = handles();
    EventTarget* target;
    {
        std::lock_guard lock(all.guard);
        auto it = all.targets.find(handle);
        if (it == all.targets.end())
            return;
        target = it->second;
        ++all.delivering[handle];
    }
    struct EndOfDelivery
    {
        Handles& all;
        uint32_t handle;
        ~EndOfDelivery()
        {
            std::lock_guard lock(all.guard);
            if (--all.delivering[handle] == 0)
                all.delivering.erase(handle);
            all.delivered.notify_all();
        }
    } end{all, handle};
    target->sendEvent(id, nullptr);
}

} // namespace QV::UIA
