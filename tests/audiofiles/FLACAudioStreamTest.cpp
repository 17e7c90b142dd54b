/*
 * Checks FLACAudioStream by decoding the same files with ffmpeg or the flac tool and demanding
 * identical samples. A fixture makes the files in a temporary folder, either with sox and the flac
 * encoder or byte by byte, and some are then cut, overwritten or given altered header fields. Each
 * test opens a stream, reads it through or seeks and fetches single frames, and compares these
 * with the reference at the matching offset. LogLines collects what is logged meanwhile, so that
 * damaged and refused files can be held to one log line. A "frame" here is the fixed block that
 * one fetchData call delivers, not necessarily a coded FLAC frame.
 */
#include "audiofiles/FLACAudioStream.h"

#include "LogEnvironment.h"
#include "StreamFixtures.h"
#include "VerbatimFlac.h"

#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace streamfixtures;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// The bytes of the file after its metadata blocks ("fLaC", then blocks of a 4-byte header each
// with its length, the first bit of the header marking the last block).
size_t audioBytes(const std::string& file)
{
    size_t at = 4;
    for (bool last = false; !last && at + 4 <= file.size();)
    {
        // Read as unsigned, since a signed char of 0x80 or more would turn negative and spoil the
        // shifts below.
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        last = (p[0] & 0x80) != 0;
        // The length is 24 bits, high byte first, and does not include the 4-byte header. A first
        // block of 34 bytes moves the position from 4 to 42.
        at += 4 + ((size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3]);
    }
    // A block length that points beyond the end would make the unsigned subtraction wrap, so the
    // position is capped and the result is 0.
    return file.size() - std::min(at, file.size());
}

// Googletest builds a new fixture object for each test, so every test works in its own folder and
// file names may repeat between tests.
struct FLACFiles : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }

    // sox makes the signal, the flac encoder the file.
    std::filesystem::path encode(const std::string& name, int rate, int bits, int channels,
                                 const std::string& length, const std::vector<std::string>& flacOptions)
    {
        auto wav = m_dir / (name + ".wav");
        auto flac = m_dir / (name + ".flac");
        // The rate goes on the null input as well, so that a length in samples is not resampled.
        EXPECT_EQ(runCommand({"sox",
                              "-r",
                              std::to_string(rate),
                              "-n",
                              "-r",
                              std::to_string(rate),
                              "-e",
                              "signed-integer",
                              "-b",
                              std::to_string(bits),
                              "-c",
                              std::to_string(channels),
                              wav.string(),
                              "synth",
                              length,
                              "sine",
                              "300-3000",
                              "sine",
                              "440-220",
                              "vol",
                              "0.9"})
                      .exitCode,
                  0);
        // The caller's options come before the output and input names, and -f lets a repeated name
        // replace the earlier file.
        std::vector<std::string> argv = {"flac", "-s", "-f"};
        argv.insert(argv.end(), flacOptions.begin(), flacOptions.end());
        argv.insert(argv.end(), {"-o", flac.string(), wav.string()});
        auto r = runCommand(argv);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failure the path is still returned, and the caller fails on opening it.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return flac;
    }

    // Writes the bytes into the test's folder and returns the path in the form the tests hand to
    // open(). Loops reuse one name, so each case takes the place of the one before.
    std::string put(const std::string& name, const std::string& bytes)
    {
        writeFile(m_dir / name, bytes);
        return colon(m_dir / name);
    }

    TempDir m_dir;
};

} // namespace

