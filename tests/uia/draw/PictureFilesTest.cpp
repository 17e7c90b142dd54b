/*
 * Checks how Picture reads and writes TGA, BMP, its properties record and its tagged form. Small
 * files are built byte by byte as strings, wrapped in a memory stream by Reader and passed to the
 * picture, whose pixels are then compared as 32-bit values with alpha in the top byte. Refused
 * input is read into a picture that already has content, because a failed read must leave size,
 * pixels and properties as they were. Round trips share one stream for writing and reading, so it
 * is rewound in between. Where ffmpeg is installed, files made by it are read as well.
 */
#include "PictureTestSupport.h"

#include "gp/src/FileName.h"
#include "gp/src/MemoryStream.h"
#include "gp/src/TaggedReadStream.h"
#include "gp/src/TaggedWriteStream.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

using QV::GP::IStorage;
using QV::GP::MemoryStream;
using QV::UIA::Picture;
using QV::UIA::PictureProperties;
using namespace PictureTest;

namespace
{
// le16() and le32() copy the value's bytes in memory order, which gives little-endian fields on a
// little-endian host.
std::string le16(uint16_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 2);
}
std::string le32(uint32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Builds the 18 header bytes: 2 zeros, the type, 9 zeros, width, height, depth and descriptor. The
// lengths given to std::string matter, since a plain literal would end at its first zero byte. In
// these tests descriptor 0x20 means top-down rows and 0 bottom-up.
std::string tgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor)
{
    return std::string("\0\0", 2) + static_cast<char>(type) + std::string(9, '\0') + le16(w) + le16(h) +
           static_cast<char>(depth) + static_cast<char>(descriptor);
}

// The file header takes 14 bytes and the info header 40, hence the pixel offset 54. Another
// infoSize changes only that field, not the layout. A negative size keeps its bit pattern through
// the cast. Row padding is up to the caller.
std::string bmpFile(int32_t w, int32_t h, uint16_t bits, const std::string& pixels, uint32_t infoSize = 40)
{
    return "BM" + le32(54 + static_cast<uint32_t>(pixels.size())) + le32(0) + le32(54) + le32(infoSize) +
           le32(static_cast<uint32_t>(w)) + le32(static_cast<uint32_t>(h)) + le16(1) + le16(bits) +
           std::string(24, '\0') + pixels;
}

