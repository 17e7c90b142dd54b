#include "uia/src/EventTimerSubscription.h"

namespace QV::UIA::DETAIL
{

void EventTimerSubscription::tick(int period)
{
    m_iRemaining -= period;
    if (m_iRemaining > 0)
        return;
    m_iRemaining += m_iInterval;
    // An interval shorter than the period fires every tick; it must not build up a debt that
    // would keep firing it after the interval is raised again.
    if (m_iRemaining <= 0)
        m_iRemaining = m_iInterval;
    struct DepthScope
    {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } scope(m_iDispatchDepth);
    TimerEventData data(this, m_iInterval);
    m_pTarget->sendEvent(kEventTimer, &data);
}

} // namespace QV::UIA::DETAIL
