/*
 * Decides at each tick whether unstored changes are due for writing. The first unstored tick only
 * starts the timing; later ones measure the quiet since the last change or edit, with kLongest as
 * the cap. Returning true ends the wait, and failed holds the next true back.
 */
#include "app/AutoStoreClock.h"

namespace app
{

bool AutoStoreClock::tick(std::uint64_t changes, std::uint64_t edits, bool unstored, Clock::time_point now)
{
    if (!unstored)
    {
        m_bPending = false;
        m_changes = changes;
        m_edits = edits;
        return false;
    }
    if (!m_bPending)
    {
        // The change that made the lists unstored is an edit unless the edits did not move.
        m_bPending = true;
        m_first = m_last = now;
        m_bEdited = edits != m_edits || changes == m_changes;
        m_firstEdit = m_lastEdit = now;
        m_changes = changes;
        m_edits = edits;
        return false;
    }
    if (changes != m_changes)
    {
        m_changes = changes;
        m_last = now;
    }
    if (edits != m_edits)
    {
        m_edits = edits;
        if (!m_bEdited)
            m_firstEdit = now;
        m_bEdited = true;
        m_lastEdit = now;
    }
    if (now < m_notBefore)
        return false;
    const bool quiet = now - m_last >= kQuiet;
    // Changes each second with one edit at 0 s are due at 5 s by the edit's own quiet.
    const bool editQuiet = m_bEdited && (now - m_lastEdit >= kQuiet || now - m_firstEdit >= kLongest);
    if (!quiet && !editQuiet && now - m_first < kLongest)
        return false;
    m_bPending = false;
    return true;
}

void AutoStoreClock::failed(Clock::time_point now)
{
    m_notBefore = now + kLongest;
}

} // namespace app