// The stream is given a pointer into bytes, so the order of the members matters: bytes is built
// before stream and destroyed after it.
struct Reader
{
    std::string bytes;
    MemoryStream stream;
    explicit Reader(std::string b) : bytes(std::move(b))
    {
        EXPECT_TRUE(stream.init(IStorage::eAccessRead, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
};

// With detect set, the alpha flag is expected to follow from the pixels: set when one is not
// opaque, clear when all are.
bool readTGA(Picture& p, const std::string& bytes, bool detect = true)
{
    Reader r(bytes);
    return p.readTGA(r.stream, PictureProperties::eVertical, detect);
}

bool readBMP(Picture& p, const std::string& bytes)
{
    Reader r(bytes);
    return p.readBMP(r.stream, PictureProperties::eVertical);
}
} // namespace

TEST(PictureFiles, TgaDepthsAndPackets)
{
    Picture p;
    // Run packet 0x83 gives four copies; raw packet 0x02 carries three pixels. Top-down rows.
    ASSERT_TRUE(readTGA(p, tgaHeader(10, 7, 1, 32, 0x20) + "\x83" + le32(0x80112233) + "\x02" +
                               le32(0xFF000001) + le32(0xFF000002) + le32(0xFF000003)));
    EXPECT_EQ(pixels(p), (std::vector<unsigned int>{0x80112233, 0x80112233, 0x80112233, 0x80112233,
                                                    0xFF000001, 0xFF000002, 0xFF000003}));
    EXPECT_TRUE(p.hasAlphaChannel());

    // Bottom-up rows: the first row of the file becomes the bottom row. All opaque: no alpha.
    ASSERT_TRUE(readTGA(p, tgaHeader(2, 1, 2, 32, 0) + le32(0xFF0000AA) + le32(0xFF0000BB)));
    EXPECT_EQ(p.getPixel(0, 1), 0xFF0000AAu);
    EXPECT_FALSE(p.hasAlphaChannel());

    // 24-bit, even as type 10, is read as plain data.
    ASSERT_TRUE(readTGA(p, tgaHeader(10, 2, 1, 24, 0x20) + "\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(pixels(p), (std::vector<unsigned int>{0xFF030201, 0xFF060504}));
    EXPECT_FALSE(p.hasAlphaChannel());

    // Each 5-bit channel is shifted up by 3, so 31 becomes 0xF8 and not 0xFF. The top bit is clear
    // in both values, yet only the zero pixel comes out transparent.
    ASSERT_TRUE(readTGA(p, tgaHeader(2, 2, 1, 16, 0x20) + le16(0x7FFF) + le16(0)));
    EXPECT_EQ(pixels(p), (std::vector<unsigned int>{0xFFF8F8F8, 0x00000000}));
    EXPECT_TRUE(p.hasAlphaChannel());
}

TEST(PictureFiles, MalformedTgaAndBmpAreRefusedAndKeepThePicture)
{
    Picture p;
    makePicture(p, 2, 2, 0xFF445566);
    // Apart from the cases about missing data, the small files carry enough pixel bytes, so that
    // the field under test is what gets them refused. For example, a 24-bit row of 2 pixels takes
    // 6 bytes padded to 8, two rows take 16, and 15 is one short. Run packet 0x85 asks for 6
    // pixels where only 4 exist.
    const std::vector<std::string> bad = {
        tgaHeader(1, 2, 2, 32, 0x20) + std::string(16, 'x'),        // colour-mapped
        tgaHeader(2, 2, 2, 8, 0x20) + std::string(16, 'x'),         // depth
        tgaHeader(2, 2, 2, 32, 0x20) + std::string(15, 'x'),        // short pixels
        tgaHeader(10, 2, 2, 32, 0x20) + "\x85" + le32(1),           // run past the last pixel
        tgaHeader(10, 2, 2, 32, 0x20) + "\x03" + le32(1) + le32(2), // raw packet cut short
        tgaHeader(2, 0xFFFF, 0xFFFF, 32, 0x20),                     // huge and empty
        std::string("\0\0\x02", 3),                                 // header cut short
        bmpFile(2, 2, 24, std::string(15, 'x')),                    // short rows
        bmpFile(2, -2, 24, std::string(16, 'x')),                   // negative height
        bmpFile(100000, 100000, 32, ""),                            // width × height overflows
        bmpFile(2, 2, 16, std::string(8, 'x')),                     // 16 bits
        bmpFile(2, 2, 8, std::string(8, 'x')),                      // 8 bits
        bmpFile(2, 2, 24, std::string(16, 'x'), 108),               // other header
        "BX" + bmpFile(1, 1, 24, "abcd").substr(2),                 // signature
    };
    for (size_t i = 0; i < bad.size(); ++i)
    {
        // The first seven entries are TGA and the rest BMP; this bound has to move when a TGA case
        // is added or removed.
        const bool ok = i < 7 ? readTGA(p, bad[i]) : readBMP(p, bad[i]);
        EXPECT_FALSE(ok) << i;
        // The same picture serves all cases, so a read that changed it would spoil the ones after
        // it.
        ASSERT_EQ(p.getWidth(), 2) << i;
        EXPECT_EQ(pixels(p), std::vector<unsigned int>(4, 0xFF445566)) << i;
    }
}

// Sizes past the largest picture are refused from the header, before anything is allocated or
// read, even where their byte count fits 32 bits or wraps in it.
TEST(PictureFiles, SizesBeyondTheLargestPictureAreRefusedFromTheHeader)
{
    Picture p;
    makePicture(p, 2, 2, 0xFF445566);
    EXPECT_FALSE(p.setSize(Picture::kMaxSide + 1, 1, true));
    EXPECT_FALSE(p.setSize(1, -1, true));
    // Each side alone is allowed here, as the last check of this test shows for the width, so it
    // is the area that has to be refused.
    EXPECT_FALSE(p.setSize(Picture::kMaxSide, Picture::kMaxSide, true));
    EXPECT_EQ(p.getWidth(), 2);
    // For the second case, 46341 * 46341 pixels of 4 bytes are 8589953124 bytes, which is 18532
    // after wrapping at 32 bits: a size check on the wrapped number would pass. The other three
    // byte counts fit in 32 unsigned bits, so a check for overflow alone would not stop them.
    const struct
    {
        bool tga;
        std::string bytes;
    } cases[] = {
        {false, bmpFile(20000, 20000, 32, std::string(64, 'x'))},  // 1.6 GB
        {false, bmpFile(46341, 46341, 24, std::string(256, 'x'))}, // wraps to a tiny count in 32 bits
        {false, bmpFile(16384, 8192, 32, std::string(64, 'x'))},   // 128 mega-pixels
        {true, tgaHeader(2, 40000, 13000, 32, 0x20) + std::string(64, 'x')},
    };
    // The refusal's log line tells it from a buffer allocated and then found short of pixels.
    Log::initSinkCS();
    Log::init(QV::GP::FileName());
    for (const auto& c : cases)
    {
        // A new collector for each case, so the count of exactly one line belongs to this read.
        LogLines log;
        EXPECT_FALSE(c.tga ? readTGA(p, c.bytes) : readBMP(p, c.bytes));
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_NE(log.m_lines[0].find("refused"), std::string::npos) << log.m_lines[0];
        EXPECT_EQ(pixels(p), std::vector<unsigned int>(4, 0xFF445566));
    }
    Log::deInit();
    Log::deInitSinkCS();
    Picture edge;
    // The largest side itself is still allowed; the limit is inclusive.
    EXPECT_TRUE(edge.setSize(Picture::kMaxSide, 4, true));
}

TEST(PictureFiles, BmpRowsArePaddedAndBottomUp)
{
    // Three pixels of 24 bits: 9 bytes plus 3 padding bytes per row; the first row is the bottom.
    const std::string rows = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09PPP", 12) +
                             std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19QQQ", 12);
    Picture p;
    // The padding letters would turn up as 0x50 in the second row if the reader did not skip them.
    // 24-bit pixels get alpha 0xFF.
    ASSERT_TRUE(readBMP(p, bmpFile(3, 2, 24, rows)));
    EXPECT_EQ(pixels(p), (std::vector<unsigned int>{0xFF131211, 0xFF161514, 0xFF191817, 0xFF030201,
                                                    0xFF060504, 0xFF090807}));
    // At 32 bits a row needs no padding, and the fourth byte is kept as alpha: 0x55 and 0x11 come
    // back unchanged.
    ASSERT_TRUE(readBMP(p, bmpFile(1, 2, 32, le32(0x11223344) + le32(0x55667788))));
    EXPECT_EQ(pixels(p), (std::vector<unsigned int>{0x55667788, 0x11223344}));
}

TEST(PictureFiles, TgaRoundTripAndFilesFromATool)
{
    Picture p;
    ASSERT_TRUE(p.setSize(2, 1, true));
    p.getPixels()[0] = 0x80102030;
    p.getPixels()[1] = 0xFF405060;
    MemoryStream out;
    ASSERT_TRUE(out.init(IStorage::eAccessReadWrite, 64u, 64u));
    // 18 header bytes plus 2 pixels of 4 bytes make 26. The next check makes sure that writing
    // leaves the picture itself unchanged.
    EXPECT_EQ(p.writeTGA(out, PictureProperties::eVertical), 26);
    EXPECT_EQ(p.getPixel(0, 0), 0x80102030u);
    out.getStorage()->seek(0, IStorage::eSeekFromStart);
    Picture back;
    ASSERT_TRUE(back.readTGA(out, PictureProperties::eVertical, true));
    EXPECT_EQ(pixels(back), pixels(p));

    // Placed after the round trip, so that part is tested even without the tool.
    if (!testsupport::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    testsupport::TempDir dir;
    Picture source;
    makePattern(source, 5, 3, 11);
    for (int i = 0; i < 15; ++i)
        source.getPixels()[i] |= 0xFF000000u; // opaque, so that 24-bit output keeps every channel
    // Pixel 7 gets alpha 0x7F, so the 32-bit files have to carry alpha through. The BMP has no
    // alpha channel, and its mask 0x00FFFFFF leaves that byte out of the comparison.
    source.getPixels()[7] &= 0x7FFFFFFFu;
    testsupport::writeFile(dir / "in.raw",
                           std::string(reinterpret_cast<const char*>(source.getPixels()), 15 * 4));
    struct Case
    {
        const char* file;
        std::vector<std::string> options;
        bool tga;
        unsigned int mask;
    };
    const Case cases[] = {{"rle.tga", {"-pix_fmt", "bgra"}, true, 0xFFFFFFFF},
                          {"raw.tga", {"-pix_fmt", "bgra", "-rle", "0"}, true, 0xFFFFFFFF},
                          {"out.bmp", {"-pix_fmt", "bgr24"}, false, 0x00FFFFFF}};
    for (const Case& c : cases)
    {
        // ffmpeg applies options to the file named next, so the format and size of the raw input
        // must come before -i, and the options of the case after it, before the output name.
        std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error",    "-y",
                                         "-f",     "rawvideo",  "-pix_fmt", "bgra",
                                         "-s",     "5x3",       "-i",       (dir / "in.raw").string()};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back("-frames:v");
        argv.push_back("1");
        argv.push_back((dir / c.file).string());
        const testsupport::CommandResult result = testsupport::runCommand(argv);
        ASSERT_EQ(result.exitCode, 0) << c.file << ": " << result.output;
        Picture read;
        ASSERT_TRUE(c.tga ? readTGA(read, testsupport::readFile(dir / c.file))
                          : readBMP(read, testsupport::readFile(dir / c.file)))
            << c.file;
        ASSERT_EQ(read.getWidth(), 5);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(read.getPixels()[i] & c.mask, source.getPixels()[i] & c.mask) << c.file << " " << i;
    }
}

TEST(PictureFiles, PropertiesRecordAndTaggedPicture)
{
    Picture p;
    MemoryStream record;
    ASSERT_TRUE(record.init(IStorage::eAccessReadWrite, 64u, 64u));
    // The record is a 32-bit value, a one-byte boolean, three more 32-bit values and four signed
    // borders. The checks show the boolean as the alpha flag, the 4 as the number of animations,
    // and left and right as the third and fourth border.
    record.writeU32(7);
    record.writeBoolean(true);
    record.writeU32(2);
    record.writeU32(4);
    record.writeU32(3);
    for (int v : {1, 2, 3, 4})
        record.writeS32(v);
    record.getStorage()->seek(0, IStorage::eSeekFromStart);
    ASSERT_TRUE(p.read(record));
    EXPECT_TRUE(p.hasAlphaChannel());
    EXPECT_EQ(p.getNumAnimations(), 4u);
    EXPECT_EQ(p.getFixedRight(), 4);
    // Rewinding makes write() replace the record in place, which keeps the offset used further
    // down valid.
    record.getStorage()->seek(0, IStorage::eSeekFromStart);
    ASSERT_TRUE(p.write(record));
    record.getStorage()->seek(0, IStorage::eSeekFromStart);
    // The first field was read as 7 but is written as 1: the value that was read is not carried
    // over.
    EXPECT_EQ(record.readU32(), 1u);

    // A negative border is refused and leaves the properties as they were.
    record.getStorage()->seek(29, IStorage::eSeekFromStart);
    record.writeS32(-5);
    record.getStorage()->seek(0, IStorage::eSeekFromStart);
    // 9 differs from the 4 in the record, so a read that stored fields before finding the bad
    // border would be noticed.
    p.setNumAnimations(9);
    EXPECT_FALSE(p.read(record));
    EXPECT_EQ(p.getNumAnimations(), 9u);
    EXPECT_EQ(p.getFixedRight(), 4);

    // Tagged picture round trip.
    p.setNumAnimations(1);
    makePattern(p, 3, 2, 5);
    MemoryStream storage;
    ASSERT_TRUE(storage.init(IStorage::eAccessReadWrite, 256u, 256u));
    {
        QV::GP::TaggedWriteStream w;
        ASSERT_TRUE(w.attachStorage(storage.getStorage()));
        ASSERT_TRUE(p.writeTS(w));
        w.detachStorage();
    }
    // Rewinds first, so it can be called again on the same storage, and detaches whether or not
    // the read succeeded. The result is that of readTS() alone.
    auto readBack = [&](Picture& target)
    {
        storage.getStorage()->seek(0, IStorage::eSeekFromStart);
        QV::GP::TaggedReadStream r;
        EXPECT_TRUE(r.attachStorage(storage.getStorage()));
        const bool ok = target.readTS(r);
        r.detachStorage();
        return ok;
    };
    Picture q;
    ASSERT_TRUE(readBack(q));
    EXPECT_EQ(pixels(q), pixels(p));
    EXPECT_TRUE(q.hasAlphaChannel());
    // The borders still come from the record read at the start; they travel with the tagged
    // picture.
    EXPECT_EQ(q.getFixedLeft(), 3);
    EXPECT_TRUE(q.isHorzResizable());

    // An alpha byte of 2 in the properties: refused, size and pixels kept.
    auto* buffer = const_cast<unsigned char*>(storage.getMemoryStorage().getBuffer());
    const uint32_t tagValue = 61016688;
    unsigned char tag[4];
    std::memcpy(tag, &tagValue, 4);
    unsigned char* found = std::search(buffer, buffer + storage.getMemoryStorage().getSize(), tag, tag + 4);
    // std::search() returns the end of the range when nothing matches, so this has to stop the
    // test before found[8] is written. The 8 counts from the start of the tag, including its own
    // four bytes.
    ASSERT_NE(found, buffer + storage.getMemoryStorage().getSize());
    found[8] = 2;
    // One pixel in size, unlike the stored 3 by 2 picture, so a size or pixel taken over before
    // the refusal would show.
    Picture kept;
    makePicture(kept, 1, 1, 0xFF0000FF);
    EXPECT_FALSE(readBack(kept));
    EXPECT_EQ(kept.getWidth(), 1);
    EXPECT_EQ(kept.getPixel(0, 0), 0xFF0000FFu);
}
