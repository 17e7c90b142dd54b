/*
 * Pins down the byte layout and the reading rules of a container that stores data as a main header
 * followed by blocks, each packed by its own method. Some tests write through CompressedStorage
 * and compare or read back the bytes, while others assemble files by hand to reach foreign byte
 * orders, the older headerless form, wrong versions and damage. Fixed offsets recur throughout:
 * the main header takes 60 bytes and each block header 24, so the first block's data starts at 84.
 * Positions and seeks count unpacked bytes, not stored ones.
 */
#include "StorageTestHelpers.h"

#include "gp/src/CompressedStorage.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace storagetest;
using QV::GP::CompressedStorage;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;
namespace Endian = QV::GP::Endian;

namespace
{

Bytes le32(uint32_t v)
{
    // Shifting rather than copying memory gives low byte first on any host.
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Builds the 60 bytes in front of the first block: magic at 0, container version at 4, kind text
// at 8, name padded with zeros to 32 bytes at 24, and document version at 56. The defaults
// describe a header the reader accepts, so a test changes just the field it is about.
Bytes mainHeader(const std::string& name, uint32_t version, const std::string& kind = "#QV#CS#Document#",
                 uint32_t containerVersion = 2)
{
    Bytes nameBytes = bytes(name);
    nameBytes.resize(32, 0);
    return concat({bytes("-vq-"), le32(containerVersion), bytes(kind), nameBytes, le32(version)});
}

// Writes the given pieces, switching the method before each one.
Bytes writeContainer(const std::vector<std::pair<CompressedStorage::eCompressionMethod, Bytes>>& pieces,
                     const char* name = "DMIX", uint32_t version = 1)
{
    MemoryStorage file;
    openForWriting(file);
    CompressedStorage container;
    container.init(&file, name, version, false);
    for (const auto& [method, data] : pieces)
    {
        // The method stands in the block header, so one block cannot mix two methods and a switch
        // between pieces begins a new block.
        container.setCompressionMethod(method);
        container.write(data.data(), static_cast<uint32_t>(data.size()));
    }
    // Must come before the bytes are fetched, because it completes the container. The file is a
    // local object, which is why init is told not to own it.
    container.deInit();
    return written(file);
}

Bytes readAll(CompressedStorage& container, uint32_t count)
{
    Bytes out(count);
    // Shrinks the buffer to the count really read, so a short read shows up as a shorter result
    // instead of trailing zeros.
    out.resize(container.read(out.data(), count));
    return out;
}

// Reverses every 32-bit field of a container written by this system: the big-endian form.
Bytes toBigEndian(const Bytes& little)
{
    Bytes big = little;
    auto swapAt = [&big](size_t at) { std::reverse(big.begin() + at, big.begin() + at + 4); };
    // The three numeric fields of the main header sit at 0, 4 and 56. The kind and name between
    // them are plain text and keep their order.
    swapAt(0);
    swapAt(4);
    swapAt(56);
    size_t at = 60;
    while (at < big.size())
    {
        uint32_t stored;
        // The size is taken from the unswapped copy, as the field in the other one is about to be
        // reversed. Copying bytes also avoids a misaligned access: after a first block with 3 data
        // bytes the next header starts at 87. The value comes out right on a little-endian host.
        std::memcpy(&stored, &little[at + 16], 4);
        for (size_t field = 0; field < 6; ++field)
            swapAt(at + field * 4);
        // Skips the 24 header bytes and the stored, possibly packed, data. With 3 stored bytes the
        // step goes from 60 to 87.
        at += 24 + stored;
    }
    return big;
}

} // namespace

TEST(CompressedStorage, WritesTheDocumentedLayout)
{
    // These parts add up to 4 + 4 + 16 + 4 + 28 + 4 = 60 bytes. The four-character codes look
    // reversed because they are written as little-endian numbers, so the file starts with "-vq-".
    Bytes expectedHeader = concat({{0x2D, 0x76, 0x71, 0x2D, 0x02, 0, 0, 0},
                                   bytes("#QV#CS#Document#"),
                                   bytes("DMIX"),
                                   Bytes(28, 0),
                                   {0x01, 0, 0, 0}});
    Bytes plain = writeContainer({{CompressedStorage::eMethodNone, bytes("abc")}});
    Bytes expected = concat({expectedHeader,
                             bytes("atad"),
                             {2, 0, 0, 0},
                             bytes("crng"),
                             bytes("enon"),
                             {3, 0, 0, 0},
                             {3, 0, 0, 0},
                             bytes("abc")});
    // 60 bytes of main header, 24 of block header and 3 of data.
    EXPECT_EQ(plain.size(), 87u);
    EXPECT_EQ(plain, expected);

    Bytes packed = writeContainer({{CompressedStorage::eMethodZLib, bytes("abc")}});
    // The packed length depends on zlib, so the test takes it from the output instead of fixing a
    // number. The stored size must equal it, while the raw size stays 3, and inflating the stream
    // proves the content.
    Bytes stream(packed.begin() + 84, packed.end());
    Bytes expectedZlib = concat({expectedHeader,
                                 bytes("atad"),
                                 {2, 0, 0, 0},
                                 bytes("crng"),
                                 bytes("bilz"),
                                 le32(static_cast<uint32_t>(stream.size())),
                                 {3, 0, 0, 0}});
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 84), expectedZlib);
    EXPECT_EQ(zlibInflate(stream, 3), bytes("abc"));
}

