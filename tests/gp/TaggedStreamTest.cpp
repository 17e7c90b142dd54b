/*
 * Checks a format of nested, tagged chunks, in which a chunk is a 4-byte tag, a 4-byte length and
 * its content. Attaching a writer opens the root chunk; descend opens a child, ascend closes it
 * and settles its length, and detachStorage closes the root. The reader walks the same path and
 * must descend and ascend in matching pairs. Errors stick to a stream, so many tests run a whole
 * sequence and ask once at the end through setStreamError(false). The last test sends the same
 * trees through a compressed container, with and without a given ring size for the writer.
 */
#include "StorageTestHelpers.h"

#include "gp/src/CompressedStorage.h"
#include "gp/src/TaggedReadStream.h"
#include "gp/src/TaggedWriteStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace storagetest;
using QV::GP::CompressedStorage;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::TaggedReadStream;
using QV::GP::TaggedStream;
using QV::GP::TaggedWriteStream;

namespace
{

// The second argument tells a data chunk (true) from a container of further chunks (false), and
// the third is the version. These tags differ in all three parts, so that a request can be wrong
// in one part at a time.
constexpr uint32_t kPicture = TaggedStream::makeTag("PICT", false, 1);
constexpr uint32_t kSize = TaggedStream::makeTag("SIZE", true, 1);
constexpr uint32_t kProps = TaggedStream::makeTag("PROP", true, 3);
constexpr uint32_t kPixels = TaggedStream::makeTag("PIXL", true, 1);

// Reads four bytes in the machine's own order, which fits the little-endian file on a
// little-endian machine. The caller must make sure that four bytes exist at the offset.
uint32_t word(const Bytes& data, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &data[at], 4);
    return v;
}

// Writes a chunk tree into the writer: every node is a container holding a data chunk with
// size-dependent bytes and, above the last level, further nodes.
void writeTree(TaggedWriteStream& writer, int depth, int width, uint32_t dataSize, uint32_t& seed)
{
    // A failed ASSERT leaves just this call of the recursion. The callers go on, so one early
    // failure can be followed by more from the same tree.
    ASSERT_TRUE(writer.descend(TaggedStream::makeTag("NODE", false, 1)));
    // The seed grows by one per node and is shared by reference through the recursion, so nodes
    // get different patterns in the order in which they are visited.
    Bytes data = patterned(dataSize, seed++);
    ASSERT_TRUE(writer.descend(TaggedStream::makeTag("DATA", true, 2)));
    ASSERT_TRUE(writer.write(data.data(), dataSize));
    ASSERT_TRUE(writer.ascend());
    // Siblings differ in size: under a node with 300 bytes the children hold 150, 157 and 164.
    // This moves the chunk boundaries to uneven offsets.
    if (depth > 0)
        for (int i = 0; i < width; ++i)
            writeTree(writer, depth - 1, width, dataSize / 2 + 7 * static_cast<uint32_t>(i), seed);
    ASSERT_TRUE(writer.ascend());
}

// Mirrors writeTree and must get the same depth, width, size and first seed, since both derive
// sizes and patterns by the same steps.
void readTree(TaggedReadStream& reader, int depth, int width, uint32_t dataSize, uint32_t& seed)
{
    // Version 0 in a request accepts any stored version; the nodes were written with version 1.
    ASSERT_NE(reader.descend(TaggedStream::makeTag("NODE", false, 0)), 0u);
    Bytes expected = patterned(dataSize, seed++);
    Bytes data(dataSize);
    ASSERT_NE(reader.descend(TaggedStream::makeTag("DATA", true, 2)), 0u);
    ASSERT_TRUE(reader.read(data.data(), dataSize));
    ASSERT_EQ(data, expected);
    ASSERT_TRUE(reader.ascend());
    if (depth > 0)
        for (int i = 0; i < width; ++i)
            readTree(reader, depth - 1, width, dataSize / 2 + 7 * static_cast<uint32_t>(i), seed);
    ASSERT_TRUE(reader.ascend());
}

