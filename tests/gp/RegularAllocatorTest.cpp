/*
 * Exercises a pool that hands out elements of one fixed size from packets that grow as it fills.
 * The tests follow its counters while elements are taken and returned: packets double up to a byte
 * limit, later ones are freed when empty, and the first stays until deInit. Others cover the
 * single-packet and aligned modes, a pool that was not initialised, and two threads sharing one
 * pool. Each pool must be initialised before use, and threads sharing it hold its lock around
 * allocate and deallocate.
 */
#include "gp/src/RegularAllocator.h"
#include "tests/gp/FunctionThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <vector>

using namespace QV::GP;

namespace
{
// Each slot costs one pointer on top of the element, so 20-byte elements take 28 bytes where
// pointers have 8.
constexpr int kWord = static_cast<int>(sizeof(void*));

// Takes one element at a time and reports the size of each packet the pool makes after its first.
std::vector<int> packetSizesWhileFilling(DA::RegularAllocator& pool, int packets, std::vector<void*>& taken)
{
    std::vector<int> sizes;
    int lastCount = pool.getPacketCount();
    while (static_cast<int>(sizes.size()) < packets)
    {
        // Read before allocating, because making a packet already moves this number on to the size
        // after it.
        const int nextBefore = pool.getNextPacketCount();
        taken.push_back(pool.allocate());
        // The count changes only when the existing packets are full, so the loop takes as many
        // elements as needed to force each new packet.
        if (pool.getPacketCount() != lastCount)
        {
            sizes.push_back(nextBefore);
            lastCount = pool.getPacketCount();
        }
    }
    return sizes;
}
} // namespace

TEST(RegularAllocator, PacketsDoubleUpToTheByteLimit)
{
    // Elements of 20 bytes, 40 in the first packet, packets of at most 20,480 bytes.
    DA::RegularAllocator pool;
    ASSERT_TRUE(pool.init(20, 40, 20480, 0));
    EXPECT_EQ(pool.getPacketCount(), 1);
    EXPECT_EQ(pool.getNextPacketCount(), 80);
    std::vector<void*> taken;
    const std::vector<int> sizes = packetSizesWhileFilling(pool, 6, taken);
    const int maxCount = 20480 / (20 + kWord);
    // Doubling 640 would give 1280 slots, or 35,840 bytes at 28 each, which is over the limit.
    // With 8-byte pointers the size therefore stops at 20480 / 28 = 731 and repeats.
    EXPECT_EQ(sizes, (std::vector<int>{80, 160, 320, 640, maxCount, maxCount}));
    EXPECT_EQ(pool.getMaxPacketCount(), maxCount);
    // A set drops duplicates, so equal sizes mean that no address was handed out twice.
    std::set<void*> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size());
    for (void* element : taken)
        pool.deallocate(element);
    EXPECT_EQ(pool.getPacketCount(), 1) << "emptied later packets are freed, the first stays";
    EXPECT_EQ(pool.getElementsInUse(), 0);
    pool.deInit();
}

TEST(RegularAllocator, EmptyLaterPacketIsFreedAndTheFirstKept)
{
    DA::RegularAllocator pool;
    // The byte limit of 0 does not hold back the growth seen here: 4 elements fill the first
    // packet, the next 8 the second, and 16 would follow.
    ASSERT_TRUE(pool.init(16, 4, 0, 0));
    const int firstBytes = pool.getBytesInPackets();
    std::vector<void*> first, second;
    for (int i = 0; i < 4; ++i)
        first.push_back(pool.allocate());
    for (int i = 0; i < 8; ++i)
        second.push_back(pool.allocate());
    EXPECT_EQ(pool.getPacketCount(), 2);
    EXPECT_EQ(pool.getNextPacketCount(), 16);
    // Returns exactly the elements of the second packet, which empties it while the first is still
    // full.
    for (void* element : second)
        pool.deallocate(element);
    EXPECT_EQ(pool.getPacketCount(), 1);
    EXPECT_EQ(pool.getBytesInPackets(), firstBytes);
    EXPECT_EQ(pool.getNextPacketCount(), 8) << "freeing the largest packet makes the next one its size";
    for (void* element : first)
        pool.deallocate(element);
    EXPECT_EQ(pool.getPacketCount(), 1) << "the first packet is never freed";
    pool.deallocate(nullptr);
    pool.deInit();
    EXPECT_FALSE(pool.isInitialised());
}

