/*
 * Lets several threads append short messages to a fixed ring without a lock. A producer claims a
 * position by advancing m_uEnqueue, fills that cell, then publishes it by storing position + 1,
 * the value drain looks for. Once drain has taken the message it stores position + capacity, which
 * frees the cell for the next lap.
 */
#include "platform/midi/OutgoingQueue.h"

namespace plat::midi
{

OutgoingQueue::OutgoingQueue(size_t capacity) : m_uCapacity(capacity), m_cells(std::make_unique<Cell[]>(capacity))
{
    for (size_t i = 0; i < capacity; ++i)
        m_cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool OutgoingQueue::push(int destination, const uint8_t* bytes, size_t count)
{
    if (count == 0 || count > c_uMaxBytes)
        return false;
    size_t position = m_uEnqueue.load(std::memory_order_relaxed);
    for (;;)
    {
        Cell& cell = m_cells[position % m_uCapacity];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
        if (diff == 0)
        {
            if (m_uEnqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.destination = destination;
                cell.count = static_cast<uint8_t>(count);
                std::memcpy(cell.bytes, bytes, count);
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (diff < 0)
        {
            // With a capacity of 4, position 4 maps to cell 0; while that cell still holds
            // sequence 1, diff is -3 and the queue is full.
            return false;
        }
        else
        {
            position = m_uEnqueue.load(std::memory_order_relaxed);
        }
    }
}

} // namespace plat::midi