// Runs the body on a writer attached straight to memory and returns the bytes. The storage is read
// after the detach, because that closes the root chunk and completes its length.
Bytes writeDirect(const std::function<void(TaggedWriteStream&)>& body)
{
    MemoryStorage storage;
    openForWriting(storage);
    TaggedWriteStream writer;
    EXPECT_TRUE(writer.attachStorage(&storage));
    body(writer);
    writer.detachStorage();
    // setStreamError(false) is used as a query: it returns whether the stream is in error and does
    // not clear an error that is already set.
    EXPECT_FALSE(writer.setStreamError(false));
    return written(storage);
}

// Builds the 65 bytes that the reader tests use. Headers start at offset 0 for the root, 8 for
// PICT, 16 for SIZE, 32 for PROP and 52 for PIXL, and each length field lies 4 bytes further on.
// The tests index into the data by these offsets, so a change here moves them.
Bytes pictureStream()
{
    return writeDirect(
        [](TaggedWriteStream& writer)
        {
            writer.descend(kPicture);
            writer.descend(kSize);
            // The literal contains zero bytes, so its length has to be given; as a C string it
            // would end after the first byte.
            writer.write("\x10\x00\x00\x00\x20\x00\x00\x00", 8);
            writer.ascend();
            writer.descend(kProps);
            writer.write("abcdefghijkl", 12);
            writer.ascend();
            writer.descend(kPixels);
            writer.writeChars("rgba", 4);
            writer.ascend();
            writer.ascend();
        });
}

} // namespace

TEST(TaggedStream, TagValues)
{
    EXPECT_EQ(TaggedStream::makeTag("ZFTD", false, 1), TaggedStream::kRootTag);
    EXPECT_EQ(TaggedStream::makeTag("????", false, 0), TaggedStream::kWildcardTag);
    EXPECT_EQ(TaggedStream::makeTag("ABCD", true, 2), 93468833u);
}

TEST(TaggedStream, EmptyStreamIsTheRootAlone)
{
    // An empty body still leaves 8 bytes, as attaching opens the root and detaching closes it: the
    // root tag in little-endian order, then length 0.
    Bytes data = writeDirect([](TaggedWriteStream&) {});
    EXPECT_EQ(data, Bytes({0xBA, 0x49, 0x93, 0x02, 0, 0, 0, 0}));
}

TEST(TaggedStream, LengthsArePatched)
{
    Bytes data = writeDirect(
        [](TaggedWriteStream& writer)
        {
            EXPECT_TRUE(writer.descend(TaggedStream::makeTag("ABCD", true, 2)));
            EXPECT_TRUE(writer.write("xyz", 3));
            EXPECT_TRUE(writer.ascend());
        });
    // 8 bytes of root header, 8 of chunk header and 3 of data make 19. A length leaves out its own
    // header but includes those of the children, so the root says 8 + 3 = 11.
    ASSERT_EQ(data.size(), 19u);
    EXPECT_EQ(word(data, 4), 11u);
    EXPECT_EQ(word(data, 8), 93468833u);
    EXPECT_EQ(word(data, 12), 3u);

    Bytes picture = pictureStream();
    // With 65 bytes in total the root must say 57 and the picture chunk 49.
    EXPECT_EQ(word(picture, 4), picture.size() - 8);
    EXPECT_EQ(word(picture, 12), picture.size() - 16);
    EXPECT_EQ(word(picture, 20), 8u);
    EXPECT_EQ(word(picture, 36), 12u);
    EXPECT_EQ(word(picture, 56), 5u); // the marker byte and four characters
}

TEST(TaggedStream, ReaderChecksNamesKindsAndVersions)
{
    struct Case
    {
        uint32_t requested;
        bool accepted;
    };
    // The stored chunk is PROP, data, version 3. Version 0 or the exact version is accepted; a
    // different version, name or kind is refused, and the wildcard takes whatever comes.
    const Case cases[] = {
        {TaggedStream::makeTag("PROP", true, 0), true},   {TaggedStream::makeTag("PROP", true, 3), true},
        {TaggedStream::makeTag("PROP", true, 1), false},  {TaggedStream::makeTag("PROQ", true, 3), false},
        {TaggedStream::makeTag("PROP", false, 3), false}, {TaggedStream::kWildcardTag, true},
    };
    Bytes picture = pictureStream();
    for (const Case& c : cases)
    {
        MemoryStorage storage;
        openForReading(storage, picture);
        TaggedReadStream reader;
        ASSERT_TRUE(reader.attachStorage(&storage));
        ASSERT_EQ(reader.descend(kPicture), kPicture);
        ASSERT_EQ(reader.descend(kSize), kSize);
        ASSERT_TRUE(reader.ascend());
        // On success descend returns the stored tag, not the requested one, so a caller asking for
        // version 0 learns the real version.
        EXPECT_EQ(reader.descend(c.requested), c.accepted ? kProps : 0u) << std::hex << c.requested;
        EXPECT_EQ(reader.setStreamError(false), !c.accepted);
        // Once in error, everything fails.
        if (!c.accepted)
        {
            EXPECT_FALSE(reader.ascend());
        }
    }
}

