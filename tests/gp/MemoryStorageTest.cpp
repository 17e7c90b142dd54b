/*
 * Checks a storage kept in memory, in two forms: over a buffer lent by the caller, whose size is
 * fixed, and over a buffer of its own that grows by a step or by a factor. The arguments of init
 * choose the form. Reading, writing and seeking share one position and one state, and an error
 * sticks until a seek from the start, so the tests look at the state after most steps.
 */
#include "gp/src/MemoryStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using QV::GP::IStorage;
using QV::GP::MemoryStorage;

namespace
{

constexpr auto kRead = IStorage::eAccessRead;
constexpr auto kReadWrite = IStorage::eAccessReadWrite;

} // namespace

TEST(MemoryStorage, ClosedStorageRefusesEverything)
{
    MemoryStorage storage;
    unsigned char byte = 0;
    EXPECT_FALSE(storage.isOpen());
    EXPECT_EQ(storage.getPos(), -1);
    EXPECT_EQ(storage.read(&byte, 1), 0u);
    EXPECT_EQ(storage.write(&byte, 1), 0u);
    storage.seek(0, IStorage::eSeekFromStart);
    // Refused calls leave the storage closed; they do not turn it into one with an error.
    EXPECT_EQ(storage.getState(), IStorage::eStateClosed);
}

TEST(MemoryStorage, ShortReadSetsErrorUntilAbsoluteSeek)
{
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryStorage storage;
    ASSERT_TRUE(storage.init(kRead, data, sizeof data));
    storage.seek(4, IStorage::eSeekFromStart);

    unsigned char out[12] = {};
    // From position 4 only the six bytes 4 to 9 are left. They are copied before the error is set.
    EXPECT_EQ(storage.read(out, 12), 6u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[5], 9);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);

    // Sticky: reads and relative seeks do nothing until a seek from the start.
    EXPECT_EQ(storage.read(out, 1), 0u);
    storage.seek(-3, IStorage::eSeekFromCurrent);
    EXPECT_EQ(storage.getPos(), 10);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);

    storage.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(storage.getState(), IStorage::eStateOk);
    EXPECT_EQ(storage.read(out, 10), 10u);
    // Reading exactly up to the end is no error; only asking for more than is there is one.
    EXPECT_EQ(storage.getState(), IStorage::eStateEndReached);
}

TEST(MemoryStorage, SeekTargets)
{
    struct Case
    {
        int start;
        int offset;
        IStorage::eSeekMode origin;
        int position;
        uint32_t state;
    };
    // Offsets from the end are added to the size: -4 gives 10 - 4 = 6, and 1 would lie behind the
    // end. A refused seek keeps position 3 and sets the error, as for 3 - 4 = -1. An unknown
    // origin is ignored without an error.
    const Case cases[] = {
        {3, 0, IStorage::eSeekFromEnd, 10, IStorage::eStateEndReached},
        {3, 1, IStorage::eSeekFromEnd, 3, IStorage::eStateError},
        {3, -4, IStorage::eSeekFromEnd, 6, IStorage::eStateOk},
        {3, 4, IStorage::eSeekFromCurrent, 7, IStorage::eStateOk},
        {3, -4, IStorage::eSeekFromCurrent, 3, IStorage::eStateError},
        {3, 11, IStorage::eSeekFromStart, 3, IStorage::eStateError},
        {3, -1, IStorage::eSeekFromStart, 3, IStorage::eStateError},
        {3, 5, static_cast<IStorage::eSeekMode>(7), 3, IStorage::eStateOk},
    };
    unsigned char data[10] = {};
    for (const Case& c : cases)
    {
        // A new storage for each row, so that no error is carried into the next.
        MemoryStorage storage;
        storage.init(kRead, data, sizeof data);
        storage.seek(c.start, IStorage::eSeekFromStart);
        storage.seek(c.offset, c.origin);
        EXPECT_EQ(storage.getPos(), c.position) << c.offset << " from " << c.origin;
        EXPECT_EQ(storage.getState(), c.state) << c.offset << " from " << c.origin;
    }
}

