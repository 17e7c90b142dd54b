/*
 * Checks AIFFAudioStream in two ways: files written by sox or ffmpeg are compared with ffmpeg's
 * own decoding, and files built byte by byte pin down single rules of the format. In the built
 * files comm and ssnd make chunk bodies, aiffChunk adds the chunk header, form wraps the chunks
 * and put writes the result to the test's directory. The tests then open the stream and fetch
 * blocks of up to 1024 samples into separate left and right float buffers. The stream's own
 * "frame" is such a block, while the frame count in COMM counts single sample frames.
 */
#include "audiofiles/AIFFAudioStream.h"

#include "LogEnvironment.h"
#include "StreamFixtures.h"

#include "gp/src/FileTypeManager.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

using namespace streamfixtures;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// Encodes a rate as the 80-bit big-endian float of the COMM chunk: an exponent biased by 16383,
// then a 64-bit mantissa whose leading one is stored. For 44100 the highest set bit is 15, so the
// exponent is 16398 (0x400E) and the mantissa is 44100 shifted left by 48, starting AC 44.
std::string extended(uint32_t rate)
{
    std::string s;
    // Zero has no highest bit: top would become -1 and the shift below 64, which is undefined, so
    // it is written as ten zero bytes.
    if (rate == 0)
        return std::string(10, '\0');
    const int top = 31 - std::countl_zero(rate);
    bytefixtures::appendBE16(s, static_cast<uint32_t>(16383 + top));
    const uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - top);
    bytefixtures::appendBE32(s, static_cast<uint32_t>(mantissa >> 32));
    bytefixtures::appendBE32(s, static_cast<uint32_t>(mantissa));
    return s;
}

// The size field holds the unpadded length. A body of 3 bytes is stored with size 3 but takes 4
// bytes in the file, and a reader has to step over the extra one to find the next chunk.
std::string aiffChunk(const char* id, const std::string& body)
{
    std::string s(id, 4);
    bytefixtures::appendBE32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() & 1)
        s += '\0';
    return s;
}

// The FORM size covers the four type bytes and the chunks, but not the eight bytes of "FORM" and
// the size itself.
std::string form(const char* type, const std::string& chunks)
{
    std::string s = "FORM";
    bytefixtures::appendBE32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + type + chunks;
}

// The plain body is 2 + 4 + 2 + 10 = 18 bytes. With a compression type, as AIFC has it, four type
// bytes and a length-prefixed name of 5 bytes follow; that makes 27, so aiffChunk pads it.
std::string comm(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t rate,
                 const char* compression = nullptr)
{
    std::string s;
    bytefixtures::appendBE16(s, channels);
    bytefixtures::appendBE32(s, frames);
    bytefixtures::appendBE16(s, bits);
    s += extended(rate);
    if (compression)
        s += std::string(compression, 4) + std::string("\x04none", 5);
    return s;
}

// Eight bytes, the offset and a block size of 0, come before the sound. A non-zero offset puts
// that many 0x55 bytes ahead of the samples, so a reader that ignores it decodes filler.
std::string ssnd(const std::string& samples, uint32_t offset = 0)
{
    std::string s;
    bytefixtures::appendBE32(s, offset);
    bytefixtures::appendBE32(s, 0);
    return s + std::string(offset, '\x55') + samples;
}

struct AIFFFiles : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }
    // Overwrites an earlier file of the same name and returns the path in the form that open is
    // given throughout these tests.
    std::string put(const std::string& name, const std::string& bytes)
    {
        writeFile(m_dir / name, bytes);
        return colon(m_dir / name);
    }
    TempDir m_dir;
};

} // namespace