TEST(TaggedStream, ReaderSkipsWhatItDoesNotRead)
{
    Bytes picture = pictureStream();
    MemoryStorage storage;
    openForReading(storage, picture);
    TaggedReadStream reader;
    ASSERT_TRUE(reader.attachStorage(&storage));
    reader.descend(kPicture);

    // Wildcard: whatever comes, entered as a container, so it cannot be read.
    EXPECT_EQ(reader.descend(TaggedStream::kWildcardTag), kSize);
    EXPECT_TRUE(reader.ascend());

    reader.descend(kProps);
    char first[4];
    // Reads 4 of 12 bytes. The ascend below has to skip the other 8, or the next descend would
    // take picture properties for a chunk header.
    EXPECT_TRUE(reader.read(first, 4));
    EXPECT_EQ(std::string(first, 4), "abcd");
    EXPECT_TRUE(reader.ascend());

    reader.descend(kPixels);
    char chars[4];
    EXPECT_TRUE(reader.readChars(chars, 4));
    EXPECT_EQ(std::string(chars, 4), "rgba");
    reader.ascend();
    reader.ascend();
    reader.detachStorage();
    EXPECT_FALSE(reader.setStreamError(false));
    // Detaching must leave the position behind the whole root chunk, so that a caller can go on
    // with what follows it in the same storage.
    EXPECT_EQ(storage.getPos(), static_cast<int>(picture.size()));

    // A read inside a chunk entered with the wildcard is an error.
    openForReading(storage, picture);
    // The same reader is attached a second time, so a detach must leave it reusable.
    reader.attachStorage(&storage);
    reader.descend(kPicture);
    reader.descend(TaggedStream::kWildcardTag);
    EXPECT_FALSE(reader.read(first, 1));
    EXPECT_TRUE(reader.setStreamError(false));
}

TEST(TaggedStream, UnnecessaryDataMayBeMissing)
{
    Bytes picture = pictureStream();
    for (bool unnecessary : {true, false})
    {
        MemoryStorage storage;
        openForReading(storage, picture);
        TaggedReadStream reader;
        reader.attachStorage(&storage);
        reader.descend(kPicture);
        reader.descend(kSize);
        reader.ascend();
        reader.descend(kProps);
        char bytesRead[8] = {};
        // Takes 8 of the 12 bytes and leaves 4, so the next request for 8 is too long in both
        // runs.
        EXPECT_TRUE(reader.read(bytesRead, 8));
        // From here on a chunk may end early: the read still returns false but raises no error.
        // This lets a reader ask for fields that older data does not contain.
        if (unnecessary)
            reader.beginUnnecessary();
        EXPECT_FALSE(reader.read(bytesRead, 8));
        EXPECT_EQ(reader.setStreamError(false), !unnecessary);
        if (unnecessary)
        {
            // The four bytes that were there are delivered even though the read returned false,
            // and the stream can be used further.
            EXPECT_EQ(std::string(bytesRead, 4), "ijkl");
            EXPECT_TRUE(reader.ascend());
            EXPECT_EQ(reader.descend(kPixels), kPixels);
        }
    }
}

