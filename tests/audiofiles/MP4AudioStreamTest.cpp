/*
 * Checks MP4AudioStream against ffmpeg as an independent decoder. Each test encodes sine tones
 * into a temporary m4a file, and the decoding tests compare what fetchData delivers, frame by
 * frame, with ffmpeg's float samples of the same file. The fixture starts the stream's static part
 * before a test and stops it afterwards; in between a stream is opened, sought, fetched from and
 * closed. The remaining tests damage or alter the encoded bytes and expect a refusal or, where the
 * index survives a cut, the audio that is still there.
 */
#include "audiofiles/MP4AudioStream.h"

#include "LogEnvironment.h"

#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/audiofiles/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// One way to encode the test tones. The name doubles as the file name in the temporary folder, so
// its extension also picks ffmpeg's container.
struct Source
{
    const char* name;
    int channels;
    int rate;
    std::vector<std::string> codec; // ffmpeg's encoder options
};

// Without noise substitution the decoder's output does not depend on its noise generator, so a
// frame decoded after a seek equals the same frame decoded from the start.
const Source kStereo{"stereo.m4a", 2, 44100, {"-c:a", "aac", "-aac_pns", "0"}};
const Source kMono48{"mono48.m4a", 1, 48000, {"-c:a", "aac", "-aac_pns", "0"}};
// Lossless, so it needs no noise option, but its samples are finer than 16 bits and the comparison
// has to allow for rounding.
const Source kAlac24{"alac24.m4a", 2, 44100, {"-c:a", "alac", "-sample_fmt", "s32p"}};

// 1.3 seconds of two tones (a different one on each side), so a swapped or shifted channel shows.
constexpr double kSeconds = 1.3;

// Needs ffmpeg on the machine: without it SetUp skips and no test body runs.
class MP4AudioStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
        QV::GP::FileTypeManager::init();
        ASSERT_TRUE(MP4AudioStream::staticInit());
    }
    // gtest calls this even after a skipped or failed SetUp, so staticDeInit can come without a
    // successful staticInit before it.
    void TearDown() override { MP4AudioStream::staticDeInit(); }

    // Encodes the source and returns the file's path. A failed encode is only recorded, so the
    // caller goes on and fails later at its own checks.
    std::filesystem::path make(const Source& source)
    {
        const auto path = m_dir / source.name;
        // Two tones are always generated. For stereo amerge puts 440 Hz on the left and 1000 Hz on
        // the right; for mono only the 440 Hz input passes through.
        std::vector<std::string> argv{"ffmpeg",
                                      "-loglevel",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:sample_rate=" + std::to_string(source.rate) +
                                          ":duration=" + std::to_string(kSeconds),
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=1000:sample_rate=" + std::to_string(source.rate) +
                                          ":duration=" + std::to_string(kSeconds),
                                      "-filter_complex",
                                      source.channels == 2 ? "[0][1]amerge=inputs=2" : "[0]anull"};
        // ffmpeg applies options to the file that follows them, so the encoder options must come
        // after the inputs and before the output path, which has to be last.
        argv.insert(argv.end(), source.codec.begin(), source.codec.end());
        argv.push_back(path.string());
        const auto made = runCommand(argv);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return path;
    }

    // What the reference decoder makes of the file: interleaved floats in the source's channels.
    std::vector<float> reference(const std::filesystem::path& file)
    {
        const auto raw = m_dir / (file.filename().string() + ".f32");
        const auto made = runCommand(
            {"ffmpeg", "-loglevel", "error", "-y", "-i", file.string(), "-f", "f32le", raw.string()});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        const std::string bytes = readFile(raw);
        // The raw file holds nothing but little-endian floats, so its length gives the sample
        // count, and copying the bytes assumes a little-endian host. For stereo, 1.3 seconds at
        // 44100 Hz make 57330 sample frames, or 114660 floats.
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    // The sound track's coded bytes as the reference demuxer lists its packets.
    static double codedBytes(const std::filesystem::path& file)
    {
        const auto listed = runCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                        "packet=size", "-of", "csv=p=0", file.string()});
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        std::istringstream lines(listed.output);
        double bytes = 0.0;
        for (std::string line; std::getline(lines, line);)
            bytes += std::atof(line.c_str()); // a packet's line may end in a comma, or be empty
        return bytes;
    }

    // Compares frame `frame` as delivered with the reference; n sample frames hold audio.
    static void expectFrame(const std::vector<float>& ref, int channels, int frame,
                            const std::vector<float>& left, const std::vector<float>& right, int n)
    {
        // 16-bit output: one step of quantisation plus rounding.
        constexpr float kTolerance = 2.5f / 32768.0f;
        // The reference is one interleaved run from the start of the track, so a frame's place
        // follows from its number: stereo frame 17 starts at float 17 * 2048 * 2 = 69632.
        const size_t first = static_cast<size_t>(frame) * MP4AudioStream::kFrameSize;
        for (int i = 0; i < n; ++i)
        {
            const size_t at = (first + static_cast<size_t>(i)) * static_cast<size_t>(channels);
            // An ASSERT here leaves only this helper, not the calling test, which carries on with
            // its next frame.
            ASSERT_LT(at + static_cast<size_t>(channels) - 1, ref.size());
            ASSERT_NEAR(left[static_cast<size_t>(i)], ref[at], kTolerance)
                << "frame " << frame << " sample " << i;
            // With two channels this is the float after the left one; with one channel the offset
            // is 0, so a mono file must arrive equally on both sides.
            ASSERT_NEAR(right[static_cast<size_t>(i)], ref[at + static_cast<size_t>(channels) - 1],
                        kTolerance)
                << "frame " << frame << " sample " << i;
        }
    }

    TempDir m_dir;
};

