/*
 * Runs data through the zlib layer on top of a memory storage and checks bytes, positions and
 * states. Output is inflated, and most input deflated, by helpers outside the class, so a mistake
 * made alike in both directions would still show. Positions count uncompressed bytes from where
 * the storage below stood at init(). When writing, deInit() has to come before the result is
 * examined, since it completes the stream. After a failed read or seek, a seek from the start
 * brings the storage back to a usable state.
 */
#include "StorageTestHelpers.h"

#include "gp/src/ZLibStorage.h"

#include <gtest/gtest.h>

using namespace storagetest;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::ZLibStorage;

TEST(ZLibStorage, WritesAStandardZlibStream)
{
    // For size 1 the first half is 0 bytes, so an empty write at the very start is covered as
    // well; for 300000 each write has 150000 bytes.
    for (size_t size : {size_t(1), size_t(1000), size_t(300000)})
    {
        Bytes input = patterned(size);
        MemoryStorage below;
        openForWriting(below);
        ZLibStorage zlib;
        ASSERT_TRUE(zlib.init(&below));
        EXPECT_EQ(zlib.getAccessMode(), IStorage::eAccessReadWrite);
        // Several writes, one of them larger than the deflate buffer.
        size_t half = size / 2;
        EXPECT_EQ(zlib.write(input.data(), static_cast<uint32_t>(half)), half);
        EXPECT_EQ(zlib.write(input.data() + half, static_cast<uint32_t>(size - half)), size - half);
        EXPECT_EQ(zlib.getPos(), static_cast<int>(size));
        zlib.deInit();
        EXPECT_EQ(zlibInflate(written(below), size), input) << size << " bytes";
    }
}

TEST(ZLibStorage, WritingNothingWritesNoBytes)
{
    MemoryStorage below;
    openForWriting(below);
    ZLibStorage zlib;
    zlib.init(&below);
    zlib.deInit();
    // Not even a zlib header may appear when nothing was written.
    EXPECT_EQ(below.getPos(), 0);
}

TEST(ZLibStorage, CompressedDataStartsWhereTheStorageBelowStood)
{
    MemoryStorage below;
    openForWriting(below);
    below.write("HEAD", 4);
    ZLibStorage zlib;
    zlib.init(&below);
    Bytes input = patterned(5000);
    zlib.write(input.data(), 5000);
    zlib.deInit();

    ZLibStorage reader;
    // init() takes the current position as the start of the compressed data, so the four bytes of
    // "HEAD" must be skipped first.
    below.seek(4, IStorage::eSeekFromStart);
    ASSERT_TRUE(reader.init(&below));
    Bytes out(5000);
    EXPECT_EQ(reader.read(out.data(), 5000), 5000u);
    EXPECT_EQ(out, input);
    // Back to the start of the data, not of the storage below.
    reader.seek(10, IStorage::eSeekFromStart);
    EXPECT_EQ(reader.getPos(), 10);
    unsigned char byte = 0;
    reader.read(&byte, 1);
    EXPECT_EQ(byte, input[10]);
}

TEST(ZLibStorage, SeeksForwardAndBack)
{
    Bytes input = patterned(250000);
    Bytes compressed = zlibDeflate(input);
    MemoryStorage below;
    openForReading(below, compressed);
    ZLibStorage zlib;
    ASSERT_TRUE(zlib.init(&below));

    Bytes out(10);
    EXPECT_EQ(zlib.read(out.data(), 10), 10u);
    // Going back from 10 to 4 cannot be done inside a deflate stream; it takes a new start and 4
    // skipped bytes.
    zlib.seek(4, IStorage::eSeekFromStart);
    EXPECT_EQ(zlib.getPos(), 4);
    zlib.read(out.data(), 10);
    EXPECT_EQ(out, Bytes(input.begin() + 4, input.begin() + 14));

    // Further than one skip piece.
    zlib.seek(210000, IStorage::eSeekFromCurrent);
    EXPECT_EQ(zlib.getPos(), 210014);
    zlib.read(out.data(), 10);
    EXPECT_EQ(out, Bytes(input.begin() + 210014, input.begin() + 210024));

    // The uncompressed length is not known up front, so seeking from the end is an error. The
    // position stays at 210024, where the last read ended.
    zlib.seek(0, IStorage::eSeekFromEnd);
    EXPECT_EQ(zlib.getState(), IStorage::eStateError);
    zlib.seek(-1, IStorage::eSeekFromCurrent); // refused in the error state
    EXPECT_EQ(zlib.getPos(), 210024);
    zlib.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(zlib.getState(), IStorage::eStateOk);
    zlib.read(out.data(), 10);
    EXPECT_EQ(out, Bytes(input.begin(), input.begin() + 10));
}

TEST(ZLibStorage, ReadStopsAtTheStreamsEnd)
{
    Bytes input = patterned(100);
    Bytes compressed = zlibDeflate(input);
    // Bytes that follow the stream in the storage below are not part of it.
    compressed.insert(compressed.end(), 50, 0xEE);
    MemoryStorage below;
    openForReading(below, compressed);
    ZLibStorage zlib;
    zlib.init(&below);

    Bytes out(1000, 0);
    // Asking for more than there is delivers the 100 bytes and still sets the error state; the
    // 0xEE bytes must not be counted.
    EXPECT_EQ(zlib.read(out.data(), 1000), 100u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), input);
    EXPECT_EQ(zlib.getState(), IStorage::eStateError);
    EXPECT_EQ(zlib.getPos(), 100);

    // Exactly up to the end is end reached; nothing more comes after it.
    zlib.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(zlib.read(out.data(), 100), 100u);
    EXPECT_EQ(zlib.getState(), IStorage::eStateEndReached);
    EXPECT_EQ(zlib.read(out.data(), 1), 0u);
    EXPECT_EQ(zlib.getState(), IStorage::eStateError);
}

TEST(ZLibStorage, BrokenInputIsAnError)
{
    Bytes input = patterned(20000);
    Bytes truncated = zlibDeflate(input);
    // Half a stream has a valid header, so the failure comes only while inflating; the garbage has
    // no valid header at all.
    truncated.resize(truncated.size() / 2);
    Bytes garbage = bytes("this is not a zlib stream at all");

    for (Bytes* data : {&truncated, &garbage})
    {
        MemoryStorage below;
        openForReading(below, *data);
        ZLibStorage zlib;
        zlib.init(&below);
        Bytes out(20000);
        // A failed read returns 0, not the number of bytes inflated before the damage.
        EXPECT_EQ(zlib.read(out.data(), 20000), 0u);
        EXPECT_EQ(zlib.getState(), IStorage::eStateError);
        EXPECT_EQ(zlib.read(out.data(), 1), 0u);
    }
}

TEST(ZLibStorage, ShortWriteBelowIsAnError)
{
    unsigned char small[4];
    MemoryStorage below;
    below.init(IStorage::eAccessWrite, small, sizeof small);
    ZLibStorage zlib;
    zlib.init(&below);
    Bytes input = patterned(100);
    // The return value is left unchecked here; the state after the next call decides.
    zlib.write(input.data(), 100);
    // A zlib stream needs 2 header bytes and 4 checksum bytes besides its data, so it can never
    // fit into the 4 bytes below.
    EXPECT_EQ(zlib.write(nullptr, 0), 0u);
    EXPECT_EQ(zlib.getState(), IStorage::eStateError);
}
