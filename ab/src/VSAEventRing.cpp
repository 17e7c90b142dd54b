/*
 * Adds one event to the ring without waiting: the flag is tried once, and a refused event only
 * raises the drop count.
 */
#include "ab/src/VSATypes.h"

namespace QV::AB
{

bool VSAEventRing::push(const VSAEvent& event)
{
    if (writing.test_and_set(std::memory_order_acquire))
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const int32_t write = writePos.load(std::memory_order_relaxed);
    // One slot stays free to tell full from empty, so at most 4095 of 4096 slots hold unread
    // events.
    const int32_t next = write + 1 == capacity ? 0 : write + 1;
    const bool full = next == readPos.load(std::memory_order_acquire);
    if (full)
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        slots[write] = event;
        // The slot is complete before the reader can see it.
        writePos.store(next, std::memory_order_release);
    }
    writing.clear(std::memory_order_release);
    return !full;
}

} // namespace QV::AB