TEST(CompressedStorage, NothingWrittenLeavesTheStorageUntouched)
{
    // The main header is not written until there is data, so a container that gets none produces
    // no bytes at all.
    EXPECT_TRUE(writeContainer({}).empty());

    Bytes empty;
    MemoryStorage file;
    openForReading(file, empty);
    CompressedStorage container;
    container.init(&file, "DMIX", 1, false);
    unsigned char byte;
    EXPECT_EQ(container.read(&byte, 1), 0u);
    EXPECT_EQ(container.getState(), IStorage::eStateError);
}

TEST(CompressedStorage, BlocksReadBackAcrossMethodsAndChunkTypes)
{
    Bytes big = patterned(200000);
    Bytes file = writeContainer({{CompressedStorage::eMethodZLib, bytes("abc")},
                                 {CompressedStorage::eMethodNone, bytes("def")},
                                 {CompressedStorage::eMethodZLib, big}});
    MemoryStorage storage;
    openForReading(storage, file);
    CompressedStorage container;
    container.init(&storage, "DMIX", 1, false);
    // Six bytes span the zlib block and the plain one, three from each, so a single read has to
    // move on to the next block by itself.
    EXPECT_EQ(readAll(container, 6), bytes("abcdef"));
    EXPECT_EQ(readAll(container, 200000), big);
    // 3 + 3 + 200000 unpacked bytes, whatever their size in the file.
    EXPECT_EQ(container.getPos(), 200006);
    EXPECT_TRUE(container.isUsable());

    // Past the last block the read ends short.
    unsigned char byte;
    EXPECT_EQ(container.read(&byte, 1), 0u);
    EXPECT_EQ(container.getState(), IStorage::eStateError);
}

TEST(CompressedStorage, ChunkTypesMarkBlocks)
{
    MemoryStorage file;
    openForWriting(file);
    CompressedStorage container;
    container.init(&file, "DMIX", 1, false);
    container.setWriteBlockChunkType(QV::GP::fourCC("head"));
    container.write("12345", 5);
    // Going back to the default type separates the two writes into blocks of their own, which the
    // sizes 5 and 8 confirm on reading.
    EXPECT_TRUE(container.resetWriteBlockChunkTypeToDefault());
    container.write("abcdefgh", 8);
    container.deInit();
    Bytes data = written(file);

    openForReading(file, data);
    container.init(&file, "DMIX", 1, false);
    EXPECT_EQ(container.getReadBlockMagic(), QV::GP::fourCC("head"));
    EXPECT_EQ(container.getReadBlockSize(), 5u);
    // Passes over the five "head" bytes without reading them, so the next query describes the
    // second block.
    container.skipReadBlock();
    EXPECT_EQ(container.getReadBlockMagic(), CompressedStorage::kDefaultChunkType);
    EXPECT_EQ(container.getReadBlockSize(), 8u);
    char text[8];
    EXPECT_TRUE(container.readFromCurrentBlock(text, 3));
    EXPECT_EQ(std::string(text, 3), "abc");
    // After three of the eight bytes only five are left. Unlike read, this call stays inside its
    // block, so asking for eight fails, and afterwards no current block is reported.
    EXPECT_FALSE(container.readFromCurrentBlock(text, 8));
    EXPECT_EQ(container.getReadBlockMagic(), static_cast<uint32_t>(CompressedStorage::eMethodNone));
    EXPECT_EQ(container.getReadBlockSize(), 0u);
}

