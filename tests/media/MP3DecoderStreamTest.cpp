/*
 * Checks the MP3 decoder three ways: header words against known frame lengths, decoded samples
 * against ffmpeg, and seeks, resets and tagged files against a linear decode by the decoder
 * itself. Short tones are encoded once for the suite, and the tests that use them open their own
 * copies of the bytes, analysed on opening. Analysis has to succeed before a seek can be relied
 * on. decodeAll runs the stream to its end, so a second pass needs a seek.
 */
#include "media/MP3DecoderStream.h"

#include "MediaFixtures.h"

#include <random>

using namespace mediatest;
using QV::MEDIA::MP3DecoderStream;
using QV::MEDIA::MPEGFrameInfo;

namespace
{

struct MP3Files : EncodedFiles<MP3Files>
{
    // The three stereo files share one source, so their lengths can be compared. With -t lame
    // writes no Info frame, -V 2 gives a variable bit rate, and the 22,050 Hz source makes MPEG 2
    // frames of 576 samples.
    static void makeFiles(const testsupport::TempDir& d)
    {
        std::string stereo = makeSource(d, "s.wav", 3.0, 44100, 2);
        std::string mono = makeSource(d, "m.wav", 1.0, 22050, 1);
        run({"lame", "--quiet", "-b", "128", stereo, (d / "cbr.mp3").string()});
        run({"lame", "--quiet", "-t", "-b", "128", stereo, (d / "notag.mp3").string()});
        run({"lame", "--quiet", "-V", "2", stereo, (d / "vbr.mp3").string()});
        run({"lame", "--quiet", "-b", "32", mono, (d / "mono.mp3").string()});
    }
};

using OpenedMP3 = mediatest::OpenedDecoder<MP3DecoderStream>;

std::string id3v1Tag()
{
    std::string tag(128, '\xFF'); // byte values that look like frame sync
    tag.replace(0, 3, "TAG");
    return tag;
}

} // namespace

TEST(MP3Header, LayerThreeRulesAndFrameLengths)
{
    // An MPEG 1 frame takes 144 * bit rate / sample rate bytes, rounded down, plus one with
    // padding: 144 * 128000 / 44100 = 417.96 gives 417, or 418 padded. MPEG 2 and 2.5 frames hold
    // half the samples, hence the factor 72.
    struct Case
    {
        uint32_t header;
        bool accepted;
        uint32_t frameLength, sampleRate, channels;
    } cases[] = {
        {0xFFFB9000, true, 417, 44100, 2}, // MPEG 1, 128 kbit/s, 44.1 kHz
        {0xFFFB9200, true, 418, 44100, 2}, // the same with padding
        {0xFFFB90C0, true, 417, 44100, 1}, // channel mode 3
        {0xFFE39800, true, 720, 8000, 2},  // MPEG 2.5, 80 kbit/s, 8 kHz: 72 * 80000 / 8000
        {0xFFFB0000, false, 0, 0, 0},      // free format
        {0xFFFBF000, false, 0, 0, 0},      // bit-rate index 15
        {0xFFFD9000, false, 0, 0, 0},      // Layer II
        {0xFFFF9000, false, 0, 0, 0},      // Layer I
        {0xFFEB9000, false, 0, 0, 0},      // reserved version
        {0xFFFB9C00, false, 0, 0, 0},      // reserved sample rate
    };
    for (const Case& c : cases)
    {
        MPEGFrameInfo info;
        info.header = c.header;
        ASSERT_EQ(MP3DecoderStream::decodeHeader(info), c.accepted) << std::hex << c.header;
        if (!c.accepted)
            continue;
        EXPECT_EQ(info.frameLength, c.frameLength) << std::hex << c.header;
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        EXPECT_EQ(info.channels, c.channels);
    }
}

