/*
 * Tracks which frames of a stream are held in a circular store, using a committed and a pending
 * window, each a first frame and a count. An addUpdate call widens the pending window, setFrames
 * fills it, and commitUpdate makes it the committed one or abortUpdate drops it. When the store is
 * full, the committed window is trimmed at the far end before any slot is rewritten.
 */
#include "dsp/src/FrameRingBuffer.h"

#include <cstring>

// Capacity must not be zero, because slot divides by it.
void FrameRingBuffer::init(unsigned frameSize, unsigned capacity)
{
    m_pData.reset(new unsigned char[static_cast<size_t>(frameSize) * capacity]);
    m_uFrameSize = frameSize;
    m_uCapacity = capacity;
    newBorders(0);
}

void FrameRingBuffer::newBorders(unsigned first)
{
    m_iFirst = m_iPendingFirst = static_cast<int32_t>(first);
    m_iCount = m_iPendingCount = 0;
}

// With capacity 8 and frames 10 to 17 held, adding 3 makes 7 to 14 pending and leaves 10 to 14
// committed, as 15 to 17 share slots with 7 to 9. n must not exceed the capacity, or the committed
// count turns negative.
int FrameRingBuffer::addUpdateLeft(unsigned n)
{
    const int32_t grow = static_cast<int32_t>(n);
    const int32_t capacity = static_cast<int32_t>(m_uCapacity);
    m_iPendingFirst = m_iFirst - grow;
    m_iPendingCount = m_iCount + grow;
    if (m_iPendingCount > capacity)
    {
        // The rightmost committed frames share slots with the new ones on the left.
        m_iCount = capacity - grow;
        m_iPendingCount = capacity;
    }
    return m_iPendingFirst;
}

// With capacity 8 and frames 10 to 17 held, adding 3 returns 18, leaves 13 to 17 committed and
// makes 13 to 20 pending.
int FrameRingBuffer::addUpdateRight(unsigned n)
{
    const int32_t grow = static_cast<int32_t>(n);
    const int32_t capacity = static_cast<int32_t>(m_uCapacity);
    const int32_t fillFrom = m_iFirst + m_iCount;
    m_iPendingFirst = m_iFirst;
    m_iPendingCount = m_iCount + grow;
    if (m_iPendingCount > capacity)
    {
        // The leftmost committed frames share slots with the new ones on the right.
        m_iFirst = fillFrom + grow - capacity;
        m_iCount = capacity - grow;
        m_iPendingFirst = m_iFirst;
        m_iPendingCount = capacity;
    }
    return fillFrom;
}

void FrameRingBuffer::commitUpdate()
{
    m_iFirst = m_iPendingFirst;
    m_iCount = m_iPendingCount;
}

// Frames given up when the window was grown do not come back; only the pending growth is undone.
void FrameRingBuffer::abortUpdate()
{
    m_iPendingFirst = m_iFirst;
    m_iPendingCount = m_iCount;
}

// Counts from f to the window's end, including any gap if f lies before the window.
unsigned FrameRingBuffer::getAvailableRight(int f) const
{
    const int32_t end = m_iFirst + m_iCount;
    return f < end ? static_cast<unsigned>(end - f) : 0;
}

unsigned FrameRingBuffer::getAvailableLeft(int f) const
{
    if (m_iFirst <= 0)
        return kUnlimited;
    return f < m_iFirst ? 0 : static_cast<unsigned>(f - m_iFirst);
}

int FrameRingBuffer::getDataDistance(int f) const
{
    if (f < m_iFirst)
        return f - m_iFirst;
    const int32_t end = m_iFirst + m_iCount;
    return f < end ? 0 : f - end;
}

// The remainder of a negative number is negative in C++, so capacity is added and the remainder
// taken again: frame -3 with capacity 8 lands in slot 5.
unsigned char* FrameRingBuffer::slot(int f) const
{
    const int64_t capacity = m_uCapacity;
    const int64_t index = ((static_cast<int64_t>(f) % capacity) + capacity) % capacity;
    return m_pData.get() + static_cast<size_t>(index) * m_uFrameSize;
}

bool FrameRingBuffer::getFrame(int f, void* dst) const
{
    if (!isAvailable(f))
    {
        std::memset(dst, 0, m_uFrameSize);
        return false;
    }
    std::memcpy(dst, slot(f), m_uFrameSize);
    return true;
}

// Skipped frames still use up their place in src, so the rest stay aligned. The result is true
// even if nothing was stored.
bool FrameRingBuffer::setFrames(int first, const void* src, unsigned n)
{
    const auto* bytes = static_cast<const unsigned char*>(src);
    for (unsigned i = 0; i < n; ++i)
    {
        const int f = first + static_cast<int>(i);
        if (isInProgress(f))
            std::memcpy(slot(f), bytes + static_cast<size_t>(i) * m_uFrameSize, m_uFrameSize);
    }
    return true;
}
