/*
 * Hands out fixed-size memory slots carved from larger packets, so many small elements need few
 * heap calls. One list holds all packets and a second, the room list, those with a free slot;
 * allocate() serves from the front of the room list and adds a packet when it is empty. The word
 * in front of an element links to the next free element while the slot is free and points to the
 * owning packet while it is in use, so deallocate() needs no search. init() must come before
 * allocate().
 */
#include "gp/src/RegularAllocator.h"

#include <algorithm>
#include <new>

namespace QV::GP::DETAIL
{

namespace
{
constexpr int kAlignment = 32;
constexpr int kWord = static_cast<int>(sizeof(void*));

// For example, 20 rounded to a multiple of 8 is (20 + 7) / 8 * 8 = 24; an exact multiple stays as
// it is.
int roundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

struct RegularAllocatorBase::PacketHeader
{
    PacketHeader* prev;
    PacketHeader* next;
    PacketHeader* prevRoom;
    PacketHeader* nextRoom;
    // User area of the first free element; its header word links to the next one.
    char* freeHead;
    int32_t inUse;
    int32_t count;
    // Where the packet's block begins (the header may sit after padding in the aligned mode).
    void* block;
    int32_t bytes;
};

namespace
{
// The header word sits right in front of the user area.
void*& headerWord(char* user)
{
    // In the aligned mode the element header takes 32 bytes, but only this last word of it is
    // used.
    return *reinterpret_cast<void**>(user - kWord);
}
} // namespace

bool RegularAllocatorBase::init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags)
{
    if (m_bInitialised)
        return true;
    const bool aligned = (flags & eAligned) != 0;
    // Pointer-sized header words on a 64-bit system: element sizes round up to a multiple of a
    // pointer so that every user area stays pointer-aligned.
    m_packetHeaderSize = aligned ? roundUp(static_cast<int>(sizeof(PacketHeader)), kAlignment)
                                 : roundUp(static_cast<int>(sizeof(PacketHeader)), kWord);
    m_elementHeaderSize = aligned ? kAlignment : kWord;
    m_elementSize = elementSize;
    m_flags = flags;
    const int rawSlot = std::max(elementSize + m_elementHeaderSize, kWord);
    // With 8-byte pointers, a 20-byte element needs 20 + 8 = 28 bytes, rounded to 32; in the
    // aligned mode it needs 20 + 32 = 52, rounded to 64.
    m_slotSize = roundUp(rawSlot, aligned ? kAlignment : kWord);
    // A limit of zero or less counts as 2^28 bytes, and a limit below one slot still allows one
    // element per packet.
    m_maxPacketCount = std::max(1, (maxPacketBytes > 0 ? maxPacketBytes : (1 << 28)) / rawSlot);
    m_nextPacketCount = std::max(1, firstPacketCount);
    m_largestPacketCount = m_nextPacketCount;
    m_bytesInPackets = 0;
    m_pFirstPacket = m_pLastPacket = m_pFirstRoom = m_pLastRoom = nullptr;
    m_bInitialised = true;
    // Needs m_bInitialised set already. If it fails, init() still succeeds and allocate() tries
    // again.
    allocNewPacket();
    return true;
}

// Packets go even if elements are still in use, so pointers handed out earlier become invalid.
void RegularAllocatorBase::deInit()
{
    if (!m_bInitialised)
        return;
    PacketHeader* packet = m_pFirstPacket;
    while (packet != nullptr)
    {
        // The link lives inside the block, so it is read before the block is released.
        PacketHeader* next = packet->next;
        deallocatePacket(packet->block);
        packet = next;
    }
    m_pFirstPacket = m_pLastPacket = m_pFirstRoom = m_pLastRoom = nullptr;
    m_bytesInPackets = 0;
    m_bInitialised = false;
}

void* RegularAllocatorBase::allocNewPacket()
{
    if (!m_bInitialised)
        return nullptr;
    if ((m_flags & eSinglePacket) != 0 && m_pFirstPacket != nullptr)
        return nullptr;
    const bool aligned = (m_flags & eAligned) != 0;
    const int count = m_nextPacketCount;
    const int bytes = m_packetHeaderSize + count * m_slotSize + (aligned ? kAlignment : 0);
    void* block = nullptr;
    try
    {
        block = allocatePacket(bytes);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    if (block == nullptr)
        return nullptr;

    char* base = static_cast<char*>(block);
    if (aligned)
    {
        const auto address = reinterpret_cast<uintptr_t>(base);
        // Moves up to the next multiple of 32 within the spare bytes added above: an address with
        // remainder 8 gains 24, and the outer remainder makes an aligned one gain 0.
        base += (kAlignment - address % kAlignment) % kAlignment;
    }
    // The braces zero the header, so freeHead starts null and ends the chain built below.
    auto* packet = new (base) PacketHeader{};
    packet->count = count;
    packet->block = block;
    packet->bytes = bytes;
    m_bytesInPackets += bytes;

    packet->prev = m_pLastPacket;
    if (m_pLastPacket != nullptr)
        m_pLastPacket->next = packet;
    else
        m_pFirstPacket = packet;
    m_pLastPacket = packet;
    linkRoom(packet);

    // Chain the elements so that the last one is handed out first.
    char* firstUser = base + m_packetHeaderSize + m_elementHeaderSize;
    for (int i = 0; i < count; ++i)
    {
        char* user = firstUser + static_cast<ptrdiff_t>(i) * m_slotSize;
        headerWord(user) = packet->freeHead;
        packet->freeHead = user;
    }

    m_largestPacketCount = std::max(m_largestPacketCount, count);
    // Doubles while packets grow: 4, 8, 16, up to the maximum count. If the first packet was
    // larger than that maximum, the size drops to the maximum and stays there.
    if (m_largestPacketCount <= m_nextPacketCount)
        m_nextPacketCount = std::min(m_nextPacketCount * 2, m_maxPacketCount);
    return packet;
}

void* RegularAllocatorBase::allocate(int)
{
    if (!m_bInitialised)
        throw std::bad_alloc();
    if (m_pFirstRoom == nullptr && allocNewPacket() == nullptr)
        throw std::bad_alloc();
    PacketHeader* packet = m_pFirstRoom;
    char* user = packet->freeHead;
    // The link must be read before the next line reuses the same word for the owning packet.
    packet->freeHead = static_cast<char*>(headerWord(user));
    headerWord(user) = packet;
    ++packet->inUse;
    // A full packet leaves the room list, so whatever stands at its front has a free element.
    if (packet->freeHead == nullptr)
        unlinkRoom(packet);
    return user;
}

void RegularAllocatorBase::deallocate(void* element)
{
    if (element == nullptr)
        return;
    char* user = static_cast<char*>(element);
    auto* packet = static_cast<PacketHeader*>(headerWord(user));
    // Taken before the element is pushed back, since afterwards the packet no longer looks full.
    const bool wasFull = packet->freeHead == nullptr;
    headerWord(user) = packet->freeHead;
    packet->freeHead = user;
    if (wasFull)
        linkRoom(packet);
    --packet->inUse;
    // The first packet stays even when empty, so a pool that keeps emptying and refilling does not
    // return to the heap each time.
    if (packet->inUse > 0 || packet == m_pFirstPacket)
        return;
    freePacket(packet);
}

void RegularAllocatorBase::freePacket(PacketHeader* packet)
{
    m_bytesInPackets -= packet->bytes;
    // Undoes the last doubling: after packets of 4, 8 and 16 the next would be 32, but freeing the
    // 16 makes it 16 again.
    if (packet->count >= m_largestPacketCount)
        m_nextPacketCount = m_largestPacketCount;
    // The packet must be in the room list here; deallocate() has relinked it if it was full, even
    // when it holds a single element.
    unlinkRoom(packet);
    if (packet->prev != nullptr)
        packet->prev->next = packet->next;
    else
        m_pFirstPacket = packet->next;
    if (packet->next != nullptr)
        packet->next->prev = packet->prev;
    else
        m_pLastPacket = packet->prev;
    // Comes last because the header lies in this block. The block's start is passed, as padding
    // may separate it from the header.
    deallocatePacket(packet->block);
}

void RegularAllocatorBase::linkRoom(PacketHeader* packet)
{
    packet->nextRoom = nullptr;
    packet->prevRoom = m_pLastRoom;
    if (m_pLastRoom != nullptr)
        m_pLastRoom->nextRoom = packet;
    else
        m_pFirstRoom = packet;
    m_pLastRoom = packet;
}

void RegularAllocatorBase::unlinkRoom(PacketHeader* packet)
{
    if (packet->prevRoom != nullptr)
        packet->prevRoom->nextRoom = packet->nextRoom;
    else
        m_pFirstRoom = packet->nextRoom;
    if (packet->nextRoom != nullptr)
        packet->nextRoom->prevRoom = packet->prevRoom;
    else
        m_pLastRoom = packet->prevRoom;
    packet->prevRoom = packet->nextRoom = nullptr;
}

// Walks the list of all packets, full ones included, so the cost grows with their number.
int RegularAllocatorBase::getPacketCount() const
{
    int count = 0;
    for (PacketHeader* packet = m_pFirstPacket; packet != nullptr; packet = packet->next)
        ++count;
    return count;
}

int RegularAllocatorBase::getElementsInUse() const
{
    int inUse = 0;
    for (PacketHeader* packet = m_pFirstPacket; packet != nullptr; packet = packet->next)
        inUse += packet->inUse;
    return inUse;
}

void* TURegularAllocatorWT::allocatePacket(int bytes)
{
    // Throws std::bad_alloc on failure, which allocNewPacket() turns into a null result.
    return new char[static_cast<size_t>(bytes)];
}

void TURegularAllocatorWT::deallocatePacket(void* packet)
{
    delete[] static_cast<char*>(packet);
}

bool TURegularAllocator::init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags)
{
    if (!RegularAllocatorBase::init(elementSize, firstPacketCount, maxPacketBytes, flags))
        return false;
    // If the tracker fails, the packets made by the base are released again, so a failed init()
    // leaves nothing behind.
    if (!m_tracker.init(firstPacketCount, "memory"))
    {
        RegularAllocatorBase::deInit();
        return false;
    }
    return true;
}

void TURegularAllocator::deInit()
{
    m_tracker.deInit();
    RegularAllocatorBase::deInit();
}

} // namespace QV::GP::DETAIL

namespace QV::GP::DA
{

bool RegularAllocator::init(int elementSize, int firstPacketCount, int maxPacketBytes, unsigned int flags)
{
    // The lock is set up first and released last, so it exists for as long as the pool does.
    if (!m_lock.init())
        return false;
    if (!TURegularAllocator::init(elementSize, firstPacketCount, maxPacketBytes, flags))
    {
        m_lock.deInit();
        return false;
    }
    return true;
}

void RegularAllocator::deInit()
{
    TURegularAllocator::deInit();
    m_lock.deInit();
}

} // namespace QV::GP::DA
