/*
 * Exercises a write cache laid over a memory storage. Written bytes collect in the cache and reach
 * the storage below when the next write would not fit, or on flushCache, seek or deInit. The tests
 * compare what has arrived below with what was written, so they fix both the moment of each flush
 * and the order of the bytes.
 */
#include "StorageTestHelpers.h"

#include "gp/src/CachingStorage.h"

#include <gtest/gtest.h>

using namespace storagetest;
using QV::GP::CachingStorage;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;

TEST(CachingStorage, FlushesBeforeTheCacheOverflows)
{
    Bytes input = patterned(30);
    MemoryStorage below;
    openForWriting(below);
    CachingStorage cache;
    ASSERT_TRUE(cache.init(8, &below, false));
    EXPECT_EQ(cache.getAccessMode(), IStorage::eAccessReadWrite);

    EXPECT_EQ(cache.write(input.data(), 5), 5u);
    EXPECT_EQ(below.getPos(), 0);
    EXPECT_EQ(cache.getPos(), 0); // cached bytes are not counted
    // 5 cached bytes plus 5 new ones exceed the 8 available, so the first five are flushed and the
    // second five take their place.
    EXPECT_EQ(cache.write(input.data() + 5, 5), 5u);
    EXPECT_EQ(written(below), Bytes(input.begin(), input.begin() + 5));

    // Larger than the cache: the head goes straight through, the last 8 bytes stay cached.
    EXPECT_EQ(cache.write(input.data() + 10, 20), 20u);
    // Of the 30 bytes written so far, the 5 cached ones and the first 12 of this write go down, 22
    // in total, which leaves 8.
    EXPECT_EQ(written(below), Bytes(input.begin(), input.begin() + 22));
    cache.deInit();
    EXPECT_EQ(written(below), input);
}

TEST(CachingStorage, WrappingContentKeepsItsOrder)
{
    Bytes input = patterned(1000);
    MemoryStorage below;
    openForWriting(below);
    CachingStorage cache;
    cache.init(64, &below, false);
    // Step lengths run 1, 4, 7 up to 37, then 3, 6 and so on, and stay below 64. Each write thus
    // fits the cache but starts at a shifting offset. The last one is clipped to the bytes that
    // remain.
    for (size_t at = 0, step = 1; at < input.size(); at += step, step = step % 37 + 3)
        cache.write(input.data() + at, static_cast<uint32_t>(std::min(step, input.size() - at)));
    EXPECT_TRUE(cache.flushCache());
    EXPECT_EQ(written(below), input);
}

TEST(CachingStorage, SeekFlushesAndReadsPassThrough)
{
    Bytes input = patterned(16);
    MemoryStorage below;
    openForWriting(below);
    CachingStorage cache;
    cache.init(32, &below, false);
    cache.write(input.data(), 16);
    cache.seek(4, IStorage::eSeekFromStart);
    EXPECT_EQ(cache.getPos(), 4);
    Bytes out(4);
    // The seek has already pushed the 16 bytes down, so this read finds them in the storage below.
    EXPECT_EQ(cache.read(out.data(), 4), 4u);
    EXPECT_EQ(out, Bytes(input.begin() + 4, input.begin() + 8));
}

TEST(CachingStorage, ShortWritesBelowFail)
{
    unsigned char small[6];
    MemoryStorage below;
    below.init(IStorage::eAccessWrite, small, sizeof small);
    Bytes input = patterned(8);
    CachingStorage cache;
    cache.init(4, &below, false);
    EXPECT_EQ(cache.write(input.data(), 4), 4u);
    EXPECT_EQ(cache.write(input.data() + 4, 4), 4u); // the first four reach the storage below
    EXPECT_EQ(cache.write(input.data(), 4), 0u);     // only two more fit there
    // The failed flush is reported again here, and the seek, which flushes too, leaves the cache
    // in the error state.
    EXPECT_FALSE(cache.flushCache());
    cache.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(cache.getState(), IStorage::eStateError);

    // An owned storage below goes with the cache.
    auto* owned = new MemoryStorage;
    openForWriting(*owned);
    CachingStorage owning;
    owning.init(8, owned, true);
    // Three bytes fit in the cache of 8, so it goes out of scope with data still pending. The test
    // does not delete the storage, since passing true handed it over.
    owning.write(input.data(), 3);
}