TEST(MemoryStorage, BorrowedBufferNeverGrows)
{
    unsigned char data[16] = {};
    std::vector<unsigned char> input(20, 0xAB);
    MemoryStorage storage;
    storage.init(kReadWrite, data, sizeof data);
    // The write is not all or nothing: 16 of the 20 bytes are stored, and the lost rest sets the
    // error.
    EXPECT_EQ(storage.write(input.data(), 20), 16u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(data[15], 0xAB);
    EXPECT_EQ(storage.getSize(), 16u);
}

TEST(MemoryStorage, GrowsByStep)
{
    MemoryStorage storage;
    ASSERT_TRUE(storage.init(kReadWrite, 0u, 4096u));
    EXPECT_EQ(storage.getSize(), 4096u);

    std::vector<unsigned char> input(5000);
    // The pattern repeats only after 256 bytes, so bytes that growth lost or moved would show up
    // in the comparison.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(storage.write(input.data(), 100), 100u);
    EXPECT_EQ(storage.write(input.data() + 100, 4900), 4900u);
    // 5000 bytes do not fit into one step of 4096, so the buffer has two.
    EXPECT_EQ(storage.getSize(), 8192u);
    EXPECT_EQ(storage.getState(), IStorage::eStateOk);

    // The bytes written before the growth survive it.
    storage.seek(0, IStorage::eSeekFromStart);
    std::vector<unsigned char> out(5000);
    EXPECT_EQ(storage.read(out.data(), 5000), 5000u);
    EXPECT_EQ(out, input);
}

TEST(MemoryStorage, GrowsByFactor)
{
    MemoryStorage storage;
    // The float selects growth by a factor, and 1.0 adds the whole current size: 1024, 2048, then
    // 4096, the first that holds 3000 bytes.
    ASSERT_TRUE(storage.init(kReadWrite, 1024u, 1.0f));
    std::vector<unsigned char> input(3000, 1);
    EXPECT_EQ(storage.write(input.data(), 3000), 3000u);
    EXPECT_EQ(storage.getSize(), 4096u);

    MemoryStorage empty;
    // A factor of nothing is nothing, so a buffer that starts at zero could not grow and init
    // refuses it.
    EXPECT_FALSE(empty.init(kReadWrite, 0u, 1.0f));
    EXPECT_FALSE(empty.isOpen());
}

TEST(MemoryStorage, WriteToExactEndReachesEnd)
{
    MemoryStorage storage;
    storage.init(kReadWrite, 8u, 8u);
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(storage.write(bytes, 8), 8u);
    EXPECT_EQ(storage.getState(), IStorage::eStateEndReached);
    // End reached is information, not a stop: the buffer grows on.
    EXPECT_EQ(storage.write(bytes, 1), 1u);
    EXPECT_EQ(storage.getSize(), 16u);
}

TEST(MemoryStorage, LockedAreaBlocksGrowth)
{
    MemoryStorage storage;
    storage.init(kReadWrite, 1024u, 1.0f);
    unsigned char* area = storage.lockArea(1024);
    ASSERT_NE(area, nullptr);
    std::memset(area, 0x5A, 1024);
    // Locking does not move the position; whoever fills the area has to step over it.
    storage.seek(1024, IStorage::eSeekFromCurrent);
    EXPECT_EQ(storage.getPos(), 1024);

    // While locked, a pointer handed out stays valid: growth is refused.
    unsigned char byte = 1;
    // The buffer is full at 1024, so even one byte would need growth.
    EXPECT_EQ(storage.write(&byte, 1), 0u);
    EXPECT_EQ(storage.getState(), IStorage::eStateError);
    EXPECT_EQ(storage.lockArea(10), nullptr);

    storage.unlockArea();
    // Clears the error left by the refused write, which unlocking alone is not shown to do.
    storage.seek(1024, IStorage::eSeekFromStart);
    // The lock itself grows the buffer to 1024 + 1024 = 2048. Growth may move the content, so the
    // pointer from the first lock must not be used any more.
    area = storage.lockArea(1024);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(storage.getSize(), 2048u);
    EXPECT_EQ(storage.getBuffer()[1023], 0x5A);
}

TEST(MemoryStorage, ReserveKeepsContentAndPosition)
{
    MemoryStorage storage;
    storage.init(kReadWrite, 16u, 16u);
    unsigned char bytes[4] = {9, 8, 7, 6};
    storage.write(bytes, 4);
    storage.seek(2, IStorage::eSeekFromStart);
    EXPECT_TRUE(storage.reserve(100));
    // Grown in steps of 16: 96 is too small for 100, so the size becomes 112.
    EXPECT_EQ(storage.getSize(), 112u);
    EXPECT_EQ(storage.getPos(), 2);
    EXPECT_EQ(storage.getBuffer()[3], 6);

    unsigned char data[4];
    MemoryStorage borrowed;
    borrowed.init(kRead, data, 4);
    // Five bytes cannot be had from a lent buffer of four.
    EXPECT_FALSE(borrowed.reserve(5));
}

TEST(MemoryStorage, DeInitClosesAndForgets)
{
    MemoryStorage storage;
    storage.init(kReadWrite, 64u, 64u);
    storage.deInit();
    EXPECT_EQ(storage.getAccessMode(), IStorage::eAccessNone);
    EXPECT_EQ(storage.getState(), IStorage::eStateClosed);
    EXPECT_EQ(storage.getSize(), 0u);
    EXPECT_EQ(storage.getBuffer(), nullptr);
}
