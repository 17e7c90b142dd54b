/*
 * Forwards reads, writes and seeks to another storage and translates between its absolute
 * positions and those relative to the range. No position is kept here: it is asked from the
 * storage below when needed, so moving that storage directly moves this one too. A seek takes over
 * a bad state from below, or sets its own when it leaves the range or reaches the end.
 */
#include "gp/src/RangeLimitingStorage.h"

namespace QV::GP
{

RangeLimitingStorage::~RangeLimitingStorage()
{
    deInit();
}

bool RangeLimitingStorage::inside(int64_t position) const
{
    if (position < m_start)
        return false;
    // The end itself counts as inside: with start 100 and length 50, positions 100 to 150 pass.
    // The sum is made in 64 bits so that it cannot wrap.
    return m_length == 0 || position <= static_cast<int64_t>(m_start) + m_length;
}

bool RangeLimitingStorage::init(uint32_t start, uint32_t length, IStorage* below, bool ownsBelow)
{
    deInit();
    if (below == nullptr)
        return false;
    m_pBelow = below;
    m_bOwnsBelow = ownsBelow;
    m_start = start;
    m_length = length;
    setAccessMode(below->getAccessMode());
    setState(eStateOk);
    if (inside(below->getPos()))
        return true;
    deInit();
    return false;
}

void RangeLimitingStorage::deInit()
{
    if (m_bOwnsBelow)
        delete m_pBelow;
    m_pBelow = nullptr;
    m_bOwnsBelow = false;
    m_start = 0;
    m_length = 0;
    markClosed();
}

uint32_t RangeLimitingStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    if (m_length != 0)
    {
        int64_t position = m_pBelow->getPos();
        if (!inside(position))
            return 0;
        // At position 130 of a range from 100 to 150, a request for 64 bytes is cut to 20; at 150
        // it is cut to 0.
        int64_t left = static_cast<int64_t>(m_start) + m_length - position;
        if (count > left)
            count = static_cast<uint32_t>(left);
    }
    return m_pBelow->read(buffer, count);
}

uint32_t RangeLimitingStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    return m_pBelow->write(buffer, count);
}

int64_t RangeLimitingStorage::getPos() const
{
    if (m_pBelow == nullptr)
        return -1;
    const int64_t position = m_pBelow->getPos();
    return inside(position) ? position - m_start : -1;
}

bool RangeLimitingStorage::getStoragePos(int& position) const
{
    if (m_pBelow == nullptr)
    {
        position = -1;
        return false;
    }
    const int64_t below = m_pBelow->getPos();
    position = static_cast<int>(below);
    if (!inside(below))
        return false;
    position = static_cast<int>(below - m_start);
    return true;
}

void RangeLimitingStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!isOpen())
        return;
    if (offset < 0 && origin != eSeekFromCurrent)
    {
        setState(eStateError);
        return;
    }
    switch (origin)
    {
    case eSeekFromCurrent:
        // Only the relative seek asks for a usable state; the absolute ones can set an open
        // storage back to Ok.
        if (!isUsable())
            return;
        m_pBelow->seek(offset, eSeekFromCurrent);
        break;
    case eSeekFromStart:
        m_pBelow->seek(m_start + offset, eSeekFromStart);
        break;
    case eSeekFromEnd:
        if (m_length != 0)
        {
            // A larger offset would land before the start of the range.
            if (offset > static_cast<int64_t>(m_length))
            {
                setState(eStateError);
                return;
            }
            // Offset 10 in a range from 100 to 150 seeks to 140.
            m_pBelow->seek(static_cast<int64_t>(m_start) + m_length - offset, eSeekFromStart);
        }
        else
            m_pBelow->seek(offset, eSeekFromEnd);
        break;
    default:
        break;
    }
    if (m_pBelow->getState() != eStateOk)
    {
        setState(m_pBelow->getState());
        return;
    }
    // The storage below has already moved by now: leaving the range marks the error here but does
    // not move it back.
    int64_t position = m_pBelow->getPos();
    if (!inside(position))
        setState(eStateError);
    else if (m_length != 0 && position == static_cast<int64_t>(m_start) + m_length)
        setState(eStateEndReached);
    else
        setState(eStateOk);
}

} // namespace QV::GP