TEST_F(MP4AudioStreamTest, DecodesEveryFrameLikeTheReferenceDecoder)
{
    for (const Source& source : {kStereo, kMono48, kAlac24})
    {
        SCOPED_TRACE(source.name);
        const auto file = make(source);
        const std::vector<float> ref = reference(file);
        MP4AudioStream stream;
        ASSERT_TRUE(stream.open(streamfixtures::colon(file).c_str()));

        const int total = static_cast<int>(std::lround(kSeconds * source.rate));
        // Rounds up, so a partly filled last frame counts. 57330 samples give 28 frames, the last
        // holding 2034; 62400 samples at 48000 Hz give 31, the last holding 960.
        const int maxFrames = (total + 2047) / 2048;
        EXPECT_EQ(stream.getSampleRate(), source.rate);
        EXPECT_EQ(stream.getFrameSize(), 2048);
        EXPECT_EQ(stream.getMaxFrames(), maxFrames);
        EXPECT_EQ(stream.getNumSamples(), total);
        EXPECT_FLOAT_EQ(stream.getMSPerFrame(), 2048.0f * 1000.0f / static_cast<float>(source.rate));
        EXPECT_STREQ(stream.getTitel(), "Unknown");
        // The coded samples' average rate over the track's length.
        EXPECT_NEAR(stream.getBitRate(), codedBytes(file) * 8.0 * source.rate / total, 1.0);
        EXPECT_FALSE(stream.isDRMProtected());

        // The value 9 lies far outside the audio's range, so a sample that fetchData leaves
        // unwritten cannot pass for sound or for silence.
        std::vector<float> left(2048, 9.0f), right(2048, 9.0f);
        stream.seekToFrame(0);
        int delivered = 0;
        for (int frame = 0; frame < maxFrames; ++frame)
        {
            const int n = stream.fetchData(left.data(), right.data());
            // Each frame is full except the last, which reports just the samples that remain, such
            // as 57330 - 27 * 2048 = 2034 in the 44100 Hz files.
            ASSERT_EQ(n, std::min(2048, total - frame * 2048)) << frame;
            expectFrame(ref, source.channels, frame, left, right, n);
            // Behind the audio of a short frame the buffer must be zeroed, not left with samples
            // of the frame before.
            for (int i = n; i < 2048; ++i)
                ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f);
            delivered += n;
        }
        EXPECT_EQ(delivered, total);
        // The tail is real audio, not silence.
        EXPECT_GT(*std::max_element(left.begin(), left.begin() + 100), 0.1f);
        EXPECT_EQ(stream.getCurrentFrame(), maxFrames);
        // At the end a further fetch returns 0.
        EXPECT_EQ(stream.fetchData(left.data(), right.data()), 0);
        stream.close();
    }
}