TEST(CompressedStorage, SeeksForwardAndBackAcrossBlocks)
{
    // The pieces cover positions 0 to 69999, 70000 to 119999 and 120000 to 149999, so the targets
    // below fall in each of them.
    Bytes first = patterned(70000, 1);
    Bytes second = patterned(50000, 2);
    Bytes third = patterned(30000, 3);
    Bytes all = concat({first, second, third});
    Bytes file = writeContainer({{CompressedStorage::eMethodZLib, first},
                                 {CompressedStorage::eMethodNone, second},
                                 {CompressedStorage::eMethodZLib, third}});
    MemoryStorage storage;
    openForReading(storage, file);
    CompressedStorage container;
    container.init(&storage, "DMIX", 1, false);

    struct Step
    {
        int offset;
        IStorage::eSeekMode origin;
        int position;
    };
    // Every step is followed by a read of 10 bytes, which counts for the relative seeks: 100 + 10
    // + 1000 = 1110 and 80000 + 10 - 75000 = 5010. The read at 69995 crosses from the first block
    // into the second and stops at 70005. The last step shows that a seek from the end leaves the
    // position there.
    const Step steps[] = {
        {100, IStorage::eSeekFromStart, 100},       {1000, IStorage::eSeekFromCurrent, 1110},
        {80000, IStorage::eSeekFromStart, 80000},   {-75000, IStorage::eSeekFromCurrent, 5010},
        {145000, IStorage::eSeekFromStart, 145000}, {69995, IStorage::eSeekFromStart, 69995},
        {0, IStorage::eSeekFromEnd, 70005},
    };
    for (const Step& step : steps)
    {
        container.seek(step.offset, step.origin);
        ASSERT_EQ(container.getPos(), step.position) << step.offset;
        ASSERT_TRUE(container.isUsable());
        Bytes expected(all.begin() + step.position, all.begin() + step.position + 10);
        EXPECT_EQ(readAll(container, 10), expected) << "after seeking to " << step.position;
    }

    // Exactly at the end of the data is end reached; an absolute seek clears an error.
    container.seek(150000, IStorage::eSeekFromStart);
    EXPECT_EQ(container.getState(), IStorage::eStateEndReached);
    container.seek(150001, IStorage::eSeekFromStart);
    EXPECT_EQ(container.getState(), IStorage::eStateError);
    container.seek(5, IStorage::eSeekFromStart);
    // Reading after the failed seek proves that the container has recovered, not merely that its
    // state was reset.
    EXPECT_EQ(readAll(container, 3), Bytes(all.begin() + 5, all.begin() + 8));
}

TEST(CompressedStorage, ContainerAfterOtherDataSeeksBackToItsOwnStart)
{
    MemoryStorage file;
    openForWriting(file);
    file.write("FILE PREAMBLE", 13);
    CompressedStorage writer;
    writer.init(&file, "DMIX", 1, false);
    Bytes data = patterned(40000);
    writer.write(data.data(), 40000);
    writer.deInit();
    Bytes bytesOnDisk = written(file);

    MemoryStorage storage;
    openForReading(storage, bytesOnDisk);
    // The container starts wherever the storage stands at init, here behind the 13 bytes of
    // preamble.
    storage.seek(13, IStorage::eSeekFromStart);
    CompressedStorage container;
    container.init(&storage, "DMIX", 1, false);
    uint32_t version = 0;
    EXPECT_EQ(container.checkReadVersions(version), 1);
    EXPECT_EQ(readAll(container, 30000), Bytes(data.begin(), data.begin() + 30000));
    // Position 10 counts from the container's first data byte, not from the start of the file. The
    // reader therefore has to remember where it began, or it would land in the preamble.
    container.seek(10, IStorage::eSeekFromStart);
    EXPECT_TRUE(container.isUsable());
    EXPECT_EQ(readAll(container, 100), Bytes(data.begin() + 10, data.begin() + 110));
}

