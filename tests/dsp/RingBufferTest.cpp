/*
 * Tests two ring buffers: one passes single items between a producer and a consumer thread, the
 * other keeps a sliding window of numbered frames. In the first, a slot is filled and then
 * published, and read and then released. In the second, a window is extended on one side, filled,
 * and then committed or aborted. Extending gives up frames on the far side at once, while the new
 * frames become available only at the commit.
 */
#include "dsp/src/FrameRingBuffer.h"
#include "dsp/src/TRingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{

TEST(TRingBufferTest, SlotCountIsThePowerOfTwoAtOrAboveTheCapacity)
{
    struct Case
    {
        unsigned long capacity;
        uint32_t slots;
    };
    // Capacity 0 gives no slots, and its free count must be 0, not 0 - 1 wrapped to a huge number.
    // Capacity 1 gives one slot, which can hold nothing.
    for (const Case& c : {Case{100, 128}, Case{64, 64}, Case{1, 1}, Case{3, 4}, Case{0, 0}})
    {
        TRingBuffer<int> ring(c.capacity, 7);
        EXPECT_EQ(ring.getSlotCount(), c.slots) << c.capacity;
        EXPECT_EQ(ring.getOccupied(), 0u) << c.capacity;
        EXPECT_EQ(ring.getFree(), c.slots == 0 ? 0 : c.slots - 1) << c.capacity;
    }
}

TEST(TRingBufferTest, HoldsOneItemLessThanItsSlots)
{
    for (unsigned long capacity : {100ul, 64ul})
    {
        TRingBuffer<int> ring(capacity, 0);
        int pushed = 0;
        // One slot stays empty because equal read and write indices mean an empty ring; filling
        // the last slot would make a full ring look the same. For capacity 100 that is 127 items
        // in 128 slots.
        while (ring.getFree() > 0)
        {
            ring.getWriteSlot() = pushed++;
            ring.publish();
        }
        EXPECT_EQ(pushed, static_cast<int>(ring.getSlotCount()) - 1);
        EXPECT_EQ(ring.getOccupied(), ring.getSlotCount() - 1);
    }
}

TEST(TRingBufferTest, CountsStayRightAfterTheWriteIndexWraps)
{
    TRingBuffer<double> ring(8, 0.0);
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 5; ++i)
        {
            ring.getWriteSlot() = round * 10 + i + 0.5;
            ring.publish();
        }
        EXPECT_EQ(ring.getOccupied(), 5u);
        // 8 slots hold at most 7 items, so 5 occupied leave 2 free.
        EXPECT_EQ(ring.getFree(), 2u);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(ring.getReadSlot(), round * 10 + i + 0.5);
            ring.release();
        }
    }
    // Write index 15 mod 8 = 7 with read index 7; now push across the end of the slots.
    for (int i = 0; i < 3; ++i)
    {
        // The three items land in slots 7, 0 and 1, so the write index is now below the read index
        // and a plain difference would be negative.
        ring.getWriteSlot() = i;
        ring.publish();
    }
    EXPECT_EQ(ring.getOccupied(), 3u);
    EXPECT_EQ(ring.getFree(), 4u);
}

TEST(TRingBufferTest, SlotsStartAsCopiesOfTheFillValue)
{
    TRingBuffer<std::vector<int>> ring(4, std::vector<int>(3, 9));
    // Slots are changed in place, so only this one gets the extra element; the next write slot is
    // still an untouched copy of the fill value.
    ring.getWriteSlot().push_back(1);
    ring.publish();
    EXPECT_EQ(ring.getReadSlot(), (std::vector<int>{9, 9, 9, 1}));
    ring.release();
    EXPECT_EQ(ring.getWriteSlot(), (std::vector<int>(3, 9)));
}

TEST(TRingBufferTest, ImpossibleSizeFailsWithTheAllocationError)
{
    EXPECT_THROW((TRingBuffer<int>(~0ul, 0)), std::length_error);
}

