/*
 * Checks a WAV stream in both directions: reading files made by sox or built byte by byte, and
 * recording new ones, with sox, ffmpeg and ffprobe as outside judges. Reading goes through open,
 * seekToFrame and fetchData, which fills separate left and right float buffers of 1,024 samples,
 * one frame. Recording goes through create, writeData and close, after which tests look at the
 * header on disk or open the file with a second stream. The last tests break the writer off in
 * different ways and check that the header still counts audio the file really holds.
 */
#include "audiofiles/WAVAudioStream.h"

#include "LogEnvironment.h"

#include "dsp/src/AudioWave.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/audiofiles/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

using namespace streamfixtures;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// Builds the body of a fmt chunk: 16 bytes plus extra zeros. Byte rate and block alignment come
// from whole bytes per sample, so 16-bit stereo at 44,100 Hz gives 176,400 and 4, while 12 bits
// count as one byte. The block alignment sits at offset 12, where one case below overwrites it.
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0)
{
    std::string s;
    bytefixtures::appendLE16(s, tag);
    bytefixtures::appendLE16(s, channels);
    bytefixtures::appendLE32(s, rate);
    bytefixtures::appendLE32(s, rate * channels * (bits / 8));
    bytefixtures::appendLE16(s, static_cast<uint16_t>(channels * (bits / 8)));
    bytefixtures::appendLE16(s, bits);
    s += std::string(extra, '\0');
    return s;
}

// The file types are set up before each test body because wavName looks one up. Each test has its
// own fixture and folder, so equal file names do not meet.
struct WAVFiles : ::testing::Test
{
    void SetUp() override { QV::GP::FileTypeManager::init(); }
    TempDir m_dir;
};

} // namespace

// sox writes half a second in each format, and the stream's floats must agree with those ffmpeg
// decodes from the same file. For s16.wav that means 22,050 samples and a bit rate of 16 * 44100 *
// 2 = 1,411,200.
TEST_F(WAVFiles, EveryWrittenFormatReadsLikeFfmpeg)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> encoding; // sox output options
        int rate, bits, channels;
    } cases[] = {
        {"u8.wav", {"-e", "unsigned-integer", "-b", "8"}, 22050, 8, 2},
        {"s16.wav", {"-e", "signed-integer", "-b", "16"}, 44100, 16, 2},
        {"mono.wav", {"-e", "signed-integer", "-b", "16", "-c", "1"}, 44100, 16, 1},
        {"s24.wav", {"-e", "signed-integer", "-b", "24"}, 96000, 24, 2}, // extensible
        {"s32.wav", {"-e", "signed-integer", "-b", "32"}, 48000, 32, 2}, // extensible, integers
        {"f32.wav", {"-e", "floating-point", "-b", "32"}, 44100, 32, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto path = m_dir / c.name;
        std::vector<std::string> argv = {"sox", "-n", "-r", std::to_string(c.rate)};
        argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
        if (c.channels == 2)
            argv.insert(argv.end(), {"-c", "2"});
        argv.insert(argv.end(),
                    {path.string(), "synth", "0.5", "sine", "300-3000", "sine", "440-220", "vol", "0.9"});
        ASSERT_EQ(runCommand(argv).exitCode, 0);

        WAVAudioStream wav;
        ASSERT_TRUE(wav.open(colon(path).c_str()));
        EXPECT_EQ(wav.getSampleRate(), c.rate);
        EXPECT_EQ(wav.getNumSamples(), c.rate / 2);
        EXPECT_EQ(wav.getBitRate(), c.bits * c.rate * c.channels);
        EXPECT_STREQ(wav.getTitel(), std::string(c.name).substr(0, std::strlen(c.name) - 4).c_str());
        Frames got = readAll(wav);
        std::vector<float> ref = ffmpegFloats(m_dir, path);
        const size_t ch = static_cast<size_t>(c.channels);
        // The reference is interleaved, and its size must be right before the loop indexes it.
        // Sample i sits at ch * i and ch * i + ch - 1: 2i and 2i + 1 for stereo, i for both in
        // mono, where the stream gives both sides the same channel.
        ASSERT_EQ(ref.size(), ch * got.left.size());
        float worst = 0;
        for (size_t i = 0; i < got.left.size(); ++i)
            worst = std::max({worst, std::fabs(got.left[i] - ref[ch * i]),
                              std::fabs(got.right[i] - ref[ch * i + ch - 1])});
        // A 16-bit step is about 3e-5, so a 16-bit sample that is off by one step already fails.
        EXPECT_LT(worst, 1e-6f);
        if (c.channels == 1)
        {
            EXPECT_EQ(got.left, got.right);
        }
        wav.close();
        EXPECT_EQ(wav.getBitRate(), -1);
    }
}

