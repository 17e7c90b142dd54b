/*
 * Checks a pool that hands out elements of a fixed size and makes further packets of them when it
 * runs dry. The tests go from one thread taking and returning elements, through alignment and the
 * point where no packet can be added, to several threads sharing one pool. Each test calls init
 * before the first allocate and deInit at the end.
 */
#include "gp/src/AtomicRegularAllocator.h"
#include "tests/gp/FunctionThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <vector>

using QV::GP::Atomic::RegularAllocator;

TEST(AtomicRegularAllocator, HandsOutDistinctElementsAndGrowsWhenDry)
{
    RegularAllocator pool;
    // Elements of 24 bytes, 4 in the first packet and 3 in each further one. Taking 25 therefore
    // needs seven more packets: 4 + 7 * 3 = 25.
    ASSERT_TRUE(pool.init(24, 4, 3, 0));
    std::set<void*> taken;
    for (int i = 0; i < 25; ++i)
    {
        void* element = pool.allocate();
        // Writing the full element would damage a neighbour or the pool's own links if slots
        // overlapped.
        std::memset(element, i, 24);
        EXPECT_TRUE(taken.insert(element).second) << "handed out twice";
    }
    void* some = *taken.begin();
    pool.deallocate(some);
    // The element is held again after this check, so the loop below returns each one exactly once.
    EXPECT_EQ(pool.allocate(), some) << "the last returned element comes back first";
    for (void* element : taken)
        pool.deallocate(element);
    pool.deallocate(nullptr);
    pool.deInit();
    EXPECT_FALSE(pool.isInitialised());
}

TEST(AtomicRegularAllocator, PayloadOffsetAndAlignedMode)
{
    RegularAllocator plain;
    ASSERT_TRUE(plain.init(12, 8, 0, 0));
    EXPECT_EQ(plain.getGrowthCount(), 8u) << "growth 0 grows by the first count";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain.allocate()) % alignof(void*), 0u);
    plain.deInit();

    RegularAllocator aligned;
    ASSERT_TRUE(aligned.init(40, 3, 5, RegularAllocator::eAligned));
    // The payload starts a full 32 bytes into its slot, and the slot size is a multiple of 32, so
    // the alignment carries over from one slot to the next.
    EXPECT_EQ(aligned.getPayloadOffset(), 32u);
    EXPECT_EQ(aligned.getSlotSize() % 32, 0u);
    // Twenty elements go beyond the first 3, so elements from added packets are checked for
    // alignment too.
    for (int i = 0; i < 20; ++i)
    {
        void* element = aligned.allocate();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % 32, 0u);
        std::memset(element, 0x5A, 40);
    }
    aligned.deInit();
}

TEST(AtomicRegularAllocator, RaisesOutOfMemoryWhenNoPacketCanBeMade)
{
    // One element per packet: the pool runs out of packet room long before memory.
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(8, 1, 1, 0));
    std::vector<void*> taken;
    bool refused = false;
    // The upper bound only ends the test if the pool never refuses; the loop normally stops at the
    // first bad_alloc.
    for (int i = 0; i < 100000 && !refused; ++i)
    {
        try
        {
            taken.push_back(pool.allocate());
        }
        catch (const std::bad_alloc&)
        {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(pool.allocNewPacket(1));
    // After the refusal a returned element is the only source left, so the next allocate shows
    // that the pool still works.
    pool.deallocate(taken.back());
    EXPECT_NO_THROW(pool.allocate()) << "a returned element is taken again";
    pool.deInit();
}

TEST(AtomicRegularAllocator, NeverHandsOneElementToTwoThreads)
{
    // Threads take and return elements as fast as they can; each stamps what it holds and checks
    // the stamp before giving it back. A free list that suffered ABA would hand one element to
    // two holders (or lose elements).
    RegularAllocator pool;
    ASSERT_TRUE(pool.init(sizeof(uint64_t), 16, 16, 0));
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    std::atomic<int> clashes{0};
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference and lives until the joins.
        threads.push_back(std::make_unique<FunctionThread>(
            [&, t]
            {
                uint64_t* held[3];
                for (int round = 0; round < kRounds; ++round)
                {
                    // Cycles through 1, 2 and 3 elements, so the free list is taken from and
                    // returned to at varying depths. The stamp has the thread in the upper half
                    // and round * 3 + i in the lower, so no two stamps are alike.
                    const int count = 1 + round % 3;
                    for (int i = 0; i < count; ++i)
                    {
                        held[i] = static_cast<uint64_t*>(pool.allocate());
                        *held[i] = (uint64_t(t) << 32) | uint32_t(round * 3 + i);
                    }
                    for (int i = 0; i < count; ++i)
                        if (*held[i] != ((uint64_t(t) << 32) | uint32_t(round * 3 + i)))
                            ++clashes;
                    // Returns them in reverse, the last taken first.
                    for (int i = count - 1; i >= 0; --i)
                        pool.deallocate(held[i]);
                }
            }));
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& thread : threads)
        thread->join();
    // Read only after the joins, when no thread can add to it any more.
    EXPECT_EQ(clashes, 0);

    // Nothing was lost: the pool still holds at least what its first packet had, all distinct.
    std::set<void*> all;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(all.insert(pool.allocate()).second);
    pool.deInit();
}