// A producer and a consumer thread pass a numbered sequence; every item arrives once, in order.
TEST(TRingBufferTest, ProducerAndConsumerThreadsPassEveryItemInOrder)
{
    constexpr int kItems = 200000;
    // 64 slots for 200000 items make the indices wrap about 3100 times, with both the full and the
    // empty case likely on the way.
    TRingBuffer<double> ring(64, -1.0);
    std::thread producer(
        [&]
        {
            for (int i = 0; i < kItems;)
            {
                if (ring.getFree() == 0)
                {
                    std::this_thread::yield();
                    continue;
                }
                // The item must be complete before publish() makes it visible. The consumer
                // likewise reads before release(), which lets the producer reuse the slot.
                ring.getWriteSlot() = i * 0.5;
                ring.publish();
                ++i;
            }
        });
    std::vector<double> received;
    received.reserve(kItems);
    while (static_cast<int>(received.size()) < kItems)
    {
        if (ring.getOccupied() == 0)
        {
            std::this_thread::yield();
            continue;
        }
        received.push_back(ring.getReadSlot());
        ring.release();
    }
    producer.join();
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(received[static_cast<size_t>(i)], i * 0.5) << i;
    EXPECT_EQ(ring.getOccupied(), 0u);
}

constexpr unsigned kSector = 2352;

std::vector<unsigned char> sectors(int first, unsigned n)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(n) * kSector);
    // Each frame is filled with its number modulo 251 plus 1, so it is never 0 and cannot be
    // mistaken for silence. Frames 1024 apart share a slot but get different bytes, because 1024
    // is not a multiple of 251: frame 0 gives 1 and frame 1024 gives 21.
    for (unsigned i = 0; i < n; ++i)
        std::memset(bytes.data() + static_cast<size_t>(i) * kSector, (first + static_cast<int>(i)) % 251 + 1,
                    kSector);
    return bytes;
}

unsigned char frameByte(const FrameRingBuffer& ring, int f)
{
    std::vector<unsigned char> dst(kSector, 0xEE);
    ring.getFrame(f, dst.data());
    // Returning the last byte shows that the copy reached the end of the frame.
    return dst[kSector - 1];
}

class FrameRingBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ring.init(kSector, 1024);
        // Starts an empty window at frame 0. addUpdateRight() then returns the first frame to be
        // filled, and the frames count as available only after the commit.
        m_ring.newBorders(0);
        EXPECT_EQ(m_ring.addUpdateRight(1024), 0);
        EXPECT_TRUE(m_ring.inUpdate());
        const auto data = sectors(0, 1024);
        m_ring.setFrames(0, data.data(), 1024);
        m_ring.commitUpdate();
    }

    FrameRingBuffer m_ring;
};

TEST_F(FrameRingBufferTest, CommittedFramesAreAvailableWithTheirContents)
{
    EXPECT_FALSE(m_ring.inUpdate());
    for (int f : {0, 1, 500, 1023})
    {
        EXPECT_TRUE(m_ring.isAvailable(f)) << f;
        EXPECT_EQ(frameByte(m_ring, f), f % 251 + 1) << f;
    }
    EXPECT_FALSE(m_ring.isAvailable(1024));
    EXPECT_FALSE(m_ring.isAvailable(-1));
}

TEST_F(FrameRingBufferTest, GrowingRightGivesUpTheLeftmostFramesAtOnce)
{
    // 1024 + 512 frames exceed the capacity by 512, so frames 0 to 511 are given up before their
    // slots are overwritten. Otherwise a reader could get new bytes under an old frame number.
    EXPECT_EQ(m_ring.addUpdateRight(512), 1024);
    EXPECT_FALSE(m_ring.isAvailable(511));
    EXPECT_TRUE(m_ring.isAvailable(512));
    EXPECT_TRUE(m_ring.isAvailable(1023));
    EXPECT_TRUE(m_ring.isInProgress(1535));
    EXPECT_FALSE(m_ring.isAvailable(1024));

    const auto data = sectors(1024, 512);
    m_ring.setFrames(1024, data.data(), 512);
    // Readers still see the old frames until the commit.
    EXPECT_EQ(frameByte(m_ring, 600), 600 % 251 + 1);
    m_ring.commitUpdate();
    EXPECT_TRUE(m_ring.isAvailable(1535));
    EXPECT_EQ(frameByte(m_ring, 1535), 1535 % 251 + 1);
    EXPECT_EQ(frameByte(m_ring, 600), 600 % 251 + 1);
}