TEST(CompressedStorage, ReadsBigEndianContainers)
{
    Bytes little = writeContainer(
        {{CompressedStorage::eMethodNone, bytes("abc")}, {CompressedStorage::eMethodZLib, bytes("defgh")}},
        "DMIX", 1);
    Bytes big = toBigEndian(little);
    ASSERT_EQ(Bytes(big.begin(), big.begin() + 4), bytes("-qv-"));

    for (Bytes* file : {&little, &big})
    {
        MemoryStorage storage;
        openForReading(storage, *file);
        CompressedStorage container;
        container.init(&storage, "DMIX", 1, false);
        // The byte order is known right after init, before the test has read any data.
        EXPECT_EQ(container.getByteOrder(), file == &big ? Endian::eBigEndian : Endian::eLittleEndian);
        uint32_t version = 0;
        EXPECT_EQ(container.checkReadVersions(version), 1);
        EXPECT_EQ(version, 1u);
        EXPECT_EQ(readAll(container, 8), bytes("abcdefgh"));
    }
}

TEST(CompressedStorage, ReadsOldContainersInBothByteOrders)
{
    Bytes packed = zlibDeflate(bytes("world"));
    // Assembles one block of the older form: magic, two fields, stored size, raw size, then the
    // data, with no main header in front. Only the magic and the two sizes follow the byte order.
    // The fields holding 1 and the method keep their low byte first in both variants.
    auto oldBlock = [](bool bigEndian, unsigned char method, const Bytes& stored, uint32_t raw)
    {
        auto field = [bigEndian](uint32_t v)
        {
            Bytes b = le32(v);
            if (bigEndian)
                std::reverse(b.begin(), b.end());
            return b;
        };
        return concat({bytes(bigEndian ? "-QV-" : "-VQ-"),
                       {1, 0, 0, 0},
                       {method, 0, 0, 0},
                       field(static_cast<uint32_t>(stored.size())),
                       field(raw),
                       stored});
    };
    for (bool bigEndian : {false, true})
    {
        Bytes file = concat({oldBlock(bigEndian, 0, bytes("hello "), 6), oldBlock(bigEndian, 1, packed, 5)});
        MemoryStorage storage;
        openForReading(storage, file);
        CompressedStorage container;
        // Version 3 appears nowhere in the file. It comes back from checkReadVersions below
        // because the expected version stands in for the missing header.
        container.init(&storage, "DMIX", 3, false);
        uint32_t version = 0;
        // Without a main header the expected document is assumed.
        EXPECT_EQ(container.checkReadVersions(version), 1);
        EXPECT_EQ(version, 3u);
        EXPECT_EQ(container.getByteOrder(), bigEndian ? Endian::eBigEndian : Endian::eLittleEndian);
        EXPECT_EQ(readAll(container, 11), bytes("hello world"));
        EXPECT_EQ(container.getReadBlockMagic(), static_cast<uint32_t>(CompressedStorage::eMethodNone));

        container.seek(2, IStorage::eSeekFromStart);
        // Starts in the plain block with "llo " and ends in the packed one with "wor", so going
        // back works across blocks here too.
        EXPECT_EQ(readAll(container, 7), bytes("llo wor"));
    }
}