// Each AAC block overlaps the one before it, so decoding that begins right at the target would
// spoil its first samples. Comparing with a decode from the start shows whether a seek prepares
// the decoder properly, backwards as well as forwards.
TEST_F(MP4AudioStreamTest, SeeksToExactFramesInAnyOrder)
{
    const auto file = make(kStereo);
    const std::vector<float> ref = reference(file);
    MP4AudioStream stream;
    ASSERT_TRUE(stream.open(streamfixtures::colon(file).c_str()));
    std::vector<float> left(2048), right(2048);
    // Mixes long jumps, steps back and neighbours; 27 is the last of the 28 frames and comes up
    // short, which is why the count is only required to be above 0.
    for (int frame : {17, 3, 0, 27, 1, 16, 4, 2})
    {
        stream.seekToFrame(frame);
        EXPECT_EQ(stream.getCurrentFrame(), frame);
        const int n = stream.fetchData(left.data(), right.data());
        ASSERT_GT(n, 0) << frame;
        expectFrame(ref, 2, frame, left, right, n);
        EXPECT_EQ(stream.getCurrentFrame(), frame + 1);
    }
    stream.close();
}

// A seek as the first thing after opening, to each frame of a table and then to all of them in
// random order, on both AAC layouts.
TEST_F(MP4AudioStreamTest, SeeksRightAfterOpeningAndInRandomOrder)
{
    for (const Source& source : {kStereo, kMono48})
    {
        SCOPED_TRACE(source.name);
        const auto file = make(source);
        const std::vector<float> ref = reference(file);
        std::vector<float> left(2048), right(2048);
        // A stream of its own reads the frame count, so that the streams tested below have done
        // nothing but open before their first seek.
        int maxFrames = 0;
        {
            MP4AudioStream probe;
            ASSERT_TRUE(probe.open(streamfixtures::colon(file).c_str()));
            maxFrames = probe.getMaxFrames();
            probe.close();
        }
        // Covers the start, the middle and the end, where seeking has edge cases. With 28 frames
        // the last three entries are 14, 26 and 27.
        std::vector<int> frames{0, 1, 2, 3, 4, 5, maxFrames / 2, maxFrames - 2, maxFrames - 1};
        for (int frame : frames)
        {
            // A new stream for each frame keeps decoder state left by an earlier seek from hiding
            // a fault.
            MP4AudioStream stream;
            ASSERT_TRUE(stream.open(streamfixtures::colon(file).c_str()));
            stream.seekToFrame(frame);
            const int n = stream.fetchData(left.data(), right.data());
            ASSERT_GT(n, 0) << frame;
            expectFrame(ref, source.channels, frame, left, right, n);
            stream.close();
        }
        // The fixed seed keeps the order the same from run to run, so a failure can be repeated.
        std::mt19937 random(24);
        std::shuffle(frames.begin(), frames.end(), random);
        MP4AudioStream stream;
        ASSERT_TRUE(stream.open(streamfixtures::colon(file).c_str()));
        // The second round starts with a jump from the last frame of the order back to its first,
        // on a decoder that has already been everywhere.
        for (int round = 0; round < 2; ++round)
            for (int frame : frames)
            {
                stream.seekToFrame(frame);
                const int n = stream.fetchData(left.data(), right.data());
                ASSERT_GT(n, 0) << frame;
                expectFrame(ref, source.channels, frame, left, right, n);
            }
        stream.close();
    }
}

TEST_F(MP4AudioStreamTest, FetchWithoutBuffersStillMovesOn)
{
    const auto file = make(kStereo);
    const std::vector<float> ref = reference(file);
    MP4AudioStream stream;
    ASSERT_TRUE(stream.open(streamfixtures::colon(file).c_str()));
    // Directly after opening the position is -1, yet the first fetch takes frame 0 and leaves the
    // position at 1.
    EXPECT_EQ(stream.getCurrentFrame(), -1);
    std::vector<float> left(2048), right(2048);
    // One missing buffer is enough to drop the samples, but the frame still counts as consumed.
    // The next fetch must therefore deliver frame 1, not frame 0 again.
    EXPECT_EQ(stream.fetchData(nullptr, right.data()), 2048);
    EXPECT_EQ(stream.getCurrentFrame(), 1);
    EXPECT_EQ(stream.fetchData(left.data(), right.data()), 2048);
    expectFrame(ref, 2, 1, left, right, 2048);
    stream.close();
}

