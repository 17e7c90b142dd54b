#include "ab/src/EventPool.h"

#include <new>

namespace QV::AB
{

bool EventPool::init(unsigned long firstCount, unsigned long growthCount)
{
    m_growthCount = growthCount;
    // The first packet is made explicitly so that the count knows whether it exists.
    if (!m_allocator.init(sizeof(BufferedEvent), 1, growthCount, 0))
        return false;
    // init made one record; take it into the count, then add the wanted first packet.
    m_free.store(1);
    if (firstCount > 1 && m_allocator.allocNewPacket(firstCount - 1))
        m_free.fetch_add(static_cast<int64_t>(firstCount - 1));
    m_dropped.store(0);
    return true;
}

void EventPool::deInit()
{
    m_allocator.deInit();
    m_free.store(0);
}

bool EventPool::reserve()
{
    int64_t n = m_free.load(std::memory_order_relaxed);
    while (n > 0)
        if (m_free.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

BufferedEvent* EventPool::take(bool allowGrowth)
{
    if (!m_allocator.isInitialised())
    {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    while (!reserve())
    {
        if (!allowGrowth || !m_allocator.allocNewPacket(m_growthCount))
        {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        m_free.fetch_add(static_cast<int64_t>(m_growthCount), std::memory_order_acq_rel);
    }
    // A reservation guarantees a free record, so this pop never grows the pool.
    return new (m_allocator.allocate()) BufferedEvent();
}

void EventPool::give(BufferedEvent* record)
{
    if (record == nullptr)
        return;
    m_allocator.deallocate(record);
    m_free.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace QV::AB
