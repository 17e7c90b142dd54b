/*
 * Tests a ring buffer with one or more channels, first by moving its read and write positions
 * directly, then by copying data through it. The sizes it reports are contiguous stretches, so
 * they end at the end of the buffer even when more follows at the start. Later tests send known
 * sequences through small rings, in one thread and between two that share a lock. A final test
 * covers the plain resizable array.
 */
#include "gp/src/RingBuffer.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/ResizableArray.h"
#include "tests/gp/FunctionThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

using namespace QV::GP;

TEST(RingBuffer, FullAndEmptyRegionsOfAnEightByteBuffer)
{
    // All 8 elements are usable. Full and empty both have equal read and write positions, so the
    // ring has to tell the two apart.
    RingBuffer<unsigned char> ring(8, 1);
    EXPECT_EQ(ring.getReadableSize(), 0u);
    EXPECT_EQ(ring.getWritableSize(), 8u);
    std::memset(ring.getWritePointer(0), 7, 8);
    ring.didWrite(8);
    EXPECT_EQ(ring.getReadableSize(), 8u);
    EXPECT_EQ(ring.getWritableSize(), 0u);
    ring.didRead(8);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.getWritableSize(), 8u);
}

TEST(RingBuffer, RegionsFollowTheWrap)
{
    RingBuffer<unsigned char> ring(8, 1);
    // didWrite and didRead only move the positions; no data is copied, which suffices for checking
    // the sizes.
    ring.didWrite(6);
    ring.didRead(4); // read 4, write 6
    EXPECT_EQ(ring.getReadableSize(), 2u);
    EXPECT_EQ(ring.getWritableSize(), 2u) << "up to the end first";
    ring.didWrite(2); // write reaches the end while read is not 0: it wraps
    EXPECT_EQ(ring.getWritableSize(), 4u);
    EXPECT_EQ(ring.getReadableSize(), 4u) << "read runs to the end of the buffer";
    ring.didWrite(4); // now full: equal non-zero positions
    EXPECT_EQ(ring.getWritableSize(), 0u);
    EXPECT_EQ(ring.getReadableSize(), 4u);
    ring.didRead(4); // read wraps to 0
    EXPECT_EQ(ring.getReadableSize(), 4u);
    // The remaining four elements lie at positions 0 to 3, so this read catches up with the writer
    // at 4 and leaves the ring empty.
    ring.didRead(4);
    EXPECT_TRUE(ring.isEmpty());
}

// Left holds 0 to 24 and right 100 to 124, so mixed-up channels would show. The first round writes
// 7 and reads 4; the second offers 7 more from position 7, which runs past the end at 10.
TEST(RingBuffer, CopiesEveryChannelInOrderAcrossTheWrap)
{
    RingBuffer<unsigned char> ring(10, 2);
    std::vector<unsigned char> left(25), right(25);
    std::iota(left.begin(), left.end(), 0);
    std::iota(right.begin(), right.end(), 100);
    const unsigned char* sources[] = {left.data(), right.data()};
    std::vector<unsigned char> outLeft, outRight;
    size_t written = 0;
    while (outLeft.size() < left.size())
    {
        const unsigned char* from[] = {sources[0] + written, sources[1] + written};
        // Advances only by what was accepted, so elements that did not fit are offered again in
        // the next round.
        written += ring.write(from, static_cast<uint32_t>(std::min<size_t>(7, left.size() - written)));
        unsigned char a[4], b[4];
        unsigned char* to[] = {a, b};
        const uint32_t got = ring.read(to, 4);
        outLeft.insert(outLeft.end(), a, a + got);
        outRight.insert(outRight.end(), b, b + got);
    }
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
}

TEST(RingBuffer, ProducerAndConsumerThreadsLoseAndReorderNothing)
{
    // The ring belongs to one thread at a time: the two threads hand it over through a lock.
    RingBuffer<unsigned char> ring(64, 1);
    CriticalSection lock;
    ASSERT_TRUE(lock.init());
    constexpr uint32_t kTotal = 200000;
    std::vector<unsigned char> received;
    received.reserve(kTotal);

    FunctionThread producer(
        [&]
        {
            // Chunks of 37 and 23 do not divide the 64 elements evenly, so the wrap falls at
            // changing places within a chunk.
            unsigned char chunk[37];
            uint32_t sent = 0;
            while (sent < kTotal)
            {
                const uint32_t count = std::min<uint32_t>(sizeof chunk, kTotal - sent);
                // Values follow from the position in the whole stream, so a rest that is sent
                // again keeps its values. Multiplying by 7 runs through all 256 byte values before
                // repeating.
                for (uint32_t i = 0; i < count; ++i)
                    chunk[i] = static_cast<unsigned char>((sent + i) * 7);
                const unsigned char* from[] = {chunk};
                lock.enter();
                const uint32_t accepted = ring.write(from, count);
                lock.leave();
                sent += accepted; // the rest goes again
                if (accepted == 0)
                    HThread::yieldCurrentThread();
            }
        });
    FunctionThread consumer(
        [&]
        {
            unsigned char chunk[23];
            // Only this thread touches the received bytes until it is joined, so they need no
            // lock.
            while (received.size() < kTotal)
            {
                unsigned char* to[] = {chunk};
                lock.enter();
                const uint32_t got = ring.read(to, sizeof chunk);
                lock.leave();
                received.insert(received.end(), chunk, chunk + got);
                if (got == 0)
                    HThread::yieldCurrentThread();
            }
        });
    ASSERT_TRUE(producer.start());
    ASSERT_TRUE(consumer.start());
    producer.join();
    consumer.join();
    ASSERT_EQ(received.size(), kTotal);
    // Mismatches are counted, so a single slip is reported once instead of up to 200,000 times.
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kTotal; ++i)
        wrong += received[i] != static_cast<unsigned char>(i * 7);
    EXPECT_EQ(wrong, 0u);
    lock.deInit();
}

// Contents are relied on only when the size stays the same; after a change to 4 the test fills the
// array anew. The index operator yields a pointer to the element, and size 0 leaves no buffer.
TEST(ResizableArray, LossyResizeKeepsOnlyTheSameSize)
{
    ResizableArray<char> array(16);
    EXPECT_EQ(array.getSize(), 16u);
    std::memcpy(array.getWriteBuffer(), "0123456789abcdef", 16);
    array.lossyResize(16);
    EXPECT_EQ(std::memcmp(array.getWriteBuffer(), "0123456789abcdef", 16), 0);
    EXPECT_EQ(*array[10], 'a');
    array.lossyResize(4);
    EXPECT_EQ(array.getSize(), 4u);
    std::memcpy(array.getWriteBuffer(), "wxyz", 4);
    EXPECT_EQ(*array[3], 'z');
    array.lossyResize(0);
    EXPECT_EQ(array.getWriteBuffer(), nullptr);
    EXPECT_EQ(array.getSize(), 0u);
}