TEST_F(MP4AudioStreamTest, UnusableFilesAreRefusedWithALogLine)
{
    const auto good = make(kStereo);
    const std::string bytes = readFile(good);
    std::string random(20000, '\0');
    std::mt19937 generator(7);
    for (char& c : random)
        c = static_cast<char>(generator());
    writeFile(m_dir / "random.m4a", random);
    // ffmpeg writes the index behind the media data unless told otherwise, so half the file has
    // lost it and cannot be opened.
    writeFile(m_dir / "truncated.m4a", bytes.substr(0, bytes.size() / 2));
    writeFile(m_dir / "empty.m4a", "");
    // A plain-text list of other files must not be followed.
    writeFile(m_dir / "list.m4a", "ffconcat version 1.0\nfile '" + good.string() + "'\n");

    for (const char* name : {"random.m4a", "truncated.m4a", "empty.m4a", "list.m4a", "missing.m4a"})
    {
        SCOPED_TRACE(name);
        LogLines log;
        MP4AudioStream stream;
        EXPECT_FALSE(stream.open(streamfixtures::colon(m_dir / name).c_str()));
        EXPECT_FALSE(stream.isDRMProtected());
        ASSERT_FALSE(log.m_lines.empty());
        // The last line logged must name the file, so that a user can tell which one was refused.
        EXPECT_NE(log.m_lines.back().find(name), std::string::npos) << log.m_lines.back();
        std::vector<float> left(2048), right(2048);
        // After a failed open, fetching must give 0 samples and closing must still be possible.
        EXPECT_EQ(stream.fetchData(left.data(), right.data()), 0);
        stream.close();
    }
}

TEST_F(MP4AudioStreamTest, FileCutAfterItsIndexPlaysWhatIsThere)
{
    Source indexFirst = kStereo;
    // Moves the index in front of the media data, so the cut below takes audio only and the file
    // still announces its full length.
    indexFirst.codec.insert(indexFirst.codec.end(), {"-movflags", "+faststart"});
    const std::string bytes = readFile(make(indexFirst));
    writeFile(m_dir / "cut.m4a", bytes.substr(0, bytes.size() * 6 / 10));

    MP4AudioStream stream;
    ASSERT_TRUE(stream.open(streamfixtures::colon(m_dir / "cut.m4a").c_str()));
    std::vector<float> left(2048), right(2048);
    stream.seekToFrame(0);
    int frame = 0;
    // Counts full frames and stops at the first fetch that brings fewer than 2048 samples.
    while (frame < stream.getMaxFrames() && stream.fetchData(left.data(), right.data()) == 2048)
        ++frame;
    EXPECT_GT(frame, 0);
    EXPECT_LT(frame, stream.getMaxFrames());
    // Asking again past the cut gives nothing, and nothing breaks.
    stream.seekToFrame(stream.getMaxFrames() - 1);
    EXPECT_EQ(stream.fetchData(left.data(), right.data()), 0);
    stream.close();
}

TEST_F(MP4AudioStreamTest, ProtectedFileIsRefusedAndReported)
{
    std::string bytes = readFile(make(kStereo));
    const auto at = bytes.find("mp4a");
    // Without a match, replace would throw on the invalid position instead of failing the test
    // cleanly.
    ASSERT_NE(at, std::string::npos);
    // Turns the sample entry's type into the one used for protected audio. Both codes have four
    // bytes, so the sizes and offsets in the file stay valid.
    bytes.replace(at, 4, "drms");
    writeFile(m_dir / "protected.m4a", bytes);

    LogLines log;
    MP4AudioStream stream;
    EXPECT_FALSE(stream.open(streamfixtures::colon(m_dir / "protected.m4a").c_str()));
    EXPECT_TRUE(stream.isDRMProtected());
    EXPECT_FALSE(log.m_lines.empty());
    stream.close();
    // The flag outlives the failed open so that the caller can ask for the reason; close clears
    // it.
    EXPECT_FALSE(stream.isDRMProtected());
}

TEST_F(MP4AudioStreamTest, NothingOpensBeforeStartUp)
{
    const auto file = make(kStereo);
    // Undoes the fixture's start-up. It has to be started again below, both for the second open
    // and to pair with the staticDeInit in TearDown.
    MP4AudioStream::staticDeInit();
    MP4AudioStream stream;
    EXPECT_FALSE(stream.open(streamfixtures::colon(file).c_str()));
    ASSERT_TRUE(MP4AudioStream::staticInit());
    // The same object that was refused before must open now, so a failed open leaves it usable.
    EXPECT_TRUE(stream.open(streamfixtures::colon(file).c_str()));
    stream.close();
}

} // namespace
