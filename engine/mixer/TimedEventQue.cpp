/*
 * Keeps values in an array ordered by time, so a fetch takes the due run from the front and moves
 * the rest down.
 */
#include "engine/mixer/TimedEventQue.h"

#include <algorithm>

namespace engine::mixer
{

void TimedEventQue::addEvent(uint32_t uTime, float fValue)
{
    if (m_uCount == c_uCapacity)
        m_uCount = 0;
    m_events[m_uCount++] = Event{uTime, fValue};
}

bool TimedEventQue::fetchEvent(uint32_t uTime, float* pValue, bool bCombine)
{
    // A negative shift wraps to a subtraction: time 100 with shift -30 looks for entries up to 70.
    const uint32_t t = uTime + static_cast<uint32_t>(m_iTimeShift);
    if (m_uCount == 0 || m_events[0].m_uTime > t)
        return false;
    uint32_t n = 0;
    float fLast = 0.0f;
    float fCombined = m_events[0].m_fValue;
    while (n < m_uCount && m_events[n].m_uTime <= t)
    {
        fLast = m_events[n].m_fValue;
        fCombined = std::max(fCombined, fLast);
        ++n;
    }
    if (pValue)
        *pValue = bCombine ? fCombined : fLast;
    std::copy(m_events.begin() + n, m_events.begin() + m_uCount, m_events.begin());
    m_uCount -= n;
    return true;
}

} // namespace engine::mixer
