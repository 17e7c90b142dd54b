// Every deck reader on files whose audio lies past 2 GiB and past 4 GiB. The files are sparse: what
// comes before the audio is a hole that costs no disk (a skipped chunk, padding, tags, a gap
// between links). A seek there must land on the frames it names: each file is read against the
// same audio in a small file of its own, or against the samples written at the far offset.
#include "LogEnvironment.h"
#include "audiofiles/AIFFAudioStream.h"
#include "audiofiles/FLACAudioStream.h"
#include "audiofiles/MP4AudioStream.h"
#include "audiofiles/WAVAudioStream.h"
#include "audiofiles/WrapperAudioStream.h"

#include "gp/src/FileTypeManager.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"
#include "tests/audiofiles/ByteFixtures.h"
#include "tests/audiofiles/SparseFile.h"
#include "tests/audiofiles/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using streamfixtures::colon;
using testsupport::runCommand;
using testsupport::TempDir;

namespace
{

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;
// Where the audio starts in the two files each reader is given.
constexpr uint64_t kPastTwo = 2 * kGiB + 256 * kMiB;
constexpr uint64_t kPastFour = 4 * kGiB + 256 * kMiB;
constexpr int kFrame = 1024;

struct Block
{
    std::vector<float> left, right;
    int count = 0;
};

Block fetchAt(AudioStream& stream, int frame)
{
    Block b;
    b.left.assign(static_cast<size_t>(stream.getFrameSize()), 0.0f);
    b.right.assign(b.left.size(), 0.0f);
    stream.seekToFrame(frame);
    b.count = stream.fetchData(b.left.data(), b.right.data());
    return b;
}

float energy(const Block& b)
{
    float sum = 0;
    for (int i = 0; i < b.count; ++i)
        sum += std::fabs(b.left[i]) + std::fabs(b.right[i]);
    return sum;
}

// The far file's frames from `farFirst` on are the near file's from 0 on: seeks to frames in any
// order (backwards too) deliver the same samples from both. A frame that lands elsewhere differs by
// the whole signal; decoders may differ in the last bits after a seek.
template <class Stream>
void expectSameFrames(const std::filesystem::path& nearFile, const std::filesystem::path& farFile,
                      int farFirst)
{
    Stream near, far;
    // Closed however the checks end: a deck stream is closed before it is deleted.
    struct Closing
    {
        AudioStream& stream;
        ~Closing() { stream.close(); }
    } closeNear{near}, closeFar{far};
    ASSERT_TRUE(near.open(colon(nearFile).c_str()));
    ASSERT_TRUE(far.open(colon(farFile).c_str()));
    const int frames = near.getMaxFrames();
    ASSERT_GE(frames, 4);
    ASSERT_EQ(far.getMaxFrames(), farFirst + frames);
    float heard = 0;
    for (int frame : {frames - 2, 1, frames / 2, 0, 2})
    {
        SCOPED_TRACE(frame);
        const Block want = fetchAt(near, frame);
        const Block got = fetchAt(far, farFirst + frame);
        ASSERT_EQ(got.count, want.count);
        float worst = 0;
        for (int i = 0; i < want.count; ++i)
            worst = std::max(
                {worst, std::fabs(got.left[i] - want.left[i]), std::fabs(got.right[i] - want.right[i])});
        EXPECT_LT(worst, 1e-3f);
        heard += energy(want);
    }
    EXPECT_GT(heard, 100.0f);
}

struct LargeFiles : ::testing::Test
{
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        s_dir = new TempDir;
        // Two tones that sweep apart, a different one on each side: no two frames alike.
        ASSERT_EQ(runCommand({"sox", "-r", "44100", "-n", "-r", "44100", "-c", "2", "-b", "16",
                              (*s_dir / "s.wav").string(), "synth", "40960s", "sine", "300-3000", "sine",
                              "440-220", "vol", "0.5"})
                      .exitCode,
                  0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::filesystem::path file(const std::string& name) { return *s_dir / name; }
    static std::string made(const std::vector<std::string>& argv, const std::string& name)
    {
        const auto r = runCommand(argv);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return testsupport::readFile(file(name));
    }
    // The 16-bit stereo samples of the source, as the file holds them.
    static std::string samples()
    {
        const std::string wav = testsupport::readFile(file("s.wav"));
        const size_t data = wav.find("data");
        return wav.substr(data + 8, 40960 * 4);
    }
    static TempDir* s_dir;
};
TempDir* LargeFiles::s_dir = nullptr;

// A data chunk behind a skipped chunk, its samples at its far end behind silence: the frames lie
// past 2 GiB and past 4 GiB in the file, and past 2 GiB inside the chunk.
TEST_F(LargeFiles, WAVFramesPastTwoAndFourGiB)
{
    const std::string pcm = samples();
    for (const auto& [junk, silence] : {std::pair<uint64_t, uint64_t>{0, kPastTwo}, {kGiB, kPastFour - kGiB}})
    {
        SCOPED_TRACE(junk + silence);
        const auto path = file("far.wav");
        {
            SparseFile out(path);
            std::string head = "RIFF" + bytefixtures::le32(0xFFFFFFFF) + "WAVEfmt " + bytefixtures::le32(16);
            bytefixtures::appendLE16(head, 1);
            bytefixtures::appendLE16(head, 2);
            bytefixtures::appendLE32(head, 44100);
            bytefixtures::appendLE32(head, 44100 * 4);
            bytefixtures::appendLE16(head, 4);
            bytefixtures::appendLE16(head, 16);
            uint64_t at = 0;
            if (junk > 0)
            {
                head += "JUNK" + bytefixtures::le32(static_cast<uint32_t>(junk - 8));
                out.put(at, head);
                at += head.size() + junk - 8;
                head.clear();
            }
            head += "data" + bytefixtures::le32(static_cast<uint32_t>(silence + pcm.size()));
            out.put(at, head);
            at += head.size();
            out.put(at + silence, pcm);
            out.size(at + silence + pcm.size());
        }
        expectSameFrames<WAVAudioStream>(file("s.wav"), path, static_cast<int>(silence / 4 / kFrame));
    }
}

// The form's size is 32 bits: an AIFF file ends before 4 GiB, so its frames reach past 2 GiB and
// up to just below 4 GiB, behind a skipped chunk and silence in the sound data.
TEST_F(LargeFiles, AIFFFramesPastTwoGiBAndUpToTheFormsEnd)
{
    std::string pcm = samples();
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        std::swap(pcm[i], pcm[i + 1]);
    const auto made = runCommand({"sox", file("s.wav").string(), file("s.aiff").string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const uint64_t end = 4 * kGiB - 64 * kMiB;
    for (const auto& [skipped, silence] :
         {std::pair<uint64_t, uint64_t>{0, kPastTwo}, {kGiB, (end - kGiB - pcm.size()) / 4096 * 4096}})
    {
        SCOPED_TRACE(skipped + silence);
        const auto path = file("far.aiff");
        std::string comm;
        bytefixtures::appendBE16(comm, 2);
        bytefixtures::appendBE32(comm, static_cast<uint32_t>((silence + pcm.size()) / 4));
        bytefixtures::appendBE16(comm, 16);
        comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
        std::string head = "COMM" + bytefixtures::be32(18) + comm;
        const uint64_t ssnd = 12 + head.size() + (skipped > 0 ? skipped : 0);
        const uint64_t total = ssnd + 16 + silence + pcm.size();
        {
            SparseFile out(path);
            out.put(0, "FORM" + bytefixtures::be32(static_cast<uint32_t>(total - 8)) + "AIFF" + head);
            if (skipped > 0)
                out.put(12 + head.size(), "APPL" + bytefixtures::be32(static_cast<uint32_t>(skipped - 8)));
            out.put(ssnd, "SSND" + bytefixtures::be32(static_cast<uint32_t>(8 + silence + pcm.size())) +
                              bytefixtures::be32(0) + bytefixtures::be32(0));
            out.put(ssnd + 16 + silence, pcm);
            out.size(total);
        }

        expectSameFrames<AIFFAudioStream>(file("s.aiff"), path, static_cast<int>(silence / 4 / kFrame));
    }
}

// The frames behind metadata padding blocks of 16 MiB each.
TEST_F(LargeFiles, FLACFramesPastTwoAndFourGiB)
{
    const std::string flac =
        made({"flac", "-s", "-f", file("s.wav").string(), "-o", file("s.flac").string()}, "s.flac");
    ASSERT_EQ(flac.substr(0, 4), "fLaC");
    // Stream information and seek table are kept; the other blocks give way to the padding.
    std::string kept;
    size_t at = 4;
    for (bool last = false; !last;)
    {
        last = (flac[at] & 0x80) != 0;
        const int type = flac[at] & 0x7F;
        const size_t length = bytefixtures::readBE32At(flac, at) & 0xFFFFFF;
        if (type == 0 || type == 3)
            kept += static_cast<char>(type) + flac.substr(at + 1, 3 + length);
        at += 4 + length;
    }
    const std::string frames = flac.substr(at);
    for (uint64_t padded : {kPastTwo, kPastFour})
    {
        SCOPED_TRACE(padded);
        const auto path = file("far.flac");
        {
            SparseFile out(path);
            out.put(0, "fLaC" + kept);
            const uint64_t first = 4 + kept.size();
            constexpr uint64_t kBlock = 16 * kMiB;
            const uint64_t blocks = (padded - first) / kBlock;
            for (uint64_t i = 0; i < blocks; ++i)
            {
                const uint32_t length = static_cast<uint32_t>(kBlock - 4);
                std::string header = bytefixtures::be32(length);
                header[0] = static_cast<char>(i + 1 == blocks ? 0x81 : 0x01);
                out.put(first + i * kBlock, header);
            }
            out.put(first + blocks * kBlock, frames);
            out.size(first + blocks * kBlock + frames.size());
        }
        expectSameFrames<FLACAudioStream>(file("s.flac"), path, 0);
    }
}

// The frames behind ID3v2 tags of 128 MiB each, as a file tagged over and over may carry them.
TEST_F(LargeFiles, MP3FramesPastTwoAndFourGiB)
{
    const std::string mp3 =
        made({"lame", "--quiet", "-b", "192", file("s.wav").string(), file("s.mp3").string()}, "s.mp3");
    for (uint64_t padded : {kPastTwo, kPastFour})
    {
        SCOPED_TRACE(padded);
        const auto path = file("far.mp3");
        {
            SparseFile out(path);
            constexpr uint64_t kTag = 128 * kMiB;
            for (uint64_t i = 0; i < padded / kTag; ++i)
            {
                const uint32_t size = static_cast<uint32_t>(kTag - 10);
                std::string header = "ID3";
                header += {4,
                           0,
                           0,
                           static_cast<char>(size >> 21 & 0x7F),
                           static_cast<char>(size >> 14 & 0x7F),
                           static_cast<char>(size >> 7 & 0x7F),
                           static_cast<char>(size & 0x7F)};
                out.put(i * kTag, header);
            }
            out.put(padded, mp3);
            out.size(padded + mp3.size());
        }
        expectSameFrames<WrapperAudioStream<QV::MEDIA::MP3DecoderStream, kFrame>>(file("s.mp3"), path, 0);
    }
}

// A chain whose second link starts past 2 GiB and past 4 GiB, behind a gap the reader skips.
TEST_F(LargeFiles, OggLinkPastTwoAndFourGiB)
{
    ASSERT_EQ(runCommand({"sox", "-r", "44100", "-n", "-r", "44100", "-c", "2", "-b", "16",
                          file("first.wav").string(), "synth", "10240s", "sine", "1000"})
                  .exitCode,
              0);
    const std::string first =
        made({"oggenc", "-Q", "-s", "1", file("first.wav").string(), "-o", file("first.ogg").string()},
             "first.ogg");
    const std::string second =
        made({"oggenc", "-Q", "-s", "2", file("s.wav").string(), "-o", file("s.ogg").string()}, "s.ogg");
    for (uint64_t gapEnd : {kPastTwo, kPastFour})
    {
        SCOPED_TRACE(gapEnd);
        const auto path = file("far.ogg");
        {
            SparseFile out(path);
            out.put(0, first);
            out.put(gapEnd, second);
            out.size(gapEnd + second.size());
        }
        expectSameFrames<WrapperAudioStream<QV::MEDIA::OggVorbisDecoderStream, kFrame>>(file("s.ogg"), path,
                                                                                        10);
    }
}

// An MP4 box: its type, and its body or its children.
struct Box
{
    std::string type;
    std::string body;
    std::vector<Box> children;
};

std::vector<Box> parseBoxes(const std::string& bytes)
{
    static const std::vector<std::string> kContainers{"moov", "trak", "mdia", "minf", "stbl"};
    std::vector<Box> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();)
    {
        const size_t size = bytefixtures::readBE32At(bytes, at);
        Box box{bytes.substr(at + 4, 4), bytes.substr(at + 8, size - 8), {}};
        if (std::find(kContainers.begin(), kContainers.end(), box.type) != kContainers.end())
        {
            box.children = parseBoxes(box.body);
            box.body.clear();
        }
        boxes.push_back(std::move(box));
        at += size;
    }
    return boxes;
}

// The boxes written out, the 32-bit chunk offsets made 64-bit and moved by `shift`.
std::string writeBoxes(const std::vector<Box>& boxes, uint64_t shift)
{
    std::string out;
    for (const Box& box : boxes)
    {
        std::string type = box.type;
        std::string body = box.body;
        if (!box.children.empty())
            body = writeBoxes(box.children, shift);
        else if (type == "stco")
        {
            const uint32_t count = bytefixtures::readBE32At(box.body, 4);
            body = box.body.substr(0, 8);
            for (uint32_t i = 0; i < count; ++i)
                body += bytefixtures::be64(bytefixtures::readBE32At(box.body, 8 + 4 * i) + shift);
            type = "co64";
        }
        out += bytefixtures::be32(static_cast<uint32_t>(8 + body.size())) + type + body;
    }
    return out;
}

// The movie's index first, then a free box as large as the gap, then the sample data: its chunks
// lie past 2 GiB and past 4 GiB.
TEST_F(LargeFiles, MP4SamplesPastTwoAndFourGiB)
{
    if (!testsupport::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(MP4AudioStream::staticInit());
    const std::string m4a = made({"ffmpeg", "-loglevel", "error", "-y", "-i", file("s.wav").string(), "-c:a",
                                  "aac", "-movflags", "+faststart", file("s.m4a").string()},
                                 "s.m4a");
    const size_t moovAt = m4a.find("moov") - 4;
    const size_t moovEnd = moovAt + bytefixtures::readBE32At(m4a, moovAt);
    const std::vector<Box> moov = parseBoxes(m4a.substr(moovAt, moovEnd - moovAt));
    const std::string rest = m4a.substr(moovEnd);
    ASSERT_NE(rest.find("mdat"), std::string::npos);
    for (uint64_t dataAt : {kPastTwo, kPastFour})
    {
        SCOPED_TRACE(dataAt);
        const auto path = file("far.m4a");
        {
            const size_t moovSize = writeBoxes(moov, 0).size();
            const uint64_t freeAt = moovAt + moovSize;
            const uint64_t shift = dataAt - moovEnd;
            SparseFile out(path);
            out.put(0, m4a.substr(0, moovAt) + writeBoxes(moov, shift));
            out.put(freeAt, bytefixtures::be32(1) + "free" + bytefixtures::be64(dataAt - freeAt));
            out.put(dataAt, rest);
            out.size(dataAt + rest.size());
        }
        expectSameFrames<MP4AudioStream>(file("s.m4a"), path, 0);
    }
    MP4AudioStream::staticDeInit();
}

} // namespace