TEST_F(MP3Files, AnalyseReportsRateLengthAndConstantBitRate)
{
    OpenedMP3 cbr(bytesOf("cbr.mp3"));
    ASSERT_TRUE(cbr.m_analysed);
    const auto& info = cbr.m_stream.getInfo();
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bitRate, 128000u);
    EXPECT_FALSE(info.variableBitRate);
    EXPECT_TRUE(info.seekable);
    EXPECT_EQ(info.samplesPerBlock, 1152u);
    EXPECT_EQ(info.numSamples, info.numBlocks * 1152u);
    // Three seconds plus the encoder's delay and padding: never the VBR header frame.
    EXPECT_GE(info.numSamples, 3u * 44100u);
    // The count is a multiple of 1,152, so between 132,300 and 135,756 only 115, 116 or 117 frames
    // fit.
    EXPECT_LT(info.numSamples, 3u * 44100u + 3 * 1152u);

    OpenedMP3 notag(bytesOf("notag.mp3"));
    ASSERT_TRUE(notag.m_analysed);
    // Counting the Info frame of cbr.mp3 would make that file 1,152 samples longer than this one.
    EXPECT_EQ(notag.m_stream.getInfo().numSamples, info.numSamples);

    OpenedMP3 vbr(bytesOf("vbr.mp3"));
    ASSERT_TRUE(vbr.m_analysed);
    EXPECT_TRUE(vbr.m_stream.getInfo().variableBitRate);
    EXPECT_EQ(vbr.m_stream.getInfo().numSamples, info.numSamples);
}

TEST_F(MP3Files, DecodesLikeFfmpeg)
{
    OpenedMP3 mp3(bytesOf("cbr.mp3"));
    ASSERT_TRUE(mp3.m_analysed);
    ASSERT_TRUE(mp3.m_stream.seekToSample(0));
    Decoded ours = decodeAll(mp3.m_stream);
    EXPECT_EQ(ours.left.size(), mp3.m_stream.getInfo().numSamples);

    std::vector<float> ref = ffmpegDecode(*s_dir, (*s_dir / "cbr.mp3").string(), 2);
    // ffmpeg drops the encoder and decoder delay that this decoder keeps in place.
    size_t offset = bestOffset(ours.left, ref, 2, 3000);
    // The frames of ours are counted from the offset, ref holds two floats per frame, and 64
    // frames are left off the end as a margin.
    size_t count = std::min(ours.left.size() - offset, ref.size() / 2) - 64;
    EXPECT_LT(maxDifference(ours.left, offset, ref, 0, count, 2, 0), 2e-3f);
    // The offset found on the left must fit the right as well; as the two channels differ, swapped
    // channels would fail here.
    EXPECT_LT(maxDifference(ours.right, offset, ref, 0, count, 2, 1), 2e-3f);
}

TEST_F(MP3Files, VBRHeaderFrameAndID3TagsAreNotAudio)
{
    OpenedMP3 plain(bytesOf("notag.mp3"));
    ASSERT_TRUE(plain.m_analysed);
    Decoded reference = decodeAll(plain.m_stream);

    // A leading ID3v2 tag of 4,096 bytes and a trailing ID3v1 tag full of sync-like bytes.
    std::string id3v2 = std::string("ID3\x03\x00\x00\x00\x00\x20\x00", 10) + std::string(4096, '\xFF');
    // The tag size stores seven bits per byte: 0x20 in the third of four bytes is 32 * 128 =
    // 4,096, not counting the 10 header bytes. Read as a plain integer it would be 8,192 and real
    // audio would be skipped.
    OpenedMP3 tagged(id3v2 + bytesOf("notag.mp3") + id3v1Tag());
    ASSERT_TRUE(tagged.m_analysed);
    EXPECT_EQ(tagged.m_stream.getInfo().numSamples, plain.m_stream.getInfo().numSamples);
    ASSERT_TRUE(tagged.m_stream.seekToSample(0));
    Decoded got = decodeAll(tagged.m_stream);
    ASSERT_EQ(got.left.size(), reference.left.size());
    EXPECT_EQ(maxDifference(got.left, 0, reference.left, 0, got.left.size()), 0.0f);

    // The Info frame's audio-free frame never reaches the output: with and without it the decoded
    // samples are the same.
    OpenedMP3 info(bytesOf("cbr.mp3"));
    ASSERT_TRUE(info.m_analysed);
    ASSERT_TRUE(info.m_stream.seekToSample(0));
    Decoded withInfo = decodeAll(info.m_stream);
    ASSERT_EQ(withInfo.left.size(), reference.left.size());
    EXPECT_LT(maxDifference(withInfo.left, 0, reference.left, 0, 4096), 1e-6f);
}

