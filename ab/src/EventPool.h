// The pool of event records behind an event buffer and its feeding stack.
#pragma once

#include "ab/src/Event.h"
#include "gp/src/AtomicRegularAllocator.h"

#include <atomic>
#include <cstdint>

namespace QV::AB
{

// Lock-free over the foundation's versioned allocator (no ABA). A reservation count in front of
// it makes the audio thread's take exact: take() without growth either finds a record at once or
// drops the request and counts it, so the audio thread never reaches the heap or throws. Takes
// with growth (other threads) add a packet when the pool is dry.
class EventPool
{
public:
    EventPool() = default;
    ~EventPool() { deInit(); }
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    bool init(unsigned long firstCount, unsigned long growthCount);
    void deInit();

    // Any thread. Null when the pool is dry (after a failed growth when allowed); the drop is counted.
    BufferedEvent* take(bool allowGrowth);
    // Any thread; null is ignored.
    void give(BufferedEvent* record);

    // Records refused since init.
    uint32_t getDroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }
    // Records on the free list that takes may still reserve.
    int64_t getFreeCount() const { return m_free.load(std::memory_order_relaxed); }

private:
    bool reserve();

    GP::Atomic::RegularAllocator m_allocator;
    unsigned long m_growthCount = 0;
    // Never above the free list's length: reservations come off before a pop, returns count
    // after their push.
    std::atomic<int64_t> m_free{0};
    std::atomic<uint32_t> m_dropped{0};
};

} // namespace QV::AB