// The reference is decoded from the very file under test, so the result does not depend on what
// sox synthesises and the difference can be required to be exactly zero.
TEST_F(AIFFFiles, EveryPlainFormatReadsLikeFfmpegAndSeeksToExactFrames)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> tool; // the command after the input file (sox) or its options (ffmpeg)
        int rate, bits, channels;
    } cases[] = {
        {"s16.aiff", {"-b", "16", "-c", "2"}, 44100, 16, 2},
        {"s24.aiff", {"-b", "24", "-c", "2"}, 96000, 24, 2},
        {"s8mono.aiff", {"-b", "8", "-c", "1"}, 22050, 8, 1},
        {"none16.aifc", {"-b", "16", "-c", "2"}, 48000, 16, 2},
        {"none24.aifc", {"-b", "24", "-c", "1"}, 44100, 24, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto path = m_dir / c.name;
        std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(c.rate), "-e", "signed-integer"};
        argv.insert(argv.end(), c.tool.begin(), c.tool.end());
        argv.insert(argv.end(),
                    {path.string(), "synth", "0.3", "sine", "300-3000", "sine", "440-220", "vol", "0.9"});
        ASSERT_EQ(runCommand(argv).exitCode, 0);

        AIFFAudioStream aiff;
        ASSERT_TRUE(aiff.open(colon(path).c_str()));
        // Integer arithmetic for 0.3 seconds: 44100 gives 13230 sample frames, which round up to
        // 13 blocks of 1024.
        const int frames = c.rate * 3 / 10;
        EXPECT_EQ(aiff.getSampleRate(), c.rate);
        EXPECT_EQ(aiff.getNumSamples(), frames);
        EXPECT_EQ(aiff.getMaxFrames(), (frames + 1023) / 1024);
        EXPECT_EQ(aiff.getBitRate(), c.rate * c.bits * c.channels);
        EXPECT_FLOAT_EQ(aiff.getMSPerFrame(), 1024000.0f / static_cast<float>(c.rate));
        EXPECT_STREQ(aiff.getTitel(), "AIFF");
        Frames got = readAll(aiff);
        std::vector<float> ref = ffmpegFloats(m_dir, path);
        const size_t ch = static_cast<size_t>(c.channels);
        ASSERT_EQ(got.left.size(), static_cast<size_t>(frames));
        ASSERT_EQ(ref.size(), ch * got.left.size());
        EXPECT_EQ(worstDifference(got, ref, ch), 0.0f);
        // A mono file must fill both output channels with the same samples.
        if (c.channels == 1)
        {
            EXPECT_EQ(got.left, got.right);
        }

        // Back and forth: each frame comes from exactly its own place.
        std::vector<float> l(1024), r(1024);
        // Even the shortest file, 6615 samples at 22050 Hz, holds block 5 whole (samples 5120 to
        // 6143), so each of these fetches must return a full 1024.
        for (int frame : {5, 2, 4, 0, 5})
        {
            aiff.seekToFrame(frame);
            // Asked before the fetch, because fetching moves the position on to the next block.
            EXPECT_EQ(aiff.getCurrentFrame(), frame);
            ASSERT_EQ(aiff.fetchData(l.data(), r.data()), 1024);
            Frames one{{l.begin(), l.end()}, {r.begin(), r.end()}};
            EXPECT_EQ(worstDifference(one, ref, ch, static_cast<size_t>(frame) * 1024), 0.0f) << frame;
        }
        aiff.close();
        // A bit rate of -1 is how a closed stream shows; the refused files further down are
        // checked the same way.
        EXPECT_EQ(aiff.getBitRate(), -1);
    }
}

