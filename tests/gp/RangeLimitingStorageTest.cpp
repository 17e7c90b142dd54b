/*
 * Checks a storage that presents a stretch of another storage, given by start and length, as one
 * that begins at 0. Its position is that of the storage below minus the start, so a seek on the
 * range moves the storage below. The fixture puts 300 patterned bytes below, and most tests use
 * the stretch from 100 to 150.
 */
#include "StorageTestHelpers.h"

#include "gp/src/RangeLimitingStorage.h"

#include <gtest/gtest.h>

using namespace storagetest;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::RangeLimitingStorage;

namespace
{

struct RangeFixture : ::testing::Test
{
    RangeFixture() : data(patterned(300)) { openForReading(below, data); }

    Bytes data;
    MemoryStorage below;
    // Declared last and so destroyed first, while the storage it was given still exists.
    RangeLimitingStorage range;
};

} // namespace

TEST_F(RangeFixture, ReadsAreCutToTheRange)
{
    below.seek(120, IStorage::eSeekFromStart);
    ASSERT_TRUE(range.init(100, 50, &below, false));
    // The range takes over the position it finds: 120 - 100 = 20.
    EXPECT_EQ(range.getPos(), 20);
    Bytes out(40);
    // Only 150 - 120 = 30 bytes are left before the end of the range, though the storage below has
    // more.
    EXPECT_EQ(range.read(out.data(), 40), 30u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 30), Bytes(data.begin() + 120, data.begin() + 150));
    EXPECT_EQ(range.read(out.data(), 1), 0u);
    EXPECT_EQ(range.getPos(), 50);
    int position = 0;
    EXPECT_TRUE(range.getStoragePos(position));
    EXPECT_EQ(position, 50);
}

TEST_F(RangeFixture, Seeks)
{
    struct Case
    {
        int offset;
        IStorage::eSeekMode origin;
        int belowPosition;
        uint32_t state;
    };
    // Here an offset from the end counts backwards: 10 gives 150 - 10 = 140. Two refused seeks, 60
    // from the end and -1 from the start, leave the storage below at 120. The seeks to 170 and 95
    // do move it, and then report the error.
    const Case cases[] = {
        {10, IStorage::eSeekFromEnd, 140, IStorage::eStateOk},
        {0, IStorage::eSeekFromEnd, 150, IStorage::eStateEndReached},
        {60, IStorage::eSeekFromEnd, 120, IStorage::eStateError},
        {5, IStorage::eSeekFromStart, 105, IStorage::eStateOk},
        {-1, IStorage::eSeekFromStart, 120, IStorage::eStateError},
        {70, IStorage::eSeekFromStart, 170, IStorage::eStateError},
        {-25, IStorage::eSeekFromCurrent, 95, IStorage::eStateError},
        {-5, IStorage::eSeekFromCurrent, 115, IStorage::eStateOk},
    };
    for (const Case& c : cases)
    {
        below.seek(120, IStorage::eSeekFromStart);
        ASSERT_TRUE(range.init(100, 50, &below, false));
        range.seek(c.offset, c.origin);
        EXPECT_EQ(below.getPos(), c.belowPosition) << c.offset << " from " << c.origin;
        EXPECT_EQ(range.getState(), c.state) << c.offset << " from " << c.origin;
    }
    // Outside the range the position is unknown.
    range.seek(70, IStorage::eSeekFromStart);
    EXPECT_EQ(range.getPos(), -1);
    int position = 0;
    EXPECT_FALSE(range.getStoragePos(position));
    // Even when the call returns false it fills in a number: the position in the storage below,
    // not 170 - 100 = 70.
    EXPECT_EQ(position, 170);
}

TEST_F(RangeFixture, UnboundedRange)
{
    below.seek(100, IStorage::eSeekFromStart);
    // A length of 0 means no upper limit, so the end is that of the storage below and lies at 300
    // - 100 = 200.
    ASSERT_TRUE(range.init(100, 0, &below, false));
    Bytes out(150);
    EXPECT_EQ(range.read(out.data(), 150), 150u);
    range.seek(0, IStorage::eSeekFromEnd);
    EXPECT_EQ(below.getPos(), 300);
    EXPECT_EQ(range.getPos(), 200);
    EXPECT_EQ(range.getState(), IStorage::eStateEndReached);
}

TEST_F(RangeFixture, RefusesAStorageOutsideTheRange)
{
    below.seek(20, IStorage::eSeekFromStart);
    EXPECT_FALSE(range.init(100, 50, &below, false));
    EXPECT_FALSE(range.isOpen());

    // An owned storage below is deleted on refusal (the sanitizer sees a leak otherwise).
    auto* owned = new MemoryStorage;
    openForReading(*owned, data);
    // With true the range owns the storage from this call on, even if init fails, so the test must
    // not delete it.
    EXPECT_FALSE(range.init(100, 50, owned, true));
}

TEST_F(RangeFixture, WritesAreNotLimited)
{
    MemoryStorage target;
    openForWriting(target);
    ASSERT_TRUE(range.init(0, 4, &target, false));
    // All ten bytes pass a range of 4, so a writer has to watch the length itself.
    EXPECT_EQ(range.write(data.data(), 10), 10u);
    EXPECT_EQ(target.getPos(), 10);
}
