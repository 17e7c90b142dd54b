// One subscription to the application's master timer; its address is the HEventTimer handle.
#pragma once

#include "uia/src/events/EventTarget.h"

namespace QV::UIA::DETAIL
{

// Main thread only.
class EventTimerSubscription
{
public:
    EventTimerSubscription(EventTarget* target, int interval, int priority)
        : m_iInterval(interval), m_iRemaining(interval), m_iPriority(priority), m_pTarget(target)
    {
    }

    // One master tick of `period` ms. Sends event 2 on the first tick at or after the due time.
    // The overshoot is carried into the next countdown so that the average interval holds even
    // when the interval is not a multiple of the period (25 ms at 20 ms fires 4 times in 100 ms).
    void tick(int period);
    void setUnsubscribe() { m_bUnsubscribe = true; }
    bool isUnsubscribeMarked() const { return m_bUnsubscribe; }
    bool isDispatching() const { return m_iDispatchDepth > 0; }
    EventTarget* getTarget() const { return m_pTarget; }
    int getInterval() const { return m_iInterval; }
    int getPriority() const { return m_iPriority; }

    EventTimerSubscription* m_pPrev = nullptr;
    EventTimerSubscription* m_pNext = nullptr;

private:
    int m_iInterval;
    int m_iRemaining;
    int m_iPriority;
    EventTarget* m_pTarget;
    int m_iDispatchDepth = 0;
    bool m_bUnsubscribe = false;
};

} // namespace QV::UIA::DETAIL