TEST_F(AIFFFiles, LittleEndianAifcReadsLikeFfmpeg)
{
    auto source = m_dir / "src.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-b", "16", "-c", "2", source.string(), "synth", "0.2",
                          "sine", "300-3000", "sine", "1000"})
                  .exitCode,
              0);
    auto path = m_dir / "sowt.aifc";
    auto made = runCommand(
        {"ffmpeg", "-v", "error", "-i", source.string(), "-c:a", "pcm_s16le", "-f", "aiff", path.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Makes sure ffmpeg really wrote the little-endian variant; otherwise the test could pass
    // without reaching that code.
    ASSERT_NE(testsupport::readFile(path).find("sowt"), std::string::npos);

    AIFFAudioStream aiff;
    ASSERT_TRUE(aiff.open(colon(path).c_str()));
    Frames got = readAll(aiff);
    std::vector<float> ref = ffmpegFloats(m_dir, path);
    ASSERT_EQ(ref.size(), 2 * got.left.size());
    EXPECT_EQ(worstDifference(got, ref, 2), 0.0f);
}

TEST_F(AIFFFiles, SampleValuesChunkOrderAndPartialLastFrame)
{
    // 1500 stereo 16-bit frames: left counts up, right holds the extremes; COMM comes after SSND and a
    // comment chunk of odd size sits before them; the sound data has an offset.
    std::string big, little;
    for (int i = 0; i < 1500; ++i)
    {
        // Even frames hold the lowest value and odd ones the highest. Block 1 starts at the even
        // frame 1024, hence -1.0 first and 32767/32768 next.
        const uint16_t right = (i & 1) ? 0x7FFF : 0x8000;
        bytefixtures::appendBE16(big, static_cast<uint32_t>(i));
        bytefixtures::appendBE16(big, right);
        little += char(i & 0xFF);
        little += char(i >> 8);
        little += char(right & 0xFF);
        little += char(right >> 8);
    }
    // Each oddity breaks a different shortcut: the 3-byte ANNO body shifts all later chunks if its
    // pad byte is missed, COMM is found only by going on past the sound, and an offset of 6 is one
    // and a half stereo frames, so ignoring it would also swap the channels.
    const std::string bigFile = form("AIFF", aiffChunk("ANNO", "odd") + aiffChunk("SSND", ssnd(big, 6)) +
                                                 aiffChunk("COMM", comm(2, 1500, 16, 44100)));
    const std::string littleFile =
        form("AIFC", aiffChunk("COMM", comm(2, 1500, 16, 44100, "sowt")) + aiffChunk("SSND", ssnd(little)));
    for (const std::string& bytes : {bigFile, littleFile})
    {
        AIFFAudioStream aiff;
        ASSERT_TRUE(aiff.open(put("order.aif", bytes).c_str()));
        EXPECT_EQ(aiff.getMaxFrames(), 2);
        // 9.0 lies outside the range of decoded samples, so any element the stream did not write
        // can be recognised.
        std::vector<float> l(1024, 9.0f), r(1024, 9.0f);
        aiff.seekToFrame(1);
        // 1500 - 1024 = 476 samples are left for the second and last block.
        ASSERT_EQ(aiff.fetchData(l.data(), r.data()), 476);
        EXPECT_EQ(l[0], 1024.0f / 32768.0f);
        EXPECT_EQ(l[475], 1499.0f / 32768.0f);
        EXPECT_EQ(r[0], -1.0f);
        EXPECT_EQ(r[1], 32767.0f / 32768.0f);
        // The rest of the caller's frame is left as it was.
        EXPECT_EQ(l[476], 9.0f);
        EXPECT_EQ(r[1023], 9.0f);
        EXPECT_EQ(aiff.getCurrentFrame(), 2);
        // Past the data nothing more comes, with or without a seek, and nothing is written.
        EXPECT_EQ(aiff.fetchData(l.data(), r.data()), 0);
        aiff.seekToFrame(7);
        EXPECT_EQ(aiff.fetchData(l.data(), r.data()), 0);
        EXPECT_EQ(l[476], 9.0f);
    }

    // 8-bit samples are signed; 24-bit extremes.
    AIFFAudioStream aiff;
    // The explicit length keeps the zero byte, which would otherwise end the string after two
    // samples. The 11-byte SSND body is padded, and that pad byte must not count as a fourth
    // sample.
    ASSERT_TRUE(aiff.open(put("8.aif", form("AIFF", aiffChunk("COMM", comm(1, 3, 8, 8000)) +
                                                        aiffChunk("SSND", ssnd(std::string("\x80\x7F\x00", 3)))))
                              .c_str()));
    std::vector<float> l(1024), r(1024);
    ASSERT_EQ(aiff.fetchData(l.data(), r.data()), 3);
    EXPECT_EQ(l[0], -1.0f);
    EXPECT_EQ(l[1], 127.0f / 128.0f);
    EXPECT_EQ(r[1], l[1]);
    // The same object is opened again without a close, so open itself has to replace the previous
    // file and start from its beginning.
    ASSERT_TRUE(aiff.open(
        put("24.aif", form("AIFF", aiffChunk("COMM", comm(1, 2, 24, 8000)) +
                                       aiffChunk("SSND", ssnd(std::string("\x80\x00\x00\x7F\xFF\xFF", 6)))))
            .c_str()));
    ASSERT_EQ(aiff.fetchData(l.data(), r.data()), 2);
    EXPECT_EQ(l[0], -1.0f);
    EXPECT_EQ(l[1], 8388607.0f / 8388608.0f);
}

// Fractions are cut off, values too large for 32 bits stop at 4294967295 instead of wrapping, and
// negative or not-a-number values give 0. The literal for 44100 checks the decoder independently
// of the extended helper.
TEST_F(AIFFFiles, SampleRateFromTheExtendedValue)
{
    struct Case
    {
        std::string bytes;
        uint32_t rate;
    } cases[] = {
        {std::string("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10), 44100},
        {extended(48000), 48000},
        {extended(7), 7},
        {std::string("\x40\x0E\xAC\x44\x80\x00\x00\x00\x00\x00", 10), 44100}, // 44100.5 truncates
        {std::string(10, '\0'), 0},
        {std::string("\xC0\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10), 0},           // negative
        {std::string("\x7F\xFF\x80\x00\x00\x00\x00\x00\x00\x00", 10), 4294967295u}, // infinity
        {std::string("\x7F\xFF\xC0\x00\x00\x00\x00\x00\x00\x00", 10), 0},           // not a number
        {std::string("\x40\x40\x80\x00\x00\x00\x00\x00\x00\x00", 10), 4294967295u}, // 2^65
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIFFAudioStream::extendedToRate(reinterpret_cast<const unsigned char*>(c.bytes.data())),
                  c.rate)
            << c.rate;
}

// The length comes from the sound chunk when that is smaller: 4000 bytes at 4 bytes per stereo
// frame are 1000 frames. Trusting COMM would play the tag chunk behind it as loud noise. Such a
// file still opens, with one log line.
TEST_F(AIFFFiles, SoundDataShorterThanTheFrameCountPlaysOnlyWhatIsThere)
{
    // COMM claims 4096 frames, the chunk holds 1000 and a tag chunk follows it.
    std::string data(4 * 1000, '\x10');
    const std::string bytes =
        form("AIFF", aiffChunk("COMM", comm(2, 4096, 16, 44100)) + aiffChunk("SSND", ssnd(data)) +
                         aiffChunk("ID3 ", std::string(300, '\x7F')));
    AIFFAudioStream aiff;
    LogLines log;
    ASSERT_TRUE(aiff.open(put("short.aif", bytes).c_str()));
    EXPECT_EQ(aiff.getNumSamples(), 1000);
    EXPECT_EQ(log.m_lines.size(), 1u);
    std::vector<float> l(1024), r(1024);
    EXPECT_EQ(aiff.fetchData(l.data(), r.data()), 1000);
    EXPECT_EQ(l[999], static_cast<float>(0x1010) / 32768.0f);
}

TEST_F(AIFFFiles, ShortReadInsideTheDataGivesSilenceNotThePreviousFrame)
{
    std::string data;
    for (int i = 0; i < 40000; ++i)
    {
        bytefixtures::appendBE16(data, 1000);
        bytefixtures::appendBE16(data, 2000);
    }
    auto path = m_dir / "shrinks.aif";
    writeFile(path, form("AIFF", aiffChunk("COMM", comm(2, 40000, 16, 44100)) + aiffChunk("SSND", ssnd(data))));
    AIFFAudioStream aiff;
    ASSERT_TRUE(aiff.open(colon(path).c_str()));
    std::vector<float> l(1024), r(1024);
    // Fills both buffers with non-zero samples, so leftovers of this block would show up in the
    // silence checks below.
    ASSERT_EQ(aiff.fetchData(l.data(), r.data()), 1024);
    // The file loses its tail while it is open (a copy still running, a share gone away), and the
    // deck goes on further in, past what the C library has buffered: what is still there arrives, the
    // rest of the frame is silence.
    const size_t header = 12 + 8 + 18 + 8 + 8;
    // Leaves 30 whole blocks and 76 sample frames, so the cut falls inside block 30 although the
    // stream learned of 40000 frames when it was opened.
    std::filesystem::resize_file(path, header + 4 * (30 * 1024 + 76));
    LogLines log;
    aiff.seekToFrame(30);
    const int n = aiff.fetchData(l.data(), r.data());
    // Only bounds are asserted for the count, and the checks below index by n, not by 76.
    ASSERT_GE(n, 76);
    ASSERT_LT(n, 1024);
    EXPECT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(l[n - 1], 1000.0f / 32768.0f);
    EXPECT_EQ(r[n - 1], 2000.0f / 32768.0f);
    // Unlike the regular end of the data, where the rest of the buffers stays untouched, a short
    // read inside the announced length must zero it.
    EXPECT_EQ(l[n], 0.0f);
    EXPECT_EQ(r[1023], 0.0f);
}

// A refusal means that open returns false, logs exactly one line naming the file, and leaves a
// stream that yields no samples. Neither a half-read header nor an oversized length may get
// further than that.
TEST_F(AIFFFiles, DamagedOrUnsupportedFilesAreRefusedWithALogLine)
{
    auto floats = m_dir / "float.aifc";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-e", "floating-point", "-b", "32", floats.string(),
                          "synth", "0.05", "sine", "440"})
                  .exitCode,
              0);
    auto wide = m_dir / "s32.aiff";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "44100", "-e", "signed-integer", "-b", "32", wide.string(),
                          "synth", "0.05", "sine", "440"})
                  .exitCode,
              0);
    const std::string samples(400, '\0');
    // 100 stereo 16-bit frames are exactly the 400 bytes of samples. This file opens at the end of
    // the test, which shows that the cases cut from it fail because of their damage.
    const std::string good =
        form("AIFF", aiffChunk("COMM", comm(2, 100, 16, 44100)) + aiffChunk("SSND", ssnd(samples)));
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"noise", randomBytes(5000, 3)},
        {"wrong magic", "FROM" + good.substr(4)},
        {"not AIFF", good.substr(0, 8) + "WAVE" + good.substr(12)},
        {"cut in the header", good.substr(0, 30)},
        {"cut before the sound", good.substr(0, 12 + 8 + 18)},
        {"no sound chunk", form("AIFF", aiffChunk("COMM", comm(2, 100, 16, 44100)))},
        {"no COMM chunk", form("AIFF", aiffChunk("SSND", ssnd(samples)))},
        {"short COMM",
         form("AIFF", aiffChunk("COMM", comm(2, 100, 16, 44100).substr(0, 16)) + aiffChunk("SSND", ssnd(samples)))},
        {"rate 0", form("AIFF", aiffChunk("COMM", comm(2, 100, 16, 0)) + aiffChunk("SSND", ssnd(samples)))},
        {"three channels",
         form("AIFF", aiffChunk("COMM", comm(3, 100, 16, 44100)) + aiffChunk("SSND", ssnd(samples)))},
        {"12 bits", form("AIFF", aiffChunk("COMM", comm(1, 100, 12, 44100)) + aiffChunk("SSND", ssnd(samples)))},
        {"no frames", form("AIFF", aiffChunk("COMM", comm(2, 0, 16, 44100)) + aiffChunk("SSND", ssnd(samples)))},
        {"u-law", form("AIFC", aiffChunk("COMM", comm(1, 100, 16, 8000, "ulaw")) + aiffChunk("SSND", ssnd(samples)))},
        {"huge chunk",
         form("AIFF", std::string("JUNK\x7F\xFF\xFF\xF0", 8) + aiffChunk("COMM", comm(2, 100, 16, 44100)))},
        {"offset past the end", form("AIFF", aiffChunk("COMM", comm(2, 100, 16, 44100)) +
                                                 aiffChunk("SSND", std::string("\x7F\xFF\xFF\xFF\0\0\0\0", 8)))},
        {"float", testsupport::readFile(floats)},
        {"32-bit integers", testsupport::readFile(wide)},
    };
    for (const Case& c : cases)
    {
        AIFFAudioStream aiff;
        // A new collector for each case, set up before open, so the count of one line belongs to
        // this file alone.
        LogLines log;
        EXPECT_FALSE(aiff.open(put("bad.aif", c.bytes).c_str())) << c.what;
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_NE(log.m_lines[0].find("bad.aif: "), std::string::npos) << log.m_lines[0];
        std::vector<float> l(1024), r(1024);
        EXPECT_EQ(aiff.fetchData(l.data(), r.data()), 0) << c.what;
        EXPECT_EQ(aiff.getBitRate(), -1) << c.what;
    }
    AIFFAudioStream aiff;
    EXPECT_FALSE(aiff.open(colon(m_dir / "missing.aif").c_str()));
    // A failed open after a good one leaves the stream closed.
    ASSERT_TRUE(aiff.open(put("good.aif", good).c_str()));
    // The failed open must also drop the good file's state: its 100 samples may not be reported
    // any more.
    EXPECT_FALSE(aiff.open(put("bad.aif", "").c_str()));
    EXPECT_EQ(aiff.getNumSamples(), 0);
}