// 1,500 samples make a full frame of 1,024 and one of 476. The buffers start at 9.0, a value no
// sample can have, which shows that fetchData itself writes the silence behind the last sample.
TEST_F(WAVFiles, PartialLastFrameAndFetchesPastTheData)
{
    std::string pcm;
    for (int i = 0; i < 1500; ++i)
    {
        bytefixtures::appendLE16(pcm, static_cast<uint16_t>(i));
        bytefixtures::appendLE16(pcm, static_cast<uint16_t>(-i));
    }
    writeFile(m_dir / "a.wav", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)) + bytefixtures::riffChunk("data", pcm)));
    WAVAudioStream wav;
    ASSERT_TRUE(wav.open(colon(m_dir / "a.wav").c_str()));
    EXPECT_EQ(wav.getMaxFrames(), 2);
    EXPECT_FLOAT_EQ(wav.getMSPerFrame(), 1024000.0f / 44100.0f);
    std::vector<float> l(1024, 9.0f), r(1024, 9.0f);
    // Frame 1 starts at sample 1,024, whose left value is 1024 / 32768 = 0.03125. The fetch
    // returns the 1500 - 1024 = 476 samples it delivered and moves the position on to frame 2.
    wav.seekToFrame(1);
    EXPECT_EQ(wav.getCurrentFrame(), 1);
    ASSERT_EQ(wav.fetchData(l.data(), r.data()), 476);
    EXPECT_FLOAT_EQ(l[0], 1024.0f / 32768.0f);
    EXPECT_FLOAT_EQ(r[475], -1499.0f / 32768.0f);
    EXPECT_EQ(l[476], 0.0f);
    EXPECT_EQ(r[1023], 0.0f);
    EXPECT_EQ(wav.getCurrentFrame(), 2);

    // Without a seek nothing more comes (not the bytes behind the data chunk).
    std::fill(l.begin(), l.end(), 9.0f);
    EXPECT_EQ(wav.fetchData(l.data(), r.data()), 0);
    EXPECT_EQ(l[0], 0.0f);

    // Frame 5 lies past the two that exist; the fetch must return 0 and still clear the buffer.
    wav.seekToFrame(5);
    std::fill(r.begin(), r.end(), 9.0f);
    EXPECT_EQ(wav.fetchData(l.data(), r.data()), 0);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1023], 0.0f);
}

TEST_F(WAVFiles, ChunkLayoutsAndSampleExtremes)
{
    // fmt chunks of 18 and 40 bytes, an odd-sized chunk with its pad byte, 24-bit extremes.
    std::string samples = std::string("\x00\x00\x80", 3) + std::string("\xFF\xFF\x7F", 3);
    // The data is two mono samples of 3 bytes: 0x800000 is -8388608 and scales to exactly -1.0,
    // 0x7FFFFF is 8388607 and ends just below 1.0.
    for (size_t extra : {2u, 24u})
    {
        std::string file =
            bytefixtures::riffWave(bytefixtures::riffChunk("LIST", "odd") + bytefixtures::riffChunk("fmt ", fmt(1, 1, 8000, 24, extra)) + bytefixtures::riffChunk("data", samples));
        writeFile(m_dir / "x.wav", file);
        WAVAudioStream wav;
        ASSERT_TRUE(wav.open(colon(m_dir / "x.wav").c_str())) << extra;
        EXPECT_EQ(wav.getNumSamples(), 2);
        std::vector<float> l(1024), r(1024);
        wav.seekToFrame(0);
        ASSERT_EQ(wav.fetchData(l.data(), r.data()), 2);
        EXPECT_EQ(l[0], -1.0f);
        EXPECT_GT(l[1], 0.9999f);
        EXPECT_LT(l[1], 1.0f);
        EXPECT_EQ(r[1], l[1]);
        wav.close();
    }
}

