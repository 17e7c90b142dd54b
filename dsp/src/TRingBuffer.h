// A single-producer, single-consumer queue of T with a power-of-two number of slots. One slot
// always stays empty, so it holds slot count - 1 items.
//
// Safe for exactly one producer thread and one consumer thread (the audio thread among them):
// each index is written only by its owner and published with an atomic exchange once the slot is
// complete. The producer fills getWriteSlot() in place and calls publish(); the consumer uses
// getReadSlot() in place and calls release(). Nothing here allocates after construction.
#pragma once

#include "gp/src/AtomicCounter.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <vector>

template <typename T> class TRingBuffer
{
public:
    // The slot count is capacity rounded up to a power of two; every slot starts as a copy of fill.
    TRingBuffer(unsigned long capacity, const T& fill) : m_vBuffer(slotCount(capacity), fill)
    {
        m_uMask = static_cast<uint32_t>(m_vBuffer.size() - 1);
    }
    ~TRingBuffer() = default;
    TRingBuffer(const TRingBuffer&) = delete;
    TRingBuffer& operator=(const TRingBuffer&) = delete;

    uint32_t getSlotCount() const { return static_cast<uint32_t>(m_vBuffer.size()); }
    uint32_t getOccupied() const { return static_cast<uint32_t>(m_write.get() - m_read.get()) & m_uMask; }
    uint32_t getFree() const
    {
        // A ring without slots has nothing to offer; the mask formula would claim 2^32 - 1.
        if (m_vBuffer.empty())
            return 0;
        return static_cast<uint32_t>(m_read.get() - m_write.get() - 1) & m_uMask;
    }

    // Producer side: only when getFree() > 0.
    T& getWriteSlot() { return m_vBuffer[static_cast<uint32_t>(m_write.get())]; }
    void publish() { m_write.exchange(static_cast<int32_t>((m_write.get() + 1) & m_uMask)); }

    // Consumer side: only when getOccupied() > 0.
    T& getReadSlot() { return m_vBuffer[static_cast<uint32_t>(m_read.get())]; }
    // The offset-th occupied slot after the read position; offset < getOccupied().
    T& getReadSlot(uint32_t offset) { return m_vBuffer[(static_cast<uint32_t>(m_read.get()) + offset) & m_uMask]; }
    void release() { m_read.exchange(static_cast<int32_t>((m_read.get() + 1) & m_uMask)); }

private:
    static size_t slotCount(unsigned long capacity)
    {
        // The indices are 32-bit counters; a larger ring is an allocation the system cannot make.
        if (capacity > (1ul << 31))
            throw std::length_error("TRingBuffer: too many slots");
        return capacity == 0 ? 0 : std::bit_ceil(static_cast<size_t>(capacity));
    }

    std::vector<T> m_vBuffer;
    uint32_t m_uMask = 0;
    QV::GP::AtomicCounter m_read;
    QV::GP::AtomicCounter m_write;
};