TEST_F(FLACFiles, EncodedFilesReadLikeFfmpegAndSeekToExactFrames)
{
    // length is what sox gets, in seconds or, with an "s" behind it, in samples; frames is the
    // same length in samples per channel. At 96000 Hz, "0.5" makes 48000.
    struct Case
    {
        const char* name;
        int rate, bits, channels;
        const char* length;
        int frames;
        std::vector<std::string> options;
        int blockSize;
    } cases[] = {
        {"b4608", 44100, 16, 2, "1", 44100, {"-b", "4608"}, 4608},
        {"b16384", 96000, 24, 2, "0.5", 48000, {"--lax", "-b", "16384"}, 16384},
        {"mono", 44100, 16, 1, "10000s", 10000, {"-b", "4096"}, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto path = encode(c.name, c.rate, c.bits, c.channels, c.length, c.options);
        FLACAudioStream flac;
        ASSERT_TRUE(flac.open(colon(path).c_str()));
        // Rounded up, so that a partial last block counts: 44100 samples in blocks of 4608 give
        // 48707 / 4608 = 10 frames, and 10000 in blocks of 4096 give 3.
        const int maxFrames = (c.frames + c.blockSize - 1) / c.blockSize;
        EXPECT_EQ(flac.getSampleRate(), c.rate);
        EXPECT_EQ(flac.getFrameSize(), c.blockSize);
        EXPECT_EQ(flac.getMaxFrames(), maxFrames);
        // The stream's own length, not whole blocks: none of these lengths is a multiple of its block.
        EXPECT_EQ(flac.getNumSamples(), c.frames);
        // What the coded frames take, not the decoded sound's rate.
        const double bitRate = static_cast<double>(audioBytes(readFile(path))) * 8.0 * c.rate / c.frames;
        // The expected value is coded bytes * 8 over the duration, frames / rate. The tolerance
        // leaves room for rounding to whole bits per second.
        EXPECT_NEAR(flac.getBitRate(), bitRate, 1.0);
        EXPECT_LT(flac.getBitRate(), c.rate * c.bits * c.channels);
        EXPECT_FLOAT_EQ(flac.getMSPerFrame(), c.blockSize * 1000.0f / static_cast<float>(c.rate));
        EXPECT_STREQ(flac.getTitel(), c.name);
        EXPECT_EQ(flac.getCurrentFrame(), 0);

        Frames got = readAll(flac);
        std::vector<float> ref = ffmpegFloats(m_dir, path);
        const size_t ch = static_cast<size_t>(c.channels);
        ASSERT_EQ(got.left.size(), static_cast<size_t>(c.frames));
        ASSERT_EQ(ref.size(), ch * got.left.size());
        // No tolerance is needed: samples of up to 24 bits fit a float exactly, so two correct
        // decoders agree to the last bit.
        EXPECT_EQ(worstDifference(got, ref, ch), 0.0f);
        if (c.channels == 1)
        {
            // A mono file is delivered on both channels.
            EXPECT_EQ(got.left, got.right);
        }

        // The last frame holds only its own samples; each sought frame comes from exactly its place.
        const size_t frameSize = static_cast<size_t>(c.blockSize);
        std::vector<float> l(frameSize), r(frameSize);
        // The order mixes forward and backward seeks and returns to frames already read, so a
        // position left over from an earlier fetch would show. It must end on the last frame,
        // because the fetch after the loop expects to stand at the end.
        for (int frame : {1, maxFrames - 1, 0, 2, 1, maxFrames - 1})
        {
            flac.seekToFrame(frame);
            ASSERT_EQ(flac.getCurrentFrame(), frame);
            // 9.0 lies outside the range of samples, so any place that fetchData leaves unwritten
            // is noticed below. Only the left buffer is marked and checked this way.
            std::fill(l.begin(), l.end(), 9.0f);
            const int n = flac.fetchData(l.data(), r.data());
            // The last frame has what remains: 44100 - 9 * 4608 = 2628 samples in the first case,
            // 10000 - 2 * 4096 = 1808 in the mono one.
            const int expected = frame == maxFrames - 1 ? c.frames - frame * c.blockSize : c.blockSize;
            ASSERT_EQ(n, expected) << frame;
            EXPECT_EQ(flac.getCurrentFrame(), frame + 1);
            Frames one{{l.begin(), l.begin() + n}, {r.begin(), r.begin() + n}};
            // The last argument is the place in the reference where the comparison starts, counted
            // in samples per channel.
            EXPECT_EQ(worstDifference(one, ref, ch, static_cast<size_t>(frame) * frameSize), 0.0f) << frame;
            // A short frame must be filled up with silence to the full block size.
            EXPECT_TRUE(std::all_of(l.begin() + n, l.end(), [](float v) { return v == 0.0f; })) << frame;
        }
        // Nothing after the last frame.
        EXPECT_EQ(flac.fetchData(l.data(), r.data()), 0);
        // Even a fetch that delivers nothing overwrites the buffer, which still held the last
        // frame's sound.
        EXPECT_EQ(l[0], 0.0f);
        flac.close();
        // A closed stream answers -1 here rather than the values of the file it had open.
        EXPECT_EQ(flac.getBitRate(), -1);
        EXPECT_EQ(flac.getCurrentFrame(), -1);
    }
}

TEST_F(FLACFiles, VariableBlockSizesComeOutInFramesOfTheSmallestBlock)
{
    // The smallest block, 1024, sets the frame size, and no other block is a multiple of it. The
    // sum is 20732 samples, which makes 21 frames with 252 samples in the last.
    const std::vector<int> blocks = {2000, 4608, 1024, 9000, 3000, 1100};
    size_t total = 0;
    for (int b : blocks)
        total += static_cast<size_t>(b);
    std::vector<std::vector<int16_t>> channels(2, std::vector<int16_t>(total));
    for (size_t i = 0; i < total; ++i)
    {
        // The left channel rises by 7 per sample and wraps at 16 bits, so a shift by even one
        // sample changes every value. The right one jumps between the two extremes of the range.
        channels[0][i] = static_cast<int16_t>(i * 7);
        channels[1][i] = static_cast<int16_t>((i & 1) ? 32767 : -32768);
    }
    const std::string path = put("variable.flac", verbatimflac::write(channels, blocks, 44100));

    // The outside decoder agrees with the writer, so the file is a valid stream.
    std::vector<float> ref = ffmpegFloats(m_dir, m_dir / "variable.flac");
    ASSERT_EQ(ref.size(), 2 * total);
    // A spot check of the left channel; the reference is interleaved, hence the index 2 * i.
    for (size_t i = 0; i < total; i += 999)
        ASSERT_EQ(ref[2 * i], channels[0][i] / 32768.0f) << i;

    FLACAudioStream flac;
    ASSERT_TRUE(flac.open(path.c_str()));
    EXPECT_EQ(flac.getFrameSize(), 1024);
    const int maxFrames = static_cast<int>((total + 1023) / 1024);
    EXPECT_EQ(flac.getMaxFrames(), maxFrames);
    Frames got = readAll(flac);
    ASSERT_EQ(got.left.size(), total);
    EXPECT_EQ(worstDifference(got, ref, 2), 0.0f);
    // The first right sample is -32768, which scaled by 1/32768 is exactly -1.
    EXPECT_EQ(got.right[0], -1.0f);

    // Frames that start inside a long block, and the short last one.
    std::vector<float> l(1024), r(1024);
    // Frame 13 starts at sample 13312, inside the block of 9000 that covers 7632 to 16631. Frame 7
    // starts at 7168 and takes 464 samples from the block of 1024 and 560 from the next, so one
    // fetch has to join two coded blocks.
    for (int frame : {13, 7, maxFrames - 1, 0})
    {
        flac.seekToFrame(frame);
        ASSERT_EQ(flac.getCurrentFrame(), frame);
        const int n = flac.fetchData(l.data(), r.data());
        ASSERT_EQ(n, std::min<int>(1024, static_cast<int>(total) - frame * 1024)) << frame;
        Frames one{{l.begin(), l.begin() + n}, {r.begin(), r.begin() + n}};
        EXPECT_EQ(worstDifference(one, ref, 2, static_cast<size_t>(frame) * 1024), 0.0f) << frame;
    }
}

TEST_F(FLACFiles, SeekOutsideTheStreamKeepsTheCurrentFrame)
{
    auto path = encode("seek", 44100, 16, 2, "0.5", {"-b", "4096"});
    std::vector<float> ref = ffmpegFloats(m_dir, path);
    FLACAudioStream flac;
    ASSERT_TRUE(flac.open(colon(path).c_str()));
    flac.seekToFrame(3);
    // Half a second is 22050 samples, or 6 frames of 4096, so getMaxFrames() is the first index
    // that is out of range.
    for (int frame : {flac.getMaxFrames(), 100000, -1})
    {
        flac.seekToFrame(frame);
        EXPECT_EQ(flac.getCurrentFrame(), 3) << frame;
    }
    // The frame number alone would not show a moved decoder, so the samples are compared too: they
    // must start at 3 * 4096 = 12288.
    std::vector<float> l(4096), r(4096);
    ASSERT_EQ(flac.fetchData(l.data(), r.data()), 4096);
    Frames one{l, r};
    EXPECT_EQ(worstDifference(one, ref, 2, 3 * 4096), 0.0f);
}

TEST_F(FLACFiles, DamagedAudioIsLoggedOnceAndNeverCrashes)
{
    auto path = encode("damaged", 44100, 16, 2, "2", {"-b", "4608"});
    const std::string good = readFile(path);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"noise in the middle",
         good.substr(0, good.size() / 2) + randomBytes(3000, 9) + good.substr(good.size() / 2 + 3000)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
    };
    for (const Case& c : cases)
    {
        FLACAudioStream flac;
        LogLines log;
        ASSERT_TRUE(flac.open(put("damaged.flac", c.bytes).c_str())) << c.what;
        std::vector<float> l(4608), r(4608);
        int delivered = 0;
        // Two fetches more than the stream has frames, so reading on past the end of a damaged
        // file is covered as well.
        for (int i = 0; i < flac.getMaxFrames() + 2; ++i)
            delivered += flac.fetchData(l.data(), r.data());
        // The whole file has 88200 samples; the bound sits well below half of that, since the cut
        // file keeps only half the bytes.
        EXPECT_GT(delivered, 30000) << c.what;
        // One line for the whole run, however many fetches meet the damage.
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_NE(log.m_lines[0].find("damaged.flac: "), std::string::npos) << log.m_lines[0];
        // Seeking still works afterwards.
        flac.seekToFrame(1);
        EXPECT_EQ(flac.fetchData(l.data(), r.data()), 4608) << c.what;
        flac.close();
    }
}

