/*
 * Checks how typed values, short C strings and length-prefixed strings turn into bytes in a
 * memory-backed stream and back again. A test writes values or hands over raw bytes, moves the
 * storage to the start, and reads in the order of writing, because the bytes carry no type marks.
 * Reading and writing share one position in the storage. Input that ends too early must give zero
 * or an empty string and put the storage into its error state.
 */
#include "gp/src/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::MemoryStream;
using QV::GP::Stream;
namespace Endian = QV::GP::Endian;

namespace
{

std::vector<unsigned char> bytesOf(MemoryStream& stream)
{
    // The position serves as the byte count, so call this after the last write and before any
    // seek: after a seek to the start the result would be empty.
    const MemoryStorage& storage = stream.getMemoryStorage();
    return std::vector<unsigned char>(storage.getBuffer(), storage.getBuffer() + storage.getPos());
}

} // namespace

TEST(Stream, WritesInBothByteOrders)
{
    struct Case
    {
        Endian::eByteOrder order;
        std::vector<unsigned char> expected;
    };
    // The float 1.0f has the bit pattern 0x3F800000 and the double 1.0 has 0x3FF0000000000000, so
    // little-endian output ends the float with 80 3F and the double with F0 3F. The total is 4 + 2
    // + 4 + 8 = 18 bytes.
    const Case cases[] = {
        {Endian::eLittleEndian,
         {0x04, 0x03, 0x02, 0x01, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xF0, 0x3F}},
        {Endian::eBigEndian,
         {0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x3F, 0x80, 0x00, 0x00, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        MemoryStream stream;
        stream.init(IStorage::eAccessReadWrite, 0u, 64u);
        stream.setByteOrder(c.order);
        EXPECT_EQ(stream.writeU32(0x01020304), 4u);
        EXPECT_EQ(stream.writeU16(0x0102), 2u);
        stream.writeF32(1.0f);
        stream.writeF64(1.0);
        EXPECT_EQ(bytesOf(stream), c.expected) << "order " << c.order;

        // Without the rewind the reads would begin behind the 18 bytes just written.
        stream.getMemoryStorage().seek(0, IStorage::eSeekFromStart);
        EXPECT_EQ(stream.readU32(), 0x01020304u);
        EXPECT_EQ(stream.readU16(), 0x0102u);
        EXPECT_EQ(stream.readF32(), 1.0f);
        EXPECT_EQ(stream.readF64(), 1.0);
    }
}

TEST(Stream, ValuesRoundTrip)
{
    MemoryStream stream;
    // The writes below add up to 25 bytes, more than the 16 given here, so the test also needs the
    // storage to take data beyond that size.
    stream.init(IStorage::eAccessReadWrite, 0u, 16u);
    stream.setByteOrder(Endian::eBigEndian);
    stream.writeU8(0xFE);
    stream.writeS8(-2);
    stream.writeBoolean(true);
    stream.writeS16(-12345);
    stream.writeS32(-1234567890);
    stream.writeF32(-3.5f);
    stream.writeF64(6.02214076e23);
    stream.writeRaw("xyz", 3);
    stream.writeU8(7); // any non-zero byte reads as true

    stream.getMemoryStorage().seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(stream.readU8(), 0xFE);
    EXPECT_EQ(stream.readS8(), -2);
    EXPECT_TRUE(stream.readBoolean());
    EXPECT_EQ(stream.readS16(), -12345);
    EXPECT_EQ(stream.readS32(), -1234567890);
    EXPECT_EQ(stream.readF32(), -3.5f);
    EXPECT_EQ(stream.readF64(), 6.02214076e23);
    char raw[3];
    EXPECT_EQ(stream.readRaw(raw, 3), 3u);
    EXPECT_EQ(std::string(raw, 3), "xyz");
    EXPECT_TRUE(stream.readBoolean());
    EXPECT_TRUE(stream.getStorage()->isUsable());
}

TEST(Stream, ShortCStringIsCutAt255)
{
    MemoryStream stream;
    stream.init(IStorage::eAccessReadWrite, 0u, 64u);
    // The length prefix is a single byte, so 255 characters are the most it can announce. The 300
    // characters become 1 + 255 bytes, and the null pointer adds one zero length byte: 257 in all.
    std::string longText(300, 'q');
    stream.writeShortCString(longText.c_str());
    stream.writeShortCString(nullptr);
    std::vector<unsigned char> bytes = bytesOf(stream);
    ASSERT_EQ(bytes.size(), 1u + 255u + 1u);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes.back(), 0);

    stream.getMemoryStorage().seek(0, IStorage::eSeekFromStart);
    // The returned array belongs to the caller and is released with delete[], hence the array form
    // of unique_ptr.
    std::unique_ptr<char[]> first(stream.readShortCString());
    std::unique_ptr<char[]> second(stream.readShortCString());
    EXPECT_EQ(std::string(first.get()), std::string(255, 'q'));
    EXPECT_STREQ(second.get(), "");
}

TEST(Stream, StringsCarryA32BitLength)
{
    // No byte order is set here, and the expected bytes show that the default is little-endian:
    // length 3 is stored as 03 00 00 00.
    MemoryStream stream;
    stream.init(IStorage::eAccessReadWrite, 0u, 64u);
    stream.writeString("");
    stream.writeString("abc");
    std::vector<unsigned char> expected = {0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(bytesOf(stream), expected);

    stream.getMemoryStorage().seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(stream.readString(), "");
    EXPECT_EQ(stream.getMemoryStorage().getPos(), 4); // nothing read beyond the zero length
    EXPECT_EQ(stream.readString(), "abc");
}

TEST(Stream, CorruptLengthsFailWithoutHugeAllocation)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {{0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'}},           // 4 GB claimed, 2 bytes there
        {{0x00, 0x00, 0x00, 0x80}},                     // 2 GB claimed, nothing there
        {{0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd'}}, // one byte short
        {{0x05, 0x00}},                                 // the length itself is cut
    };
    for (const Case& c : cases)
    {
        // The case is const but init wants writable memory. The copy is declared before the
        // stream, so it outlives it.
        std::vector<unsigned char> data = c.bytes;
        MemoryStream stream;
        stream.init(IStorage::eAccessRead, data.data(), static_cast<uint32_t>(data.size()));
        EXPECT_EQ(stream.readString(), "");
        EXPECT_EQ(stream.getStorage()->getState(), IStorage::eStateError);
    }

    // A short C string whose bytes are missing still comes back terminated.
    unsigned char cut[] = {10, 'a', 'b'};
    MemoryStream stream;
    stream.init(IStorage::eAccessRead, cut, sizeof cut);
    // The prefix announces 10 characters and two follow. The result is empty, not the partial
    // "ab".
    std::unique_ptr<char[]> text(stream.readShortCString());
    EXPECT_EQ(std::strlen(text.get()), 0u);
    EXPECT_EQ(stream.getStorage()->getState(), IStorage::eStateError);
}

TEST(Stream, ShortReadsGiveZero)
{
    unsigned char data[] = {1, 2, 3};
    MemoryStream stream;
    stream.init(IStorage::eAccessRead, data, sizeof data);
    // Three bytes cannot fill a 32-bit value, and the caller gets 0 instead of a value built from
    // the bytes that were there.
    EXPECT_EQ(stream.readU32(), 0u);
    EXPECT_EQ(stream.getStorage()->getState(), IStorage::eStateError);

    // A stream without any storage reports 0 bytes written and reads zero or empty values, so
    // callers need not test for storage first.
    Stream detached;
    EXPECT_EQ(detached.writeU32(1), 0u);
    EXPECT_EQ(detached.readU32(), 0u);
    EXPECT_EQ(detached.readString(), "");
}