TEST_F(WAVFiles, DataChunkLongerThanTheFileCountsWhatIsThere)
{
    // 6,000 bytes are there, but the data chunk declares 4 * 4096 = 16,384. The count must be 6000
    // / 4 = 1,500, not the declared 4,096.
    std::string pcm(4 * 1500, '\x01');
    writeFile(m_dir / "cut.wav", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)) + bytefixtures::riffChunk("data", pcm, 4 * 4096)));
    WAVAudioStream wav;
    ASSERT_TRUE(wav.open(colon(m_dir / "cut.wav").c_str()));
    EXPECT_EQ(wav.getNumSamples(), 1500);
}

TEST_F(WAVFiles, ShortReadInsideTheDataGivesSilenceNotStaleSamples)
{
    std::string pcm;
    for (int i = 0; i < 40000; ++i)
    {
        bytefixtures::appendLE16(pcm, 1000);
        bytefixtures::appendLE16(pcm, 2000);
    }
    auto path = m_dir / "shrinks.wav";
    writeFile(path, bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)) + bytefixtures::riffChunk("data", pcm)));
    WAVAudioStream wav;
    ASSERT_TRUE(wav.open(colon(path).c_str()));
    std::vector<float> l(1024), r(1024);
    wav.seekToFrame(0);
    ASSERT_EQ(wav.fetchData(l.data(), r.data()), 1024);
    // The file loses its tail while it is open (a copy still running, a share gone away), and the
    // deck goes on further in, past what the C library has buffered: what is still there arrives, the
    // rest of the frame is silence.
    std::filesystem::resize_file(path, 44 + 4 * (30 * 1024 + 76));
    // Frame 30 starts at sample 30,720, and the cut leaves 76 samples of it. The checks accept
    // more than 76 but not a full frame, then go by n itself: sample n - 1 is still real, sample n
    // is silence.
    wav.seekToFrame(30);
    const int n = wav.fetchData(l.data(), r.data());
    ASSERT_GE(n, 76);
    ASSERT_LT(n, 1024);
    EXPECT_FLOAT_EQ(l[n - 1], 1000.0f / 32768.0f);
    EXPECT_FLOAT_EQ(r[n - 1], 2000.0f / 32768.0f);
    EXPECT_EQ(l[n], 0.0f);
    EXPECT_EQ(r[1023], 0.0f);
}

// Each case must fail in open with a single log line that names the file, and a fetch on the
// refused stream must still return 0.
TEST_F(WAVFiles, DamagedOrForeignFilesAreRefused)
{
    std::mt19937 random(5);
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // A valid file of 444 bytes that some cases change in one place. Its fmt body starts at byte
    // 20, so the cut at 30 leaves 10 of the 16 bytes.
    const std::string good =
        bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)) + bytefixtures::riffChunk("data", std::string(400, '\0')));
    // In the 12-bit case 12 / 8 rounds down to a block alignment of 1. The rate 0xF7001F40 is
    // 4,143,980,352 Hz, which would turn negative in a signed 32-bit integer.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"noise", noise},
        {"wrong magic", "RIFX" + good.substr(4)},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
        {"cut in the header", good.substr(0, 30)},
        {"no data chunk", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)))},
        {"data before fmt", bytefixtures::riffWave(bytefixtures::riffChunk("data", std::string(8, '\0')) + bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)))},
        {"three channels", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 3, 44100, 16)) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
        {"no channels", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 0, 44100, 16)) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
        {"A-law", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(6, 1, 8000, 8)) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
        {"12-bit", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 1, 8000, 12)) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
        {"huge chunk", bytefixtures::riffWave(bytefixtures::riffChunk("junk", "", 0x7FFFFFF0) + bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16)))},
        {"4 GHz", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 0xF7001F40u, 16)) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
        // A block alignment of 65,535 would make every read move 64 MiB.
        {"block alignment 65535", bytefixtures::riffWave(bytefixtures::riffChunk("fmt ", fmt(1, 2, 44100, 16).replace(12, 2, "\xff\xff")) + bytefixtures::riffChunk("data", std::string(12, '\0')))},
    };
    for (const Case& c : cases)
    {
        writeFile(m_dir / "bad.wav", c.bytes);
        WAVAudioStream wav;
        LogLines log;
        EXPECT_FALSE(wav.open(colon(m_dir / "bad.wav").c_str())) << c.what;
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_NE(log.m_lines[0].find("bad.wav: "), std::string::npos) << log.m_lines[0];
        std::vector<float> l(1024), r(1024);
        EXPECT_EQ(wav.fetchData(l.data(), r.data()), 0) << c.what;
    }
    WAVAudioStream wav;
    EXPECT_FALSE(wav.open(colon(m_dir / "missing.wav").c_str()));
}