TEST_F(MP3Files, SeeksToExactSamples)
{
    OpenedMP3 linear(bytesOf("cbr.mp3"));
    ASSERT_TRUE(linear.m_analysed);
    Decoded all = decodeAll(linear.m_stream);

    OpenedMP3 mp3(bytesOf("cbr.mp3"));
    ASSERT_TRUE(mp3.m_analysed);
    // Includes both sides of the first frame boundary (1,151 and 1,152), a later frame start (4 *
    // 1,152 = 4,608) and jumps backwards. 100,000 lies 928 samples into its frame, so 512 samples
    // from there run into the next one.
    for (uint32_t target : {5000u, 0u, 1151u, 1152u, 4608u, 100000u, 60001u})
    {
        ASSERT_TRUE(mp3.m_stream.seekToSample(target)) << target;
        std::vector<float> l(512), r(512);
        float* table[2] = {l.data(), r.data()};
        QV::AB::AudioBlock block;
        block.attach(table, 2, 512);
        ASSERT_EQ(mp3.m_stream.getSamples(block), 512u) << target;
        // MP3 frames draw on bits and overlap from the frames before them, so a seek matches the
        // linear decode only if earlier frames are taken into account.
        EXPECT_LT(maxDifference(l, 0, all.left, target, 512), 1e-5f) << target;
        EXPECT_LT(maxDifference(r, 0, all.right, target, 512), 1e-5f) << target;
    }
}

TEST_F(MP3Files, SeekPastTheEndFailsAndDecodingGoesOn)
{
    OpenedMP3 linear(bytesOf("cbr.mp3"));
    ASSERT_TRUE(linear.m_analysed);
    Decoded all = decodeAll(linear.m_stream);

    OpenedMP3 mp3(bytesOf("cbr.mp3"));
    ASSERT_TRUE(mp3.m_analysed);
    ASSERT_TRUE(mp3.m_stream.seekToSample(20000));
    // A refused seek must leave the position alone: the next read still starts at sample 20,000.
    EXPECT_FALSE(mp3.m_stream.seekToSample(mp3.m_stream.getInfo().numSamples + 5000));
    std::vector<float> l(256), r(256);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 256);
    ASSERT_EQ(mp3.m_stream.getSamples(block), 256u);
    EXPECT_LT(maxDifference(l, 0, all.left, 20000, 256), 1e-5f);
}

TEST_F(MP3Files, MonoWritesOnlyTheFirstChannel)
{
    OpenedMP3 mono(bytesOf("mono.mp3"));
    ASSERT_TRUE(mono.m_analysed);
    EXPECT_EQ(mono.m_stream.getInfo().channels, 1u);
    EXPECT_EQ(mono.m_stream.getInfo().sampleRate, 22050u);
    EXPECT_EQ(mono.m_stream.getInfo().samplesPerBlock, 576u);
    // The right buffer starts at 7.0, a value outside the range of the tone, so a write to its
    // ends would show. The 2,048 samples span several frames of 576.
    std::vector<float> l(2048, 0.0f), r(2048, 7.0f);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 2048);
    ASSERT_TRUE(mono.m_stream.seekToSample(4000));
    ASSERT_EQ(mono.m_stream.getSamples(block), 2048u);
    EXPECT_EQ(r[0], 7.0f);
    EXPECT_EQ(r[2047], 7.0f);
    float peak = 0;
    for (float v : l)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.3f);
}