TEST(CompressedStorage, VersionChecks)
{
    Bytes block = concat(
        {bytes("atad"), {2, 0, 0, 0}, bytes("crng"), bytes("enon"), {1, 0, 0, 0}, {1, 0, 0, 0}, {'x'}});
    struct Case
    {
        Bytes file;
        int result;
        uint32_t version;
    };
    // The cases cover a match, a newer document version, another name, another kind, a container
    // version above and one below the current 2, a header without blocks, and text that is no
    // container. The document version is still reported when only the name or the version differs;
    // in the other failing cases it is 0.
    const Case cases[] = {
        {concat({mainHeader("DMIX", 1), block}), 1, 1},
        {concat({mainHeader("DMIX", 2), block}), -4, 2},
        {concat({mainHeader("DMIY", 1), block}), -3, 1},
        {concat({mainHeader("DMIX", 1, "#QV#CS#Documenx#"), block}), -1, 0},
        {concat({mainHeader("DMIX", 1, "#QV#CS#Document#", 3), block}), -2, 0},
        {concat({mainHeader("DMIX", 1, "#QV#CS#Document#", 1), block}), 0, 0},
        {mainHeader("DMIX", 1), -1, 0},
        {bytes("not a container at all, just text"), -1, 0},
    };
    for (const Case& c : cases)
    {
        Bytes file = c.file;
        MemoryStorage storage;
        openForReading(storage, file);
        CompressedStorage container;
        container.init(&storage, "DMIX", 1, false);
        // Starts at a value no case expects, so the check also proves that the call sets it each
        // time.
        uint32_t version = 99;
        EXPECT_EQ(container.checkReadVersions(version), c.result) << &c - cases;
        EXPECT_EQ(version, c.version) << &c - cases;
    }
}

TEST(CompressedStorage, DamagedContainersEndReadsShort)
{
    Bytes data = patterned(20000);
    Bytes good = writeContainer({{CompressedStorage::eMethodZLib, data}});
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes badMethod = good;
    // Offset 72 is the method field of the first block: 60 bytes of main header plus 12 into the
    // block header.
    std::memcpy(&badMethod[72], "xxxx", 4);
    Bytes badVersion = good;
    // Offset 64 holds the block version, which is 2 in the intact file.
    badVersion[64] = 7;
    Bytes hugeSizes = writeContainer({{CompressedStorage::eMethodNone, bytes("abcd")}});
    // Stored and raw size both become 0x7FFFFFF0, about 2 GB, while just four data bytes follow. A
    // reader must not rely on these fields when it allocates or copies.
    std::memcpy(&hugeSizes[76], "\xF0\xFF\xFF\x7F", 4);
    std::memcpy(&hugeSizes[80], "\xF0\xFF\xFF\x7F", 4);
    Bytes corruptStream = good;
    // The packed stream starts at 84, so this flips bits a few bytes into it and leaves the block
    // header intact.
    for (size_t i = 90; i < 110; ++i)
        corruptStream[i] ^= 0x55;

    for (Bytes* file : {&truncated, &badMethod, &badVersion, &hugeSizes, &corruptStream})
    {
        MemoryStorage storage;
        openForReading(storage, *file);
        CompressedStorage container;
        container.init(&storage, "DMIX", 1, false);
        Bytes out(20000);
        // How much arrives before the damage is left open; the read must merely end short and
        // leave the error state.
        EXPECT_LT(container.read(out.data(), 20000), 20000u);
        EXPECT_EQ(container.getState(), IStorage::eStateError);
        container.seek(15000, IStorage::eSeekFromStart);
        // An absolute seek can clear an error, but position 15000 cannot be reached in these
        // files, so the state must not return to Ok.
        EXPECT_NE(container.getState(), IStorage::eStateOk);
    }
}

TEST(CompressedStorage, WriteFailuresAreSticky)
{
    unsigned char small[70];
    MemoryStorage file;
    file.init(IStorage::eAccessWrite, small, sizeof small);
    CompressedStorage container;
    container.init(&file, "DMIX", 1, false);
    // The main header would fit into the 70 bytes, but together with the block header 84 are
    // needed.
    EXPECT_EQ(container.write("abc", 3), 0u); // the block header does not fit
    EXPECT_EQ(container.getState(), IStorage::eStateError);
    EXPECT_EQ(container.write("abc", 3), 0u);
}
