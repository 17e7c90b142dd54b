// Pools of fixed-size elements in growing packets.
#pragma once

#include "gp/src/DACriticalSection.h"
#include "gp/src/ResourceTracker.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace QV::GP::DETAIL
{

// A pool of fixed-size elements in packets that double in size up to a limit. No lock of its
// own: see DA::RegularAllocator. Allocation and release are constant time and touch the heap
// only when a packet is made or freed; the first packet is kept until deInit.
//
// Each element has a pointer-sized header word right in front of its user area: while the
// element is free it links to the next free element of its packet, while it is in use it
// points to its packet, so that releasing needs no search.
class RegularAllocatorBase
{
public:
    enum eFlags : uint32_t
    {
        eSinglePacket = 1u << 0, // never grows beyond the first packet
        eAligned = 1u << 2       // every user area starts on a 32-byte boundary
    };

    constexpr RegularAllocatorBase() {}
    // The packets go back through the derived class, whose destructor calls deInit: the base
    // cannot reach deallocatePacket any more once it runs.
    virtual ~RegularAllocatorBase() { assert(!m_bInitialised); }
    RegularAllocatorBase(const RegularAllocatorBase&) = delete;
    RegularAllocatorBase& operator=(const RegularAllocatorBase&) = delete;

    // Element size, elements in the first packet, the most bytes of one packet (0: no limit) and
    // flags. Makes the first packet; true (an initialised pool answers true at once).
    bool init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags);
    // Frees every packet, whether or not its elements are still in use.
    void deInit();
    bool isInitialised() const { return m_bInitialised; }

    // One element's user area; the size is not used. Throws std::bad_alloc when a packet is
    // needed and none can be made (or the single packet is full).
    void* allocate(int size = 0);
    // Null is ignored.
    void deallocate(void* element);

    // Makes one packet of the next packet count; null when none can be made.
    void* allocNewPacket();

    int getElementSize() const { return m_elementSize; }
    int getSlotSize() const { return m_slotSize; }
    int getNextPacketCount() const { return m_nextPacketCount; }
    int getLargestPacketCount() const { return m_largestPacketCount; }
    int getMaxPacketCount() const { return m_maxPacketCount; }
    int getBytesInPackets() const { return m_bytesInPackets; }
    int getPacketCount() const;
    int getElementsInUse() const;

protected:
    virtual void* allocatePacket(int bytes) = 0;
    virtual void deallocatePacket(void* packet) = 0;

private:
    struct PacketHeader;

    void linkRoom(PacketHeader* packet);
    void unlinkRoom(PacketHeader* packet);
    void freePacket(PacketHeader* packet);

    int m_elementSize = 0;
    int m_slotSize = 0;
    int m_nextPacketCount = 0;
    int m_largestPacketCount = 0;
    int m_maxPacketCount = 0;
    int m_bytesInPackets = 0;
    int m_packetHeaderSize = 0;
    int m_elementHeaderSize = 0;
    uint32_t m_flags = 0;
    bool m_bInitialised = false;
    PacketHeader* m_pFirstPacket = nullptr;
    PacketHeader* m_pLastPacket = nullptr;
    PacketHeader* m_pFirstRoom = nullptr;
    PacketHeader* m_pLastRoom = nullptr;
};

// Packets are byte arrays from the heap.
class TURegularAllocatorWT : public RegularAllocatorBase
{
public:
    constexpr TURegularAllocatorWT() {}
    ~TURegularAllocatorWT() override { deInit(); }

protected:
    void* allocatePacket(int bytes) override;
    void deallocatePacket(void* packet) override;
};

class TURegularAllocator : public TURegularAllocatorWT
{
public:
    constexpr TURegularAllocator() {}
    bool init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags);
    void deInit();

private:
    TUResourceTracker m_tracker;
};

} // namespace QV::GP::DETAIL

namespace QV::GP::DA
{

// The pool with its own lock. Any thread may use it, always between getLock().enter() and
// getLock().leave().
class RegularAllocator : public DETAIL::TURegularAllocator
{
public:
    constexpr RegularAllocator() {}
    ~RegularAllocator() override { deInit(); }
    bool init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags);
    void deInit();

    CriticalSection& getLock() { return m_lock; }

private:
    CriticalSection m_lock;
};

} // namespace QV::GP::DA