namespace
{

QV::GP::FileName wavName(const std::filesystem::path& p)
{
    QV::GP::FileName name(colon(p));
    name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    return name;
}

// The seed is an offset in samples: seeds 0 and 4096 with 4,096 frames each give one unbroken
// wave. The sides differ in shape and height, so swapped channels would show, and peaks of 0.8 and
// 0.5 stay clear of clipping.
void fillWaves(AudioWave& left, AudioWave& right, uint32_t frames, int seed)
{
    left.create(frames, 44100);
    right.create(frames, 44100);
    for (uint32_t i = 0; i < frames; ++i)
    {
        left[i] = std::sin(0.01f * float(i + seed)) * 0.8f;
        right[i] = std::cos(0.003f * float(i + seed)) * 0.5f;
    }
}

} // namespace

TEST_F(WAVFiles, WriterHeaderAndReadBack)
{
    auto path = m_dir / "rec.wav";
    AudioWave l, r;
    WAVAudioStream writer;
    ASSERT_TRUE(writer.create(wavName(path), 44100, 16));
    fillWaves(l, r, 4096, 0);
    EXPECT_EQ(writer.writeData(&l, &r), 16384);
    fillWaves(l, r, 4096, 4096);
    EXPECT_EQ(writer.writeData(&l, &r), 16384);
    writer.close();

    std::string bytes = readFile(path);
    // The header has 12 bytes for RIFF and WAVE, 24 for the fmt chunk and 8 for the data chunk's
    // header. The RIFF size leaves out its own first 8 bytes: 32768 + 44 - 8 = 32,804. Offset 28
    // holds the byte rate, 32 the block alignment.
    ASSERT_EQ(bytes.size(), 44u + 32768u);
    EXPECT_EQ(bytefixtures::readLE32At(bytes, 4), 32804u);
    EXPECT_EQ(bytefixtures::readLE32At(bytes, 40), 32768u);
    EXPECT_EQ(bytefixtures::readLE32At(bytes, 28), 176400u);
    EXPECT_EQ(bytes[32], 4);

    auto soxi = runCommand({"soxi", "-s", path.string()});
    EXPECT_EQ(soxi.output, "8192\n");
    auto probe = runCommand({"ffprobe", "-v", "error", "-show_entries",
                             "stream=sample_rate,channels,codec_name", "-of", "csv=p=0", path.string()});
    EXPECT_EQ(probe.output, "pcm_s16le,44100,2\n");

    WAVAudioStream reader;
    ASSERT_TRUE(reader.open(colon(path).c_str()));
    Frames got = readAll(reader);
    ASSERT_EQ(got.left.size(), 8192u);
    // Sample 5,000 is number 904 of the second block, so the join between the blocks is covered
    // too. The tolerance is two 16-bit steps.
    EXPECT_NEAR(got.left[5000], std::sin(0.01f * 5000) * 0.8f, 1.0 / 16384);
    EXPECT_NEAR(got.right[100], std::cos(0.3f) * 0.5f, 1.0 / 16384);
}

// Rounding to 16 bits can cost about 1.5e-5, so a tolerance of 1e-6 shows that the greater depth
// is really used; a 24-bit step is about 1.2e-7.
TEST_F(WAVFiles, DeeperRecordingsReadBackAsWritten)
{
    for (unsigned bits : {24u, 32u})
    {
        auto path = m_dir / ("deep" + std::to_string(bits) + ".wav");
        AudioWave l, r;
        fillWaves(l, r, 3000, 7);
        {
            WAVAudioStream writer;
            ASSERT_TRUE(writer.create(wavName(path), 48000, bits));
            writer.writeData(&l, &r);
            writer.close();
        }
        WAVAudioStream reader;
        ASSERT_TRUE(reader.open(colon(path).c_str())) << bits;
        Frames got = readAll(reader);
        ASSERT_EQ(got.left.size(), 3000u);
        for (uint32_t i = 0; i < 3000; i += 97)
            EXPECT_NEAR(got.left[i], l[i], 1e-6) << bits << " " << i;
    }
    WAVAudioStream writer;
    EXPECT_FALSE(writer.create(wavName(m_dir / "odd.wav"), 44100, 12));
}