TEST(TaggedStream, WrongCharacterMarkerIsNoError)
{
    Bytes data = writeDirect(
        [](TaggedWriteStream& writer)
        {
            writer.descend(kPixels);
            // Writes by hand what writeChars would produce, but with 2 as the marker byte in front
            // of the four characters.
            writer.write("\x02rgba", 5);
            writer.ascend();
        });
    MemoryStorage storage;
    openForReading(storage, data);
    TaggedReadStream reader;
    reader.attachStorage(&storage);
    reader.descend(kPixels);
    char chars[4];
    // An unexpected marker only makes the call fail; the stream stays usable. An unsupported
    // conversion, tried next, puts the stream in error.
    EXPECT_FALSE(reader.readChars(chars, 4));
    EXPECT_FALSE(reader.setStreamError(false));
    EXPECT_FALSE(reader.readChars(chars, 4, static_cast<TaggedReadStream::eReadCharConversion>(1)));
    EXPECT_TRUE(reader.setStreamError(false));
}

TEST(TaggedStream, DamagedStreamsAreRefused)
{
    Bytes picture = pictureStream();
    // The size chunk claims more than its parent holds.
    Bytes childTooLong = picture;
    // Offset 20 is the length field of the size chunk. Bytes 0 and 3 of it turn 8 into 0x7F0000F0,
    // far beyond the 49 bytes of the picture chunk.
    childTooLong[20] = 0xF0;
    childTooLong[23] = 0x7F;
    // The size data occupies offsets 24 to 31, so a cut at 30 removes its last two bytes.
    Bytes truncated(picture.begin(), picture.begin() + 30);
    Bytes noRoot = picture;
    noRoot[0] ^= 1;

    for (Bytes* data : {&childTooLong, &truncated})
    {
        MemoryStorage storage;
        openForReading(storage, *data);
        TaggedReadStream reader;
        ASSERT_TRUE(reader.attachStorage(&storage));
        // The results of the steps are ignored on purpose. Whichever step notices the damage, the
        // error must last until after the detach, and none of the later calls may crash.
        reader.descend(kPicture);
        reader.descend(kSize);
        char size[8];
        reader.read(size, 8);
        reader.ascend();
        reader.descend(kProps);
        reader.ascend();
        reader.ascend();
        reader.detachStorage();
        EXPECT_TRUE(reader.setStreamError(false));
    }

    MemoryStorage storage;
    openForReading(storage, noRoot);
    TaggedReadStream reader;
    // The root tag is checked while attaching, so a foreign stream is refused at once and the
    // reader stays detached.
    EXPECT_FALSE(reader.attachStorage(&storage));
    EXPECT_FALSE(reader.isAttached());
}

TEST(TaggedStream, WriterRefusesMisuse)
{
    // Version 0 has a meaning in requests only and cannot be written, and an underscore is not
    // accepted in this name. The third entry writes data directly into the root, which is a
    // container.
    const std::function<void(TaggedWriteStream&)> misuses[] = {
        [](TaggedWriteStream& w) { w.descend(TaggedStream::makeTag("ABCD", true, 0)); },
        [](TaggedWriteStream& w) { w.descend(TaggedStream::makeTag("_BCD", true, 1)); },
        [](TaggedWriteStream& w) { w.write("x", 1); },
        [](TaggedWriteStream& w)
        {
            // The first call opens a data chunk. The second must fail, because a data chunk cannot
            // hold further chunks.
            w.descend(kSize);
            w.descend(kSize);
        },
        [](TaggedWriteStream& w) { w.descend(kPicture); }, // left open at detach
        [](TaggedWriteStream& w) { w.ascend(); },          // closes the root: nothing left at detach
    };
    for (const auto& misuse : misuses)
    {
        MemoryStorage storage;
        openForWriting(storage);
        TaggedWriteStream writer;
        ASSERT_TRUE(writer.attachStorage(&storage));
        misuse(writer);
        // Unbalanced calls are noticed here: at detach the root must be the one chunk still open.
        writer.detachStorage();
        EXPECT_TRUE(writer.setStreamError(false)) << &misuse - misuses;
        // The error outlives the detach, so the writer refuses further work.
        EXPECT_FALSE(writer.descend(kSize));
    }

    unsigned char buffer[8];
    MemoryStorage readOnly;
    // The writer needs write access and the reader read access. Both are refused while attaching,
    // before any data moves.
    readOnly.init(IStorage::eAccessRead, buffer, sizeof buffer);
    TaggedWriteStream writer;
    EXPECT_FALSE(writer.attachStorage(&readOnly));
    MemoryStorage writeOnly;
    writeOnly.init(IStorage::eAccessWrite, buffer, sizeof buffer);
    TaggedReadStream reader;
    EXPECT_FALSE(reader.attachStorage(&writeOnly));
}

