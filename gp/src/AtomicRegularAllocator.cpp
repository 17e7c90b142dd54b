/*
 * Hands out fixed-size elements from heap packets through a lock-free free list. init() fixes the
 * layout and the index arithmetic; allocNewPacket() builds a packet, publishes its slot addresses
 * and only then pushes its elements as one chain, so that elementAt() can resolve each index found
 * on the list. allocate() pops the head and deallocate() pushes an element back, both by swapping
 * a word that pairs an index with a version. Linked packets return to the heap only in deInit().
 */
#include "gp/src/AtomicRegularAllocator.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace QV::GP::Atomic
{

namespace
{
constexpr size_t kAlignment = 32;
constexpr size_t kWord = sizeof(void*);
// Packet slots per pool: with packets of n elements a pool holds at most about 4,096 n elements.
constexpr uint32_t kMaxSlots = 4096;

size_t roundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

// In front of every user area (padded to 32 bytes in the aligned mode).
struct RegularAllocator::ElementHeader
{
    // Index of the next free element while this one is free.
    std::atomic<uint32_t> next;
    // This element's own index, written once when its packet is made.
    uint32_t self;
};

bool RegularAllocator::init(unsigned long elementSize, unsigned long firstCount, unsigned long growthCount,
                            unsigned int flags)
{
    if (m_bInitialised)
        return true;
    const bool aligned = (flags & eAligned) != 0;
    m_flags = flags;
    m_elementSize = elementSize;
    // The first word of a packet links it to the next one; the rest of this header is padding.
    m_packetHeaderSize = aligned ? kAlignment : roundUp(kWord, alignof(std::max_align_t));
    m_elementHeaderSize = aligned ? kAlignment : roundUp(sizeof(ElementHeader), kWord);
    // With 8-byte pointers, 20-byte elements take 20 + 8 = 28, rounded to 32 bytes; in the aligned
    // mode they take 20 + 32 = 52, rounded to 64.
    m_slotSize =
        roundUp(std::max<size_t>(elementSize + m_elementHeaderSize, kWord), aligned ? kAlignment : kWord);
    firstCount = std::max(1ul, firstCount);
    m_growthCount = growthCount != 0 ? growthCount : firstCount;

    const unsigned long perSlot = std::max(firstCount, m_growthCount);
    // Rounds a slot up to a power of two so that an index splits by shift and mask. For 100
    // elements bit_width(99) is 7, which gives 128 indices per slot; the unused ones are never put
    // on the list.
    m_indexShift = std::min<uint32_t>(static_cast<uint32_t>(std::bit_width(perSlot - 1)), 31);
    // Index kNull must stay out of reach.
    const uint64_t reachable = (uint64_t{1} << (32 - m_indexShift)) - 1;
    m_slotCapacity = static_cast<uint32_t>(std::min<uint64_t>(kMaxSlots, reachable));
    m_pSlots = new (std::nothrow) std::atomic<char*>[m_slotCapacity];
    if (m_pSlots == nullptr)
        return false;
    for (uint32_t slot = 0; slot < m_slotCapacity; ++slot)
        m_pSlots[slot].store(nullptr, std::memory_order_relaxed);
    m_slotsUsed.store(0);
    m_packets.store(nullptr);
    m_freeHead.store(kNull);
    // Must be set before the call below, because allocNewPacket() refuses to work on an
    // uninitialised pool.
    m_bInitialised = true;
    allocNewPacket(firstCount);
    return true;
}

void RegularAllocator::deInit()
{
    if (!m_bInitialised)
        return;
    void* packet = m_packets.exchange(nullptr);
    while (packet != nullptr)
    {
        // The link lives inside the packet, so it has to be read before the packet is freed.
        void* next = *static_cast<void**>(packet);
        std::free(packet);
        packet = next;
    }
    delete[] m_pSlots;
    m_pSlots = nullptr;
    m_slotCapacity = 0;
    m_slotsUsed.store(0);
    m_freeHead.store(kNull);
    m_bInitialised = false;
}

RegularAllocator::ElementHeader* RegularAllocator::elementAt(uint32_t index) const
{
    const uint32_t slot = index >> m_indexShift;
    const uint32_t offset = index & ((uint32_t{1} << m_indexShift) - 1);
    char* base = m_pSlots[slot].load(std::memory_order_acquire);
    return reinterpret_cast<ElementHeader*>(base + static_cast<size_t>(offset) * m_slotSize);
}

bool RegularAllocator::allocNewPacket(unsigned long count)
{
    if (!m_bInitialised || count == 0)
        return false;
    const uint64_t perSlot = uint64_t{1} << m_indexShift;
    // Rounds up: 300 elements at 128 per slot need (300 + 127) / 128 = 3 slots.
    const uint64_t slotsNeeded = (count + perSlot - 1) / perSlot;
    if (slotsNeeded > m_slotCapacity)
        return false;
    const bool aligned = (m_flags & eAligned) != 0;
    void* block = std::malloc(m_packetHeaderSize + count * m_slotSize + (aligned ? kAlignment : 0));
    if (block == nullptr)
        return false;

    // Reserve consecutive slots; a pool out of index room stays as it was.
    uint32_t first = m_slotsUsed.load();
    // A failed swap reloads first, so the room check runs again on the current value before each
    // attempt.
    do
    {
        if (first + slotsNeeded > m_slotCapacity)
        {
            std::free(block);
            return false;
        }
    } while (!m_slotsUsed.compare_exchange_weak(first, static_cast<uint32_t>(first + slotsNeeded)));

    char* elements = static_cast<char*>(block) + m_packetHeaderSize;
    if (aligned)
    {
        const auto address = reinterpret_cast<uintptr_t>(elements);
        // The outer modulo keeps an aligned address in place: a remainder of 16 moves it by 16, a
        // remainder of 0 by 0. The extra 32 bytes requested from malloc cover the shift.
        elements += (kAlignment - address % kAlignment) % kAlignment;
    }
    // Puts the header directly in front of the user area, after any padding, so deallocate() finds
    // it by stepping back sizeof(ElementHeader) in both modes.
    const size_t headerOffset = m_elementHeaderSize - sizeof(ElementHeader);
    const uint32_t firstIndex = first << m_indexShift;
    ElementHeader* last = nullptr;
    for (unsigned long i = 0; i < count; ++i)
    {
        auto* header = new (elements + i * m_slotSize + headerOffset) ElementHeader;
        header->self = firstIndex + static_cast<uint32_t>(i);
        // Links the packet's elements in index order. The kNull in the last one is replaced by
        // pushChain() with the previous head.
        header->next.store(i + 1 < count ? header->self + 1 : kNull, std::memory_order_relaxed);
        last = header;
    }
    // The header sits at the end of the element header; slot addresses point at headers.
    for (uint64_t s = 0; s < slotsNeeded; ++s)
        m_pSlots[first + s].store(elements + headerOffset + s * perSlot * m_slotSize,
                                  std::memory_order_release);

    // Packet stack: push only while the pool runs, so no ABA is possible here.
    void* head = m_packets.load();
    do
    {
        *static_cast<void**>(block) = head;
    } while (!m_packets.compare_exchange_weak(head, block));

    // Comes after the slot addresses are stored: once the chain is on the list, another thread may
    // pop from it and look those addresses up.
    pushChain(firstIndex, last);
    return true;
}

void RegularAllocator::pushChain(uint32_t first, ElementHeader* last)
{
    uint64_t head = m_freeHead.load(std::memory_order_acquire);
    uint64_t next;
    do
    {
        // The cast keeps the low half of the head, the index of the first free element. It is
        // written again on each retry, since the head may have changed.
        last->next.store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        next = ((head >> 32) + 1) << 32 | first;
    } while (
        !m_freeHead.compare_exchange_weak(head, next, std::memory_order_acq_rel, std::memory_order_acquire));
}

void* RegularAllocator::allocate()
{
    if (!m_bInitialised)
        throw std::bad_alloc();
    uint64_t head = m_freeHead.load(std::memory_order_acquire);
    for (;;)
    {
        const auto index = static_cast<uint32_t>(head);
        if (index == kNull)
        {
            if (!allocNewPacket(m_growthCount))
                throw std::bad_alloc();
            // Other threads may already have emptied the new packet, so the head is read and
            // tested afresh.
            head = m_freeHead.load(std::memory_order_acquire);
            continue;
        }
        ElementHeader* element = elementAt(index);
        const uint64_t next = ((head >> 32) + 1) << 32 | element->next.load(std::memory_order_relaxed);
        if (m_freeHead.compare_exchange_weak(head, next, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
            return reinterpret_cast<char*>(element) + sizeof(ElementHeader);
    }
}

void RegularAllocator::deallocate(void* element)
{
    if (element == nullptr)
        return;
    auto* header = reinterpret_cast<ElementHeader*>(static_cast<char*>(element) - sizeof(ElementHeader));
    // The stored index spares a search for the packet the element belongs to; the element goes
    // back as a chain of one.
    pushChain(header->self, header);
}

} // namespace QV::GP::Atomic
