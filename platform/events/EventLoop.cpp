#include "platform/events/EventLoop.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace plat
{

namespace
{
int s_initCount = 0;
std::atomic<uint32_t> s_postedType{0};
std::atomic<bool> s_quit{false};
EventLoop::Handler s_handler;
int s_nextTimerId = 1;

struct TimerSlot
{
    int id;
    std::chrono::steady_clock::time_point due;
    std::chrono::steady_clock::duration period;
    EventLoop::TimerProc proc;
};
// Main thread only; fired by id so that a timer procedure may change the list.
std::vector<TimerSlot>* s_pTimers = nullptr;
} // namespace

bool EventLoop::init()
{
    if (s_initCount++ > 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    {
        std::fprintf(stderr, "event loop: SDL start failed: %s\n", SDL_GetError());
        s_initCount = 0;
        return false;
    }
    // Two types: posted events, and the wake-up that quit() sends.
    uint32_t type = SDL_RegisterEvents(2);
    if (type == uint32_t(-1))
    {
        std::fprintf(stderr, "event loop: no SDL user event type left\n");
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
        s_initCount = 0;
        return false;
    }
    s_postedType = type;
    s_pTimers = new std::vector<TimerSlot>();
    s_quit = false;
    return true;
}

void EventLoop::deInit()
{
    if (s_initCount == 0 || --s_initCount > 0)
        return;
    s_postedType = 0;
    delete s_pTimers;
    s_pTimers = nullptr;
    s_handler = nullptr;
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

bool EventLoop::isInitialised()
{
    return s_initCount > 0;
}

void EventLoop::setHandler(Handler handler)
{
    s_handler = std::move(handler);
}

uint32_t EventLoop::postedEventType()
{
    return s_postedType;
}

bool EventLoop::post(uint32_t code, uint32_t value, const void* marker)
{
    uint32_t type = s_postedType;
    if (type == 0)
        return false;
    SDL_Event event{};
    event.user.type = type;
    event.user.code = int32_t(code);
    event.user.data1 = reinterpret_cast<void*>(uintptr_t(value));
    event.user.data2 = const_cast<void*>(marker);
    return SDL_PushEvent(&event) == 1;
}

bool EventLoop::readPosted(const SDL_Event& event, uint32_t& code, uint32_t& value, const void*& marker)
{
    if (s_postedType == 0 || event.type != s_postedType)
        return false;
    code = uint32_t(event.user.code);
    value = uint32_t(reinterpret_cast<uintptr_t>(event.user.data1));
    marker = event.user.data2;
    return true;
}

int EventLoop::addTimer(int firstMs, int periodMs, TimerProc proc)
{
    if (s_pTimers == nullptr || periodMs <= 0)
        return 0;
    int id = s_nextTimerId++;
    auto now = std::chrono::steady_clock::now();
    s_pTimers->push_back(TimerSlot{id, now + std::chrono::milliseconds(std::max(firstMs, 0)),
                                   std::chrono::milliseconds(periodMs), std::move(proc)});
    return id;
}

void EventLoop::removeTimer(int timerId)
{
    if (s_pTimers == nullptr)
        return;
    std::erase_if(*s_pTimers, [timerId](const TimerSlot& t) { return t.id == timerId; });
}

bool EventLoop::fireDueTimers()
{
    if (s_pTimers == nullptr || s_pTimers->empty())
        return false;
    auto now = std::chrono::steady_clock::now();
    std::vector<int> due;
    for (const TimerSlot& t : *s_pTimers)
        if (t.due <= now)
            due.push_back(t.id);
    for (int id : due)
    {
        // Looked up again: an earlier procedure may have removed it.
        auto it = std::find_if(s_pTimers->begin(), s_pTimers->end(),
                               [id](const TimerSlot& t) { return t.id == id; });
        if (it == s_pTimers->end())
            continue;
        it->due += it->period;
        // Far behind (the loop was blocked): resume from now instead of firing a burst.
        if (it->due + it->period < now)
            it->due = now + it->period;
        TimerProc proc = it->proc; // the procedure may remove its own slot
        proc(id);
        // The procedure may have stopped the loop altogether.
        if (s_pTimers == nullptr)
            return true;
    }
    return !due.empty();
}

int EventLoop::msToNextTimer()
{
    if (s_pTimers == nullptr || s_pTimers->empty())
        return -1;
    auto next = std::min_element(s_pTimers->begin(), s_pTimers->end(),
                                 [](const TimerSlot& a, const TimerSlot& b) { return a.due < b.due; })
                    ->due;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
    return int(std::max<int64_t>(left, 0));
}

void EventLoop::deliver(const SDL_Event& event)
{
    if (event.type == s_postedType + 1)
        return;
    if (s_handler)
        s_handler(event);
}

bool EventLoop::runOnce(int timeoutMs)
{
    bool any = fireDueTimers();
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
    {
        deliver(event);
        any = true;
    }
    if (any || timeoutMs <= 0)
        return any;
    int wait = timeoutMs;
    int timer = msToNextTimer();
    if (timer >= 0)
        wait = std::min(wait, timer);
    if (wait > 0 && SDL_WaitEventTimeout(&event, wait) == 1)
    {
        deliver(event);
        any = true;
    }
    return fireDueTimers() || any;
}

void EventLoop::run()
{
    while (!s_quit)
    {
        int wait = msToNextTimer();
        SDL_Event event;
        // A bounded wait even without timers, so a quit() from another thread is seen promptly
        // when SDL's queue cannot take its wake-up event.
        if (SDL_WaitEventTimeout(&event, wait < 0 ? 100 : std::max(wait, 1)) == 1)
        {
            deliver(event);
            while (!s_quit && SDL_PollEvent(&event) == 1)
                deliver(event);
        }
        if (!s_quit)
            fireDueTimers();
    }
    s_quit = false;
}

void EventLoop::quit()
{
    s_quit = true;
    // Wakes a loop that is waiting; the event itself carries nothing.
    SDL_Event event{};
    event.type = s_postedType + 1;
    if (s_postedType != 0)
        SDL_PushEvent(&event);
}

bool EventLoop::quitRequested()
{
    return s_quit;
}

} // namespace plat
