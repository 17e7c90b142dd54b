// A lock-free pool of fixed-size elements, for records queued to the audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace QV::GP::Atomic
{

// Taking and returning elements is safe from any number of threads at once, the audio thread
// included: both are compare-and-swap loops on the free-list head and never block. Making a
// packet calls the C heap, which the audio thread reaches only when the pool runs dry.
//
// The free-list head is a 64-bit word of a 32-bit element index and a 32-bit version that every
// change increments, so a head that was popped and pushed back between another thread's read and
// its compare-and-swap is never mistaken for the one it read (no ABA). Indices map to addresses
// through a table of packet slots filled once per packet; packets stay until deInit, so a stale
// read of a free element's link reads valid memory and is only ever discarded.
class RegularAllocator
{
public:
    enum eFlags : uint32_t
    {
        eAligned = 1u << 2 // every user area starts on a 32-byte boundary
    };

    RegularAllocator() = default;
    // Frees nothing: owners call deInit.
    virtual ~RegularAllocator() = default;
    RegularAllocator(const RegularAllocator&) = delete;
    RegularAllocator& operator=(const RegularAllocator&) = delete;

    // Element size, elements in the first packet, elements per later packet (0: as the first)
    // and flags. True also when the first packet could not be made (the first take tries again);
    // false only when the pool's index table cannot be had. An initialised pool answers true.
    bool init(unsigned long elementSize, unsigned long firstCount, unsigned long growthCount,
              unsigned int flags);
    // Frees every packet; elements still in use become invalid. Not concurrent with other calls.
    void deInit();
    bool isInitialised() const { return m_bInitialised; }

    // Makes a packet of that many elements and puts them on the free list; false when the
    // memory (or index room) is not there, with the pool unchanged.
    bool allocNewPacket(unsigned long count);

    // Takes an element's user area, making a packet of the growth count when the free list is
    // empty; throws std::bad_alloc when that fails.
    void* allocate();
    // Returns a user area taken from this pool; null is ignored.
    void deallocate(void* element);

    // Bytes from an element's start to its user area.
    size_t getPayloadOffset() const { return m_elementHeaderSize; }
    unsigned long getGrowthCount() const { return m_growthCount; }
    size_t getSlotSize() const { return m_slotSize; }

private:
    struct ElementHeader;

    static constexpr uint32_t kNull = 0xFFFFFFFFu;

    ElementHeader* elementAt(uint32_t index) const;
    void pushChain(uint32_t first, ElementHeader* last);

    size_t m_elementSize = 0;
    size_t m_slotSize = 0;
    unsigned long m_growthCount = 0;
    size_t m_packetHeaderSize = 0;
    size_t m_elementHeaderSize = 0;
    uint32_t m_flags = 0;
    bool m_bInitialised = false;
    // Packets, a stack through the first word of each; only pushed while the pool runs.
    std::atomic<void*> m_packets{nullptr};
    // Version in the high 32 bits, index of the first free element in the low 32 bits.
    std::atomic<uint64_t> m_freeHead{kNull};

    // Slot s holds the address of the element with index s << m_indexShift; a packet takes as
    // many consecutive slots as it needs.
    std::atomic<char*>* m_pSlots = nullptr;
    uint32_t m_slotCapacity = 0;
    std::atomic<uint32_t> m_slotsUsed{0};
    uint32_t m_indexShift = 0;
};

} // namespace QV::GP::Atomic
