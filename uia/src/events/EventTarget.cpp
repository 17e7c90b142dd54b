/*
 * Timer calls of an event target are forwarded to a service installed at run time; until one is
 * installed, subscribing yields null and unsubscribing does nothing.
 */
#include "uia/src/events/EventTarget.h"

namespace QV::UIA
{

namespace
{
// Main thread only, like the timer itself.
const EventTarget::TimerService* s_pTimerService = nullptr;
} // namespace

void EventTarget::setTimerService(const TimerService* service)
{
    // Only the pointer is kept, so the service must outlive its use here.
    s_pTimerService = service;
}

HEventTimer EventTarget::setEventTimer(int interval, int priority)
{
    if (s_pTimerService == nullptr)
        return nullptr;
    return s_pTimerService->subscribe(this, interval, priority);
}

void EventTarget::killEventTimer(HEventTimer timer)
{
    if (timer == nullptr || s_pTimerService == nullptr)
        return;
    s_pTimerService->unsubscribe(this, timer);
}

} // namespace QV::UIA
