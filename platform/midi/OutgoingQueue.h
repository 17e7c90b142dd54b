// Short messages on their way out of a MIDI backend: any thread (the audio thread too) adds
// one without waiting or allocating; the backend's own thread takes them in the order added.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace plat::midi
{

class OutgoingQueue
{
public:
    static constexpr size_t c_uMaxBytes = 4;

    explicit OutgoingQueue(size_t capacity);

    // False when the queue is full or the message is not 1 to 4 bytes; nothing is added then.
    bool push(int destination, const uint8_t* bytes, size_t count);

    // One thread only: hands every message added so far to take(destination, bytes, count).
    template <typename Take>
    void drain(Take&& take)
    {
        for (;;)
        {
            Cell& cell = m_cells[m_uDequeue % m_uCapacity];
            if (cell.sequence.load(std::memory_order_acquire) != m_uDequeue + 1)
                return;
            take(cell.destination, cell.bytes, static_cast<size_t>(cell.count));
            cell.sequence.store(m_uDequeue + m_uCapacity, std::memory_order_release);
            ++m_uDequeue;
        }
    }

private:
    // Bounded multi-producer queue (sequence numbers per cell): a cell's sequence tells whether
    // it is free, so a reused cell cannot be mistaken for a free one (no ABA).
    struct Cell
    {
        std::atomic<size_t> sequence;
        int destination;
        uint8_t count;
        uint8_t bytes[c_uMaxBytes];
    };

    size_t m_uCapacity;
    std::unique_ptr<Cell[]> m_cells;
    std::atomic<size_t> m_uEnqueue{0};
    size_t m_uDequeue = 0;
};

} // namespace plat::midi