// A file cut short is as long as what decodes, so a deck stores that length with the track; a whole
// one keeps its stream information's.
TEST_F(FLACFiles, ACutFileIsAsLongAsWhatDecodes)
{
    auto path = encode("whole", 44100, 16, 2, "100000s", {"-b", "4096"});
    const std::string good = readFile(path);
    // A share of 1.0 is the control: the same steps on the whole file must give the full length
    // and log nothing.
    for (double share : {1.0, 0.9, 0.5, 0.2})
    {
        SCOPED_TRACE(share);
        FLACAudioStream flac;
        LogLines log;
        ASSERT_TRUE(flac.open(put("cut.flac", good.substr(0, size_t(double(good.size()) * share))).c_str()));
        const Frames got = readAll(flac);
        // Asked after the read, so the check does not settle whether the length is found on
        // opening or while reading.
        EXPECT_EQ(flac.getNumSamples(), int(got.left.size()));
        std::vector<float> l(4096), r(4096);
        EXPECT_EQ(flac.fetchData(l.data(), r.data()), 0) << "nothing decodes past the length";
        if (share == 1.0)
        {
            EXPECT_EQ(flac.getNumSamples(), 100000);
            EXPECT_TRUE(log.m_lines.empty());
        }
        else
        {
            EXPECT_LT(flac.getNumSamples(), 100000);
            EXPECT_GT(flac.getNumSamples(), 0);
            ASSERT_EQ(log.m_lines.size(), 1u);
            EXPECT_NE(log.m_lines[0].find("cut.flac: its frames end after"), std::string::npos) << log.m_lines[0];
        }
        flac.close();
    }
}