// The inner scope ends without close, so the destructor alone has to leave a header that counts
// the 1,000 samples.
TEST_F(WAVFiles, WriterDestroyedWithoutCloseLeavesAReadableFile)
{
    auto path = m_dir / "crash.wav";
    {
        WAVAudioStream writer;
        ASSERT_TRUE(writer.create(wavName(path), 44100, 16));
        AudioWave l, r;
        fillWaves(l, r, 1000, 0);
        writer.writeData(&l, &r);
    }
    EXPECT_EQ(runCommand({"soxi", "-s", path.string()}).output, "1000\n");
}

// The first block ends at byte 16,428, below the limit of 40,000. Two more would reach 49,196, so
// the loop's four tries are enough to meet the error, which writeData must return as -1.
TEST_F(WAVFiles, WriteErrorsAreReportedAndTheHeaderMatchesWhatIsThere)
{
    auto path = m_dir / "full.wav";
    WAVAudioStream writer;
    ASSERT_TRUE(writer.create(wavName(path), 44100, 16));
    AudioWave l, r;
    fillWaves(l, r, 4096, 0);
    ASSERT_EQ(writer.writeData(&l, &r), 16384);

    // A file size limit stands in for a full disk: writes past it fail with EFBIG.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the limit raises SIGXFSZ, which ends the process by default; the write returns an
    // error only if the signal is ignored.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    limit.rlim_cur = 40000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = 0;
    for (int i = 0; i < 4 && result >= 0; ++i)
        result = writer.writeData(&l, &r);
    // close runs under the limit and can still correct the header at the start of the file. Limit
    // and handler are put back before the next assertion, since both hold for the whole process
    // and would reach later tests.
    writer.close();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, -1);
    // The header counts the blocks that were written whole; the torn tail lies outside the data.
    std::string bytes = readFile(path);
    // If the header counts two blocks, 32,768 bytes, the RIFF size must be 32,804 and the reader
    // must find 8,192 samples.
    const uint32_t data = bytefixtures::readLE32At(bytes, 40);
    EXPECT_EQ(data % 16384, 0u);
    EXPECT_GE(data, 16384u);
    EXPECT_LE(data + 44, bytes.size());
    EXPECT_EQ(bytefixtures::readLE32At(bytes, 4), data + 36);
    WAVAudioStream reader;
    ASSERT_TRUE(reader.open(colon(path).c_str()));
    EXPECT_EQ(reader.getNumSamples(), static_cast<int>(data / 4));
}

// A recorder killed outright (no destructor, no flush of the C library's buffers) leaves a file
// whose header counts the audio up to about a second before the kill.
TEST_F(WAVFiles, AKilledWriterLeavesAHeaderThatCountsAlmostAllItWrote)
{
    auto path = m_dir / "killed.wav";
    // 132300 / 4096 is 32 in whole numbers; one more makes 33 blocks, or 135,168 samples.
    constexpr int kBlocks = 3 * 44100 / 4096 + 1; // just over 3 s
    // The writer runs in a child process so that it can end abruptly while the test goes on to
    // look at its file. The child reports a failed create by exit code 2.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        WAVAudioStream writer;
        if (!writer.create(wavName(path), 44100, 16))
            _exit(2);
        AudioWave l, r;
        fillWaves(l, r, 4096, 0);
        for (int i = 0; i < kBlocks; ++i)
            writer.writeData(&l, &r);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string bytes = readFile(path);
    const uint32_t data = bytefixtures::readLE32At(bytes, 40);
    EXPECT_EQ(bytefixtures::readLE32At(bytes, 4), data + 36);
    EXPECT_LE(data + 44, bytes.size());
    // In bytes, 33 blocks are 540,672 and a second is 176,400, so at least 364,272 must be
    // counted. That is 91,068 samples or 2.06 s, hence the 2.0 expected of soxi.
    EXPECT_GE(data, uint32_t(kBlocks * 4096 * 4 - 44100 * 4)) << "the header lags more than a second";
    const double seconds = std::stod(runCommand({"soxi", "-D", path.string()}).output);
    EXPECT_GE(seconds, 2.0);
}