TEST_F(MP3Files, DamagedInputIsRefused)
{
    // The fixed seed gives the same noise in each run. Among 200,000 random bytes about 98
    // positions can be expected to start with the eleven set bits of a frame sync, so a sync
    // pattern alone must not be enough.
    std::mt19937 random(1234);
    std::string noise(200000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string cbr = bytesOf("cbr.mp3");
    const std::string riff = "RIFF\x24\x00\x00\x00WAVEfmt " + std::string(100, '\0');
    for (const std::string& bytes : {std::string(), noise, cbr.substr(0, 300), riff})
    {
        OpenedMP3 bad(bytes);
        EXPECT_FALSE(bad.m_analysed) << bytes.size();
    }

    // A file cut in the middle of a frame still decodes what is whole.
    OpenedMP3 cut(cbr.substr(0, cbr.size() / 2 + 201));
    ASSERT_TRUE(cut.m_analysed);
    ASSERT_TRUE(cut.m_stream.seekToSample(0));
    Decoded got = decodeAll(cut.m_stream);
    EXPECT_EQ(got.left.size(), cut.m_stream.getInfo().numSamples);
}

TEST_F(MP3Files, WithoutRandomAccessNothingIsAnalysedButFramesDecode)
{
    OpenedMP3 stream(bytesOf("notag.mp3"), false);
    EXPECT_FALSE(stream.m_analysed);
    Decoded got = decodeAll(stream.m_stream);
    EXPECT_EQ(got.left.size() % 1152, 0u);
    EXPECT_GT(got.left.size(), 3u * 44100u);
    // With no successful analysis, the information has to come from the frames as they are
    // decoded.
    EXPECT_TRUE(stream.m_stream.getInfo().valid);
}

TEST_F(MP3Files, AResetSkipsItsSamplesAndAForeignSyncWordFindsNoFrames)
{
    OpenedMP3 linear(bytesOf("cbr.mp3"));
    ASSERT_TRUE(linear.m_analysed);
    Decoded all = decodeAll(linear.m_stream);

    OpenedMP3 mp3(bytesOf("cbr.mp3"));
    ASSERT_TRUE(mp3.m_analysed);
    std::vector<float> l(512), r(512);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 512);

    // From the first frame again, with 1000 samples dropped.
    ASSERT_TRUE(mp3.m_stream.seekToSample(0));
    // The 1,000 samples are dropped from the output, so the first one read lines up with sample
    // 1,000 of the linear decode.
    mp3.m_stream.reset(1000);
    ASSERT_EQ(mp3.m_stream.getSamples(block), 512u);
    EXPECT_LT(maxDifference(l, 0, all.left, 1000, 512), 1e-5f);
    EXPECT_LT(maxDifference(r, 0, all.right, 1000, 512), 1e-5f);

    // The stream is confirmed now: frames must match the word, and a mono word matches none of
    // this stereo file's.
    const uint32_t monoHeader = 0xFFFB90C4u;
    // The last byte, 0xC4, has its top two bits set, which is channel mode 3, a single channel.
    mp3.m_stream.setSyncword(monoHeader);
    uint32_t decoded = 0;
    // Runs until 0 rather than to the first short block, so that everything the decoder still
    // gives is counted.
    for (uint32_t n; (n = mp3.m_stream.getSamples(block)) > 0;)
        decoded += n;
    // Only the frames the decoder holds already, not the rest of the three seconds.
    EXPECT_LT(decoded, 5u * 1152u);
    // A seek confirms the frames again, whatever word was set.
    ASSERT_TRUE(mp3.m_stream.seekToSample(5000));
    ASSERT_EQ(mp3.m_stream.getSamples(block), 512u);
    EXPECT_LT(maxDifference(l, 0, all.left, 5000, 512), 1e-5f);
}