TEST(TaggedStream, NestedTreeRoundTripsDirect)
{
    MemoryStorage storage;
    openForWriting(storage);
    TaggedWriteStream writer;
    ASSERT_TRUE(writer.attachStorage(&storage));
    uint32_t seed = 1;
    // Depth 3 and width 3 give 1 + 3 + 9 + 27 = 40 nodes, each with its own data chunk.
    writeTree(writer, 3, 3, 300, seed);
    writer.detachStorage();
    ASSERT_FALSE(writer.setStreamError(false));

    Bytes data = written(storage);
    MemoryStorage input;
    openForReading(input, data);
    TaggedReadStream reader;
    ASSERT_TRUE(reader.attachStorage(&input));
    // Reading has to start from the same seed as writing, or the expected patterns would not
    // match.
    seed = 1;
    readTree(reader, 3, 3, 300, seed);
    reader.detachStorage();
    EXPECT_FALSE(reader.setStreamError(false));
}

TEST(TaggedStream, BufferedWriterOverContainer)
{
    struct Case
    {
        // A size of 0 selects attachStorage on the container, which is given no ring size.
        int32_t ringSize;
        int depth;
        uint32_t dataSize;
    };
    // From a ring far too small for one chunk to one that holds everything.
    const Case cases[] = {{64, 0, 1000}, {64, 3, 300}, {1000, 3, 300}, {0, 4, 2000}};
    for (const Case& c : cases)
    {
        MemoryStorage file;
        openForWriting(file);
        CompressedStorage container;
        container.init(&file, "TAGS", 1, false);
        TaggedWriteStream writer;
        ASSERT_TRUE(c.ringSize > 0 ? writer.attachCompressedStorage(&container, c.ringSize)
                                   : writer.attachStorage(&container));
        uint32_t seed = 1;
        writeTree(writer, c.depth, 3, c.dataSize, seed);
        // The order matters: detaching passes the last data and lengths to the container, and
        // deInit then finishes the container. Bytes taken from the file earlier could be
        // incomplete.
        writer.detachStorage();
        ASSERT_FALSE(writer.setStreamError(false));
        container.deInit();
        Bytes data = written(file);

        // Open length fields went out in small uncompressed blocks; the rest is compressed.
        MemoryStorage blocks;
        openForReading(blocks, data);
        // A second container over the same bytes walks from block to block and counts them by
        // method, without unpacking any.
        CompressedStorage scan;
        scan.init(&blocks, "TAGS", 1, false);
        int plainBlocks = 0;
        int packedBlocks = 0;
        for (;;)
        {
            // The value of eMethodNone in place of a block's magic means that no further block
            // follows, and ends the loop.
            uint32_t magic = scan.getReadBlockMagic();
            if (magic == static_cast<uint32_t>(CompressedStorage::eMethodNone))
                break;
            (scan.getCompressionMethod() == CompressedStorage::eMethodNone ? plainBlocks : packedBlocks)++;
            scan.skipReadBlock();
        }
        // A 64-byte ring cannot hold a chunk of 1000 or 300 bytes, so data must leave while its
        // length field is still open, which produces uncompressed blocks. For a ring of 1000 bytes
        // the number of such blocks is left unchecked.
        if (c.ringSize == 64)
        {
            EXPECT_GT(plainBlocks, 0);
        }
        if (c.ringSize == 0)
        {
            EXPECT_EQ(plainBlocks, 0);
        }
        EXPECT_GT(packedBlocks, 0);

        MemoryStorage input;
        // Reads the tree through a fresh container, so the lengths have to be right in the file
        // itself and not just in the writer's memory.
        openForReading(input, data);
        CompressedStorage reading;
        reading.init(&input, "TAGS", 1, false);
        TaggedReadStream reader;
        ASSERT_TRUE(reader.attachStorage(&reading));
        seed = 1;
        readTree(reader, c.depth, 3, c.dataSize, seed);
        reader.detachStorage();
        EXPECT_FALSE(reader.setStreamError(false)) << c.ringSize << " " << c.depth;
    }
}
