// The base of everything that receives events.
#pragma once

#include "uia/src/events/EventData.h"

namespace QV::UIA
{

class EventTarget
{
public:
    EventTarget() = default;
    // Copying a target copies nothing: subscriptions and hooks stay with the original.
    EventTarget(const EventTarget&) {}
    EventTarget& operator=(const EventTarget&) { return *this; }
    virtual ~EventTarget() = default;

    // Both answer whether the event was handled.
    virtual bool sendEvent(uint32_t id, EventData* data) { return onEvent(id, data); }
    virtual bool onEvent(uint32_t id, EventData* data) { return false; }

    // Subscribes to the application's master timer (main thread): event 2 every `interval` ms,
    // 0 meaning the master period. Null without an application.
    HEventTimer setEventTimer(int interval, int priority);
    // Ignores null and subscriptions of other targets.
    void killEventTimer(HEventTimer timer);

    // The master timer belongs to the application layer, which installs its service when an
    // application is made, so that the event base links without the window system. Main thread.
    struct TimerService
    {
        HEventTimer (*subscribe)(EventTarget* target, int interval, int priority);
        void (*unsubscribe)(EventTarget* target, HEventTimer timer);
    };
    static void setTimerService(const TimerService* service);
};

} // namespace QV::UIA
