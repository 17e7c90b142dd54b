#include "app/AutoStoreClock.h"

namespace app
{

bool AutoStoreClock::tick(std::uint64_t changes, bool unstored, Clock::time_point now)
{
    if (!unstored)
    {
        m_bPending = false;
        m_changes = changes;
        return false;
    }
    if (!m_bPending)
    {
        m_bPending = true;
        m_first = m_last = now;
        m_changes = changes;
        return false;
    }
    if (changes != m_changes)
    {
        m_changes = changes;
        m_last = now;
    }
    if (now < m_notBefore || (now - m_last < kQuiet && now - m_first < kLongest))
        return false;
    m_bPending = false;
    return true;
}

void AutoStoreClock::failed(Clock::time_point now)
{
    m_notBefore = now + kLongest;
}

} // namespace app