// Twenty elements fill the packets of 8 and reach into the next one. Each is filled to its full 24
// bytes with its own letter, so a slot that overlaps another would lose its first byte.
TEST(RegularAllocator, ElementsDoNotOverlap)
{
    DA::RegularAllocator pool;
    ASSERT_TRUE(pool.init(24, 8, 0, 0));
    std::vector<char*> elements;
    for (int i = 0; i < 20; ++i)
    {
        auto* element = static_cast<char*>(pool.allocate());
        std::memset(element, 'a' + i, 24);
        elements.push_back(element);
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(elements[i][0], 'a' + i) << "elements overlap";
    for (char* element : elements)
        pool.deallocate(element);
    EXPECT_EQ(pool.getElementsInUse(), 0);
    pool.deInit();
}

TEST(RegularAllocator, SinglePacketPoolRefusesToGrow)
{
    DA::RegularAllocator pool;
    ASSERT_TRUE(pool.init(8, 3, 0, DETAIL::RegularAllocatorBase::eSinglePacket));
    std::vector<void*> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(pool.allocate());
    // The fourth request exceeds the only packet and throws rather than returning null; giving one
    // element back makes the next request succeed.
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
    pool.deallocate(taken.back());
    EXPECT_NO_THROW(taken.back() = pool.allocate());
    pool.deInit();
}

TEST(RegularAllocator, AlignedModePutsEveryElementOn32Bytes)
{
    DA::RegularAllocator pool;
    ASSERT_TRUE(pool.init(40, 5, 0, DETAIL::RegularAllocatorBase::eAligned));
    // An aligned start is not enough: slots must also be a multiple of 32 apart, so 40 bytes need
    // at least 64.
    EXPECT_EQ(pool.getSlotSize() % 32, 0);
    std::vector<void*> taken;
    // Thirty elements outgrow the first packet of 5, so the alignment is checked in later packets
    // as well.
    for (int i = 0; i < 30; ++i)
    {
        taken.push_back(pool.allocate());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(taken.back()) % 32, 0u);
        std::memset(taken.back(), 0xAB, 40);
    }
    for (void* element : taken)
        pool.deallocate(element);
    pool.deInit();
}

TEST(RegularAllocator, UninitialisedPoolRefuses)
{
    DA::RegularAllocator pool;
    EXPECT_THROW(pool.allocate(), std::bad_alloc);
}

// Each thread marks its elements in the upper 32 bits and counts rounds in the lower ones. An
// element given to both threads at once would show the other's mark.
TEST(RegularAllocator, SharedUnderItsLockByTwoThreads)
{
    DA::RegularAllocator pool;
    ASSERT_TRUE(pool.init(static_cast<int>(sizeof(uint64_t)), 4, 4096, 0));
    std::atomic<int> clashes{0};
    auto work = [&](uint64_t tag)
    {
        std::vector<uint64_t*> mine;
        for (int round = 0; round < 2000; ++round)
        {
            pool.getLock().enter();
            auto* element = static_cast<uint64_t*>(pool.allocate());
            // The lock covers the pool, not the element, which belongs to this thread alone until
            // it is returned.
            pool.getLock().leave();
            *element = tag + round;
            mine.push_back(element);
            // Returning 51 elements at a time makes the pool shrink while the other thread may be
            // taking from it. Of 2000 rounds, 39 batches use 1989, and the last 11 are returned
            // after the loop.
            if (mine.size() > 50)
            {
                for (size_t i = 0; i < mine.size(); ++i)
                    if (*mine[i] >> 32 != tag >> 32)
                        ++clashes;
                pool.getLock().enter();
                for (uint64_t* old : mine)
                    pool.deallocate(old);
                pool.getLock().leave();
                mine.clear();
            }
        }
        pool.getLock().enter();
        for (uint64_t* old : mine)
            pool.deallocate(old);
        pool.getLock().leave();
    };
    FunctionThread a([&] { work(uint64_t{1} << 32); });
    FunctionThread b([&] { work(uint64_t{2} << 32); });
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    a.join();
    b.join();
    EXPECT_EQ(clashes, 0);
    EXPECT_EQ(pool.getElementsInUse(), 0);
    EXPECT_EQ(pool.getPacketCount(), 1);
    pool.deInit();
}
