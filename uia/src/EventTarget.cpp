/*
 * Starts and stops an event target's timers through the application object, doing nothing when
 * there is none.
 */
#include "uia/src/EventTarget.h"

#include "uia/src/Application.h"
#include "uia/src/EventTimerSubscription.h"

namespace QV::UIA
{

HEventTimer EventTarget::setEventTimer(int interval, int priority)
{
    Application* app = Application::getApplication();
    if (app == nullptr)
        return nullptr;
    // Interval 0 takes the application's master timer timeout instead.
    if (interval == 0)
        interval = app->getMasterTimerTimeout();
    return app->subscribeEventTimer(this, interval, priority);
}

void EventTarget::killEventTimer(HEventTimer timer)
{
    Application* app = Application::getApplication();
    // A target can stop only its own timers; the null test must precede the read through the
    // handle.
    if (timer == nullptr || app == nullptr || timer->getTarget() != this)
        return;
    app->unsubscribeEventTimer(timer);
}

} // namespace QV::UIA