TEST_F(FrameRingBufferTest, GrowingLeftGivesUpTheRightmostFramesAtOnce)
{
    m_ring.newBorders(2000);
    EXPECT_EQ(m_ring.addUpdateRight(1024), 2000);
    auto data = sectors(2000, 1024);
    m_ring.setFrames(2000, data.data(), 1024);
    m_ring.commitUpdate();

    // The window 2000 to 3023 grows down to 1744 and keeps 1024 frames, so its last frame becomes
    // 2767.
    EXPECT_EQ(m_ring.addUpdateLeft(256), 1744);
    EXPECT_TRUE(m_ring.isAvailable(2767));
    EXPECT_FALSE(m_ring.isAvailable(2768));
    data = sectors(1744, 256);
    m_ring.setFrames(1744, data.data(), 256);
    m_ring.commitUpdate();
    EXPECT_EQ(frameByte(m_ring, 1744), 1744 % 251 + 1);
    EXPECT_EQ(frameByte(m_ring, 2767), 2767 % 251 + 1);
    EXPECT_EQ(m_ring.getAvailableLeft(1800), 56u);
}

TEST_F(FrameRingBufferTest, AbortRestoresTheCommittedWindow)
{
    m_ring.addUpdateRight(16);
    m_ring.abortUpdate();
    EXPECT_FALSE(m_ring.inUpdate());
    EXPECT_FALSE(m_ring.isInProgress(1024));
}

TEST_F(FrameRingBufferTest, DistancesAndAvailableCounts)
{
    // The window begins at frame 0 and nothing can come before it, so the left side is reported as
    // unlimited instead of 100.
    EXPECT_EQ(m_ring.getAvailableLeft(100), FrameRingBuffer::kUnlimited);
    EXPECT_EQ(m_ring.getAvailableRight(100), 924u);
    EXPECT_EQ(m_ring.getAvailableRight(1024), 0u);
    EXPECT_EQ(m_ring.getDataDistance(500), 0);
    // Inside the window the distance is 0. To the right it counts from the first missing frame,
    // 1030 - 1024 = 6; to the left it is negative, 40 - 100 = -60.
    EXPECT_EQ(m_ring.getDataDistance(1030), 6);

    m_ring.newBorders(100);
    m_ring.addUpdateRight(10);
    m_ring.commitUpdate();
    EXPECT_EQ(m_ring.getDataDistance(40), -60);
    EXPECT_EQ(m_ring.getAvailableLeft(40), 0u);
    EXPECT_EQ(m_ring.getAvailableLeft(105), 5u);
}

TEST_F(FrameRingBufferTest, FramesOutsideThePendingWindowAreNotWritten)
{
    m_ring.addUpdateRight(16); // pending window grows to 1040, keeping 16..1039
    std::vector<unsigned char> data(3 * kSector, 0xAA);
    // setFrames() returns true even when every frame falls outside the pending window, so the
    // result does not tell whether anything was stored.
    EXPECT_TRUE(m_ring.setFrames(2000, data.data(), 3));
    EXPECT_TRUE(m_ring.setFrames(5, data.data(), 3)); // given up already: outside the pending window
    EXPECT_TRUE(m_ring.setFrames(20, data.data(), 0));
    m_ring.commitUpdate();
    EXPECT_EQ(frameByte(m_ring, 976), 976 % 251 + 1); // frame 2000 would share its slot
    // The commit makes 16 frames available that were never filled, so frame 1029 reads what its
    // slot held before. Whoever commits must have written every new frame.
    EXPECT_EQ(frameByte(m_ring, 1029), 5 % 251 + 1);  // slot 5 still holds frame 5's bytes
}

TEST_F(FrameRingBufferTest, MissingFrameReadsAsSilence)
{
    std::vector<unsigned char> dst(kSector, 0xEE);
    // The buffer is cleared even though the call returns false, so a caller that ignores the
    // result plays silence and not old data.
    EXPECT_FALSE(m_ring.getFrame(4000, dst.data()));
    EXPECT_EQ(dst, std::vector<unsigned char>(kSector, 0));
}

} // namespace