TEST_F(FLACFiles, FilesWithoutUsableStreamInformationAreRefusedWithALogLine)
{
    // A tiny valid stream, one block of 100 samples at 8000 Hz, from which the faulty headers are
    // made by changing single fields.
    std::vector<std::vector<int16_t>> mono(1, std::vector<int16_t>(100, 5));
    const std::string verbatim = verbatimflac::write(mono, {100}, 8000);
    // STREAMINFO starts at byte 8: minimum block size, then the rate in bytes 18 to 20.
    std::string zeroBlock = verbatim;
    zeroBlock[8] = zeroBlock[9] = 0;
    std::string zeroRate = verbatim;
    zeroRate[18] = zeroRate[19] = 0;
    // The rate has 20 bits and ends in the high half of byte 20. The low half belongs to the
    // channel count and bit depth and has to stay, or the case would test more than the rate.
    zeroRate[20] = static_cast<char>(zeroRate[20] & 0x0F);
    auto wav = m_dir / "plain.wav";
    ASSERT_EQ(runCommand({"sox", "-n", "-r", "8000", wav.string(), "synth", "0.1", "sine", "440"}).exitCode,
              0);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"noise", randomBytes(20000, 4)},
        {"wrong magic", "fLaX" + verbatim.substr(4)},
        {"cut in the stream information", verbatim.substr(0, 20)},
        {"block size 0", zeroBlock},
        {"rate 0", zeroRate},
        {"a WAV file", readFile(wav)},
    };
    for (const Case& c : cases)
    {
        FLACAudioStream flac;
        LogLines log;
        EXPECT_FALSE(flac.open(put("bad.flac", c.bytes).c_str())) << c.what;
        // Every refusal gives exactly one line, the empty file included.
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_NE(log.m_lines[0].find("bad.flac: "), std::string::npos) << log.m_lines[0];
        // A refused stream must still take calls and behave like one without frames.
        std::vector<float> l(1024, 9.0f), r(1024);
        EXPECT_EQ(flac.fetchData(l.data(), r.data()), 0) << c.what;
        EXPECT_EQ(flac.getMaxFrames(), 0) << c.what;
    }
    // One object goes through a failed, a good and another failed open.
    FLACAudioStream flac;
    EXPECT_FALSE(flac.open(colon(m_dir / "missing.flac").c_str()));
    ASSERT_TRUE(flac.open(put("good.flac", verbatim).c_str()));
    EXPECT_FALSE(flac.open(put("bad.flac", "").c_str()));
    // The second failure must also drop the good file opened before it, or its bit rate would
    // still be reported.
    EXPECT_EQ(flac.getBitRate(), -1);
}

namespace
{

// The stream information's total sample count (36 bits from the low half of byte 21) set to 0.
std::string withoutLength(std::string bytes)
{
    // The high half of byte 21 is part of the bit depth and is kept. A count of 0 means "unknown"
    // in the format, as an encoder leaves it when it cannot go back to the header.
    bytes[21] = static_cast<char>(bytes[21] & 0xF0);
    bytes[22] = bytes[23] = bytes[24] = bytes[25] = 0;
    return bytes;
}

// Returns -1 when the tool fails, and 0 when its output does not begin with a number, so a caller
// can tell a usable answer by its being above 0.
int metaflacNumber(const std::filesystem::path& file, const char* option)
{
    const auto r = runCommand({"metaflac", option, file.string()});
    return r.exitCode == 0 ? std::atoi(r.output.c_str()) : -1;
}

// What `flac -d` makes of a file: the samples of its WAV output (left-justified in containers of
// whole bytes, as WAV stores them), scaled to the container.
std::vector<float> flacReference(const testsupport::TempDir& dir, const std::filesystem::path& file, int bits)
{
    const auto wav = dir / "reference.wav";
    const auto r = runCommand({"flac", "-d", "-s", "-f", "-o", wav.string(), file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string bytes = readFile(wav);
    // The chunks after the RIFF header, up to "data".
    size_t at = 12;
    while (at + 8 <= bytes.size() && bytes.compare(at, 4, "data") != 0)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        // RIFF chunks are padded to an even length that their size field leaves out: a chunk of 17
        // bytes takes 8 + 17 + 1 = 26. Copying the size straight into an integer relies on a
        // little-endian machine.
        at += 8 + size + (size & 1);
    }
    // Without a data chunk the result is empty, and the caller's comparison of sizes fails.
    if (at + 8 > bytes.size())
        return {};
    at += 8;
    // Bits are rounded up to whole bytes: 20-bit samples take 3 bytes and are scaled by 2^-23,
    // 12-bit ones take 2 and are scaled by 2^-15.
    const size_t width = static_cast<size_t>(bits + 7) / 8;
    const float scale = std::ldexp(1.0f, -static_cast<int>(8 * width - 1));
    // Everything up to the end of the file is taken as samples, so this relies on the data chunk
    // being the last one.
    std::vector<float> out((bytes.size() - at) / width);
    for (size_t i = 0; i < out.size(); ++i)
    {
        int32_t v = 0;
        for (size_t b = 0; b < width; ++b)
            v |= static_cast<int32_t>(static_cast<uint8_t>(bytes[at + i * width + b])) << (8 * b);
        // Moves the sample's sign bit to bit 31 and back down, which extends the sign: in 3 bytes,
        // 0xFFFFFF becomes 0xFFFFFF00 and then -1. The left shift is done unsigned, as shifting a
        // signed value into the sign bit is not portable.
        const int shift = static_cast<int>(32 - 8 * width);
        v = static_cast<int32_t>(static_cast<uint32_t>(v) << shift) >> shift;
        // 8-bit WAV samples are unsigned.
        if (width == 1)
            v = static_cast<int32_t>(static_cast<uint8_t>(bytes[at + i])) - 128;
        out[i] = static_cast<float>(v) * scale;
    }
    return out;
}

} // namespace

TEST_F(FLACFiles, AStreamWithoutALengthPlaysWholeAndSeeks)
{
    auto path = encode("piped", 44100, 16, 2, "100000s", {"-b", "4096"});
    const std::string unknown = withoutLength(readFile(path));
    // Confirms that the encoder did store a length, so that clearing it really changes the file.
    ASSERT_EQ(metaflacNumber(path, "--show-total-samples"), 100000);
    auto reference = ffmpegFloats(m_dir, path);
    FLACAudioStream flac;
    ASSERT_TRUE(flac.open(put("unknown.flac", unknown).c_str()));
    // Asked before anything is fetched: 25 frames must be known right after opening, although the
    // header names no length.
    ASSERT_EQ(flac.getMaxFrames(), (100000 + 4095) / 4096);
    const Frames got = readAll(flac);
    ASSERT_EQ(got.left.size(), 100000u);
    EXPECT_EQ(worstDifference(got, reference, 2), 0.0f);
    std::vector<float> l(4096), r(4096);
    // Frame 24 is the last one, with 100000 - 24 * 4096 = 1696 samples.
    for (int frame : {20, 3, 24, 0, 12})
    {
        flac.seekToFrame(frame);
        ASSERT_EQ(flac.getCurrentFrame(), frame);
        const int n = flac.fetchData(l.data(), r.data());
        ASSERT_EQ(n, frame == 24 ? 100000 - 24 * 4096 : 4096) << frame;
        Frames one{{l.begin(), l.begin() + n}, {r.begin(), r.begin() + n}};
        EXPECT_EQ(worstDifference(one, reference, 2, static_cast<size_t>(frame) * 4096), 0.0f) << frame;
    }
    flac.close();
}

// The decoder test files of the format: every sound one decodes exactly as the reference tool
// decodes it; every faulty one is refused or played as far as it is sound, with a log line.
TEST_F(FLACFiles, ConformanceFilesDecodeLikeTheReferenceOrAreRefused)
{
    const auto folder = testsupport::testDataDir() / "flac";
    if (!std::filesystem::is_directory(folder) || !testsupport::haveTool("metaflac"))
        GTEST_SKIP() << "the FLAC conformance files or metaflac are not here";
    int sound = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "subset"))
    {
        if (entry.path().extension() != ".flac")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++sound;
        const int bits = metaflacNumber(entry.path(), "--show-bps");
        const int channels = metaflacNumber(entry.path(), "--show-channels");
        // Also stops here when metaflac could not read the file, before the bit depth is used as a
        // sample width.
        ASSERT_GT(bits, 0);
        const std::vector<float> reference = flacReference(m_dir, entry.path(), bits);
        FLACAudioStream flac;
        LogLines log;
        ASSERT_TRUE(flac.open(colon(entry.path()).c_str()));
        const Frames got = readAll(flac);
        // Equal sizes are asserted first, since the loop below indexes the reference by the
        // stream's own length.
        ASSERT_EQ(got.left.size() * static_cast<size_t>(channels), reference.size());
        float worst = 0.0f;
        for (size_t i = 0; i < got.left.size(); ++i)
        {
            const size_t at = i * static_cast<size_t>(channels);
            worst = std::max(worst, std::fabs(got.left[i] - reference[at]));
            // Of a file with more than two channels only the first two are compared; for a mono
            // file the right output is held against the single channel.
            worst = std::max(worst, std::fabs(got.right[i] - reference[at + (channels > 1 ? 1 : 0)]));
        }
        EXPECT_EQ(worst, 0.0f);
        EXPECT_TRUE(log.m_lines.empty()) << log.m_lines.front();
        flac.close();
    }
    // Keeps the test from passing on an empty or nearly empty folder.
    EXPECT_GT(sound, 30);

    for (const auto& entry : std::filesystem::directory_iterator(folder / "faulty"))
    {
        if (entry.path().extension() != ".flac")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string name = entry.path().filename().string();
        FLACAudioStream flac;
        LogLines log;
        // Refusal is an accepted result for a faulty file, as long as it is logged once.
        if (!flac.open(colon(entry.path()).c_str()))
        {
            EXPECT_EQ(log.m_lines.size(), 1u);
            continue;
        }
        // The buffers have the stream's own frame size, which is what one fetch fills. The samples
        // are not compared; the point is to get through reading, seeking and closing.
        std::vector<float> l(static_cast<size_t>(flac.getFrameSize())), r(l.size());
        for (int i = 0; i < flac.getMaxFrames() + 1; ++i)
            flac.fetchData(l.data(), r.data());
        flac.seekToFrame(flac.getMaxFrames() / 2);
        flac.fetchData(l.data(), r.data());
        flac.close();
        // Stream information that the frames contradict is reported; the rest (a wrong largest
        // block or frame size, a damaged comment block) does not matter to playing.
        if (name.find("bit depth") != std::string::npos || name.find("number of channels") != std::string::npos)
            EXPECT_EQ(log.m_lines.size(), 1u);
    }
}
