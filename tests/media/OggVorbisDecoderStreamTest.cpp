#include "media/OggVorbisDecoderStream.h"

#include "MediaFixtures.h"
#include "tests/support/LogEnvironment.h"
#include "tests/support/LogLines.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <random>

using namespace mediatest;
using QV::MEDIA::OggVorbisDecoderStream;

namespace
{

const auto* const s_logEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

struct OggFiles : EncodedFiles<OggFiles>
{
    static void makeFiles(const testsupport::TempDir& d)
    {
        std::string stereo = makeSource(d, "s.wav", 3.0, 44100, 2);
        std::string mono = makeSource(d, "m.wav", 1.0, 48000, 1);
        std::string shortOne = makeSource(d, "short.wav", 0.2, 22050, 1);
        // Fixed serials: the two are chained in a test, and oggenc's own choice may repeat.
        run({"oggenc", "-Q", "-q", "4", "-s", "1001", "-c", "TITLE=First", "-c", "ARTIST=Someone", "-c",
             "title=ignored", stereo, "-o", (d / "s.ogg").string()});
        run({"oggenc", "-Q", "-q", "2", "-s", "2002", "-c", "TITLE=Second", mono, "-o",
             (d / "m.ogg").string()});
        run({"oggenc", "-Q", "-q", "0", shortOne, "-o", (d / "short.ogg").string()});
        // The encoder's own title and artist options write the names in lower case.
        run({"oggenc", "-Q", "-q", "0", "-t", "Lower", "-a", "Quiet", "-c", "TITLES=not a title", shortOne,
             "-o", (d / "lower.ogg").string()});
    }
};

using OpenedOgg = mediatest::OpenedDecoder<OggVorbisDecoderStream>;

// The pages of an Ogg file, each changed by `change` (page bytes, page index) and its checksum set.
template <class Change> std::string rewritePages(std::string bytes, Change change)
{
    size_t at = 0;
    for (int index = 0; at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0; ++index)
    {
        auto* page = reinterpret_cast<unsigned char*>(&bytes[at]);
        const size_t header = 27 + page[26];
        size_t body = 0;
        for (size_t i = 0; i < page[26]; ++i)
            body += page[27 + i];
        change(page, index);
        ogg_page view{page, static_cast<long>(header), page + header, static_cast<long>(body)};
        ogg_page_checksum_set(&view);
        at += header + body;
    }
    return bytes;
}

// The bytes of the pages that carry sound: every page whose granule position is not 0 (the header
// pages have 0; a page on which no packet ends has -1).
size_t audioPageBytes(const std::string& bytes)
{
    size_t at = 0, audio = 0;
    while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0)
    {
        const auto* page = reinterpret_cast<const unsigned char*>(&bytes[at]);
        size_t size = 27 + page[26];
        for (size_t i = 0; i < page[26]; ++i)
            size += page[27 + i];
        if (!std::all_of(page + 6, page + 14, [](unsigned char b) { return b == 0; }))
            audio += size;
        at += size;
    }
    return audio;
}

void setGranule(unsigned char* page, uint64_t granule)
{
    for (int i = 0; i < 8; ++i)
        page[6 + i] = static_cast<unsigned char>(granule >> (8 * i));
}

} // namespace

TEST_F(OggFiles, AnalyseAndDecodeMatchFfmpeg)
{
    OpenedOgg ogg(bytesOf("s.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    const auto& info = ogg.m_stream.getInfo();
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.numSamples, 3u * 44100u);
    // What the sound really takes, not the encoder's nominal aim.
    EXPECT_NEAR(info.bitRate, audioPageBytes(bytesOf("s.ogg")) * 8.0 / 3.0, 1.0);
    EXPECT_TRUE(info.seekable);

    Decoded ours = decodeAll(ogg.m_stream);
    ASSERT_EQ(ours.left.size(), info.numSamples);
    std::vector<float> ref = ffmpegDecode(*s_dir, (*s_dir / "s.ogg").string(), 2);
    ASSERT_EQ(ref.size(), 2 * ours.left.size());
    EXPECT_LT(maxDifference(ours.left, 0, ref, 0, ours.left.size(), 2, 0), 1e-4f);
    EXPECT_LT(maxDifference(ours.right, 0, ref, 0, ours.left.size(), 2, 1), 1e-4f);

    std::string title, artist;
    EXPECT_TRUE(ogg.m_stream.getMetadata("QV-TrackName", title));
    EXPECT_TRUE(ogg.m_stream.getMetadata("qv-trackartist", artist));
    EXPECT_EQ(title, "First");
    EXPECT_EQ(artist, "Someone");
}

TEST_F(OggFiles, SeeksToExactSamples)
{
    OpenedOgg linear(bytesOf("s.ogg"));
    ASSERT_TRUE(linear.m_analysed);
    Decoded all = decodeAll(linear.m_stream);

    OpenedOgg ogg(bytesOf("s.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    for (uint32_t target : {70000u, 0u, 1u, 1023u, 44100u, 120000u})
    {
        ASSERT_TRUE(ogg.m_stream.seekToSample(target));
        std::vector<float> l(1024), r(1024);
        float* table[2] = {l.data(), r.data()};
        QV::AB::AudioBlock block;
        block.attach(table, 2, 1024);
        ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
        EXPECT_LT(maxDifference(l, 0, all.left, target, 1024), 1e-6f) << target;
        EXPECT_LT(maxDifference(r, 0, all.right, target, 1024), 1e-6f) << target;
    }
    // Beyond the end: refused, and decoding goes on where it stood.
    ASSERT_TRUE(ogg.m_stream.seekToSample(50000));
    EXPECT_FALSE(ogg.m_stream.seekToSample(10u * 44100u));
    std::vector<float> l(256), r(256);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 256);
    ASSERT_EQ(ogg.m_stream.getSamples(block), 256u);
    EXPECT_LT(maxDifference(l, 0, all.left, 50000, 256), 1e-6f);
}

TEST_F(OggFiles, ShortFileOpens)
{
    std::string bytes = bytesOf("short.ogg");
    OpenedOgg ogg(bytes);
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_EQ(ogg.m_stream.getInfo().numSamples, 4410u);
    EXPECT_EQ(decodeAll(ogg.m_stream).left.size(), 4410u);
}

TEST_F(OggFiles, MonoWritesOnlyTheFirstChannel)
{
    OpenedOgg ogg(bytesOf("m.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_EQ(ogg.m_stream.getInfo().channels, 1u);
    std::vector<float> l(1024), r(1024, 7.0f);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 1024);
    ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
    EXPECT_EQ(r[0], 7.0f);
    EXPECT_EQ(r[1023], 7.0f);
}

TEST_F(OggFiles, CommentNamesMatchInAnyCase)
{
    OpenedOgg ogg(bytesOf("lower.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    std::vector<float> l(4096), r(4096);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 4096);
    ASSERT_GT(ogg.m_stream.getSamples(block), 0u);
    std::string title, artist;
    ASSERT_TRUE(ogg.m_stream.getMetadata("QV-TrackName", title));
    ASSERT_TRUE(ogg.m_stream.getMetadata("QV-TrackArtist", artist));
    EXPECT_EQ(title, "Lower");
    EXPECT_EQ(artist, "Quiet");
}

TEST_F(OggFiles, ChainedStreamUpdatesTheTitle)
{
    OpenedOgg ogg(bytesOf("s.ogg") + bytesOf("m.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    std::vector<float> l(4096), r(4096);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 4096);
    std::string title;
    ASSERT_GT(ogg.m_stream.getSamples(block), 0u);
    ASSERT_TRUE(ogg.m_stream.getMetadata("QV-TrackName", title));
    EXPECT_EQ(title, "First");
    while (ogg.m_stream.getSamples(block) > 0)
        ;
    ASSERT_TRUE(ogg.m_stream.getMetadata("QV-TrackName", title));
    EXPECT_EQ(title, "Second");
}

TEST_F(OggFiles, DamagedInputIsRefused)
{
    std::mt19937 random(99);
    std::string noise(50000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string ogg = bytesOf("s.ogg");
    std::string wrongMagic = ogg;
    wrongMagic.replace(0, 4, "OggX");
    for (const std::string& bytes : {std::string(), noise, ogg.substr(0, 200), wrongMagic})
    {
        OpenedOgg bad(bytes);
        EXPECT_FALSE(bad.m_analysed) << bytes.size();
        Decoded nothing = decodeAll(bad.m_stream);
        EXPECT_TRUE(nothing.left.empty());
    }
}

TEST_F(OggFiles, WithoutRandomAccessTheStreamIsNotSeekable)
{
    OpenedOgg ogg(bytesOf("s.ogg"), false);
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_FALSE(ogg.m_stream.getInfo().seekable);
    EXPECT_EQ(decodeAll(ogg.m_stream).left.size(), 3u * 44100u);
}

// The library's seeking trusts the page structure; a file whose pages break is read front to back,
// and a seek decodes from the start to the frame a front-to-back read delivers there.
TEST_F(OggFiles, BrokenPagesAreNeverSeekedByTheLibrary)
{
    std::string bytes = bytesOf("s.ogg");
    const size_t lastPage = bytes.rfind("OggS");
    bytes[lastPage + (bytes.size() - lastPage) / 2] ^= 0x5a;
    {
        LogLines log;
        OpenedOgg linear(bytes);
        ASSERT_TRUE(linear.m_analysed);
        EXPECT_TRUE(std::any_of(log.m_lines.begin(), log.m_lines.end(), [](const std::string& line) {
            return line.find("Ogg Vorbis: the pages break at byte") != std::string::npos;
        }));
        // The length of what decodes: the damaged last page's audio is lost.
        const uint32_t frames = linear.m_stream.getInfo().numSamples;
        EXPECT_GT(frames, 44100u);
        EXPECT_LT(frames, 3u * 44100u);
        EXPECT_TRUE(linear.m_stream.getInfo().seekable);
        Decoded all = decodeAll(linear.m_stream);
        ASSERT_EQ(all.left.size(), frames);

        OpenedOgg ogg(bytes);
        ASSERT_TRUE(ogg.m_analysed);
        std::vector<float> l(1024), r(1024);
        float* table[2] = {l.data(), r.data()};
        QV::AB::AudioBlock block;
        block.attach(table, 2, 1024);
        for (uint32_t target : {30000u, 0u, 1000u, frames - 2048u, 40000u})
        {
            ASSERT_TRUE(ogg.m_stream.seekToSample(target));
            ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
            EXPECT_EQ(maxDifference(l, 0, all.left, target, 1024), 0.0f) << target;
            EXPECT_EQ(maxDifference(r, 0, all.right, target, 1024), 0.0f) << target;
        }
        // Beyond the end: refused, and decoding goes on where it stood.
        ASSERT_TRUE(ogg.m_stream.seekToSample(20000));
        EXPECT_FALSE(ogg.m_stream.seekToSample(10u * 44100u));
        ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
        EXPECT_EQ(maxDifference(l, 0, all.left, 20000, 1024), 0.0f);
    }
}

// One damaged page in the middle: its own audio is lost, the audio after it plays, counts in the
// length and can be sought.
TEST_F(OggFiles, APageDamagedInTheMiddleLosesOnlyItsOwnAudio)
{
    std::string bytes = bytesOf("s.ogg");
    auto granule = [&bytes](size_t page)
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t>(bytes[page + 6 + i]);
        return value;
    };
    const size_t damaged = bytes.find("OggS", bytes.size() / 2);
    ASSERT_NE(damaged, std::string::npos);
    const size_t before = bytes.rfind("OggS", damaged - 1);
    const uint64_t lost = granule(damaged) - granule(before);
    ASSERT_LT(granule(damaged), 3u * 44100u); // pages with audio follow
    bytes[damaged + 100] ^= 0x5a;

    OpenedOgg linear(bytes);
    ASSERT_TRUE(linear.m_analysed);
    const uint32_t frames = linear.m_stream.getInfo().numSamples;
    Decoded all = decodeAll(linear.m_stream);
    ASSERT_EQ(all.left.size(), frames);
    // Give or take the overlap of the blocks on either side of the hole.
    EXPECT_NEAR(double(frames), double(3u * 44100u - lost), 2048.0);

    OpenedOgg ogg(bytes);
    ASSERT_TRUE(ogg.m_analysed);
    std::vector<float> l(1024), r(1024);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 1024);
    const uint32_t afterTheHole = static_cast<uint32_t>(granule(before)) + 2000u;
    for (uint32_t target : {frames - 1024u, 1000u, afterTheHole})
    {
        ASSERT_TRUE(ogg.m_stream.seekToSample(target)) << target;
        ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u) << target;
        EXPECT_EQ(maxDifference(l, 0, all.left, target, 1024), 0.0f) << target;
        EXPECT_EQ(maxDifference(r, 0, all.right, target, 1024), 0.0f) << target;
    }
}

// Links of other rates and channel counts play at the first link's: the mono 48 kHz second
// second of the chain lasts a second at 44.1 kHz and sounds on both sides, from its start and after
// a seek into it.
TEST_F(OggFiles, ChainedLinksKeepTheirOwnLengthAndChannels)
{
    OpenedOgg ogg(bytesOf("s.ogg") + bytesOf("m.ogg"));
    ASSERT_TRUE(ogg.m_analysed);
    const auto& info = ogg.m_stream.getInfo();
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.numSamples, 4u * 44100u);
    Decoded all = decodeAll(ogg.m_stream);
    ASSERT_EQ(all.left.size(), info.numSamples);
    EXPECT_EQ(maxDifference(all.left, 3 * 44100 + 1000, all.right, 3 * 44100 + 1000, 40000), 0.0f);

    std::vector<float> l(1024), r(1024, 7.0f);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 1024);
    ASSERT_TRUE(ogg.m_stream.seekToSample(3 * 44100 + 20000));
    ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
    EXPECT_EQ(maxDifference(l, 0, r, 0, 1024), 0.0f);
    EXPECT_GT(*std::max_element(r.begin(), r.end()), 0.1f);
    // Within a resampled link a seek lands within a few frames of a front-to-back read.
    EXPECT_LT(maxDifference(l, 0, all.left, 3 * 44100 + 20000, 1024), 0.05f);
}

// A link the decoder refuses ends nothing but itself: the good link before it plays whole.
TEST_F(OggFiles, ARefusedLinkLeavesTheGoodOneBeforeIt)
{
    // The setup header's first codebook loses its sync pattern.
    std::string bad = bytesOf("m.ogg");
    const size_t setup = bad.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    const size_t sync = bad.find("BCV", setup);
    ASSERT_NE(sync, std::string::npos);
    bad[sync] = 'X';
    bad = rewritePages(bad, [](unsigned char*, int) {});
    LogLines log;
    OpenedOgg ogg(bytesOf("s.ogg") + bad);
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_EQ(ogg.m_stream.getInfo().numSamples, 3u * 44100u);
    EXPECT_EQ(decodeAll(ogg.m_stream).left.size(), 3u * 44100u);
    EXPECT_TRUE(std::any_of(log.m_lines.begin(), log.m_lines.end(), [](const std::string& line) {
        return line.find("Ogg Vorbis: a stream is refused") != std::string::npos;
    }));

    OpenedOgg alone(bad);
    EXPECT_FALSE(alone.m_analysed);
}

// Page positions that jump about change neither the length nor where a seek lands: the frames are
// counted from the packets.
TEST_F(OggFiles, PagePositionsThatJumpAboutChangeNothing)
{
    const std::string good = bytesOf("s.ogg");
    OpenedOgg linear(good);
    ASSERT_TRUE(linear.m_analysed);
    Decoded all = decodeAll(linear.m_stream);

    // Pages 2 and 3 hold audio, 4 is the last: the position leaps to 540 s, then goes back.
    const std::string jumpy = rewritePages(good, [](unsigned char* page, int index) {
        if (index == 3)
            setGranule(page, 540u * 44100u);
    });
    OpenedOgg ogg(jumpy);
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_EQ(ogg.m_stream.getInfo().numSamples, 3u * 44100u);
    std::vector<float> l(1024), r(1024);
    float* table[2] = {l.data(), r.data()};
    QV::AB::AudioBlock block;
    block.attach(table, 2, 1024);
    for (uint32_t target : {100000u, 30000u, 5000u})
    {
        ASSERT_TRUE(ogg.m_stream.seekToSample(target));
        ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
        EXPECT_EQ(maxDifference(l, 0, all.left, target, 1024), 0.0f) << target;
    }
}

TEST_F(OggFiles, TheOpenStepAloneLeavesTheStreamToAnalyseAndDecode)
{
    for (bool randomAccess : {true, false})
    {
        SCOPED_TRACE(randomAccess);
        mediatest::StorageOver over(bytesOf("s.ogg"));
        OggVorbisDecoderStream stream;
        EXPECT_FALSE(stream.openOggVorbisFile()) << "before init";
        stream.init(&over.m_storage, randomAccess, false);
        ASSERT_TRUE(stream.openOggVorbisFile());
        ASSERT_TRUE(stream.openOggVorbisFile()) << "done once";
        EXPECT_FALSE(stream.getInfo().valid);
        ASSERT_TRUE(stream.analyse());
        EXPECT_EQ(stream.getInfo().seekable, randomAccess);
        EXPECT_EQ(decodeAll(stream).left.size(), 3u * 44100u);
        stream.deInit();
    }
    mediatest::StorageOver damaged(bytesOf("s.ogg").substr(0, 200));
    OggVorbisDecoderStream stream;
    stream.init(&damaged.m_storage, true, false);
    EXPECT_FALSE(stream.openOggVorbisFile());
    stream.deInit();
}

// A link's decoder is set up once, by the scan: reading after it, a seek back to the link's start
// and seeks into the link or across links use the decoders the scan made. Each set-up costs the
// tables of the link's setup header.
TEST_F(OggFiles, EachLinksDecoderIsSetUpOnce)
{
    const std::string one = bytesOf("s.ogg");
    const std::string chain = one + bytesOf("m.ogg");
    for (const auto& [bytes, links] : {std::pair<const std::string&, uint32_t>{one, 1}, {chain, 2}})
    {
        SCOPED_TRACE(links);
        OpenedOgg ogg(bytes);
        ASSERT_TRUE(ogg.m_analysed);
        EXPECT_EQ(ogg.m_stream.decodersOpened(), links);
        Decoded all = decodeAll(ogg.m_stream);
        ASSERT_EQ(all.left.size(), ogg.m_stream.getInfo().numSamples);
        std::vector<float> l(1024), r(1024);
        float* table[2] = {l.data(), r.data()};
        QV::AB::AudioBlock block;
        block.attach(table, 2, 1024);
        for (uint32_t target : {0u, 100000u, 3u * 44100u + 1000u, 20000u, 0u})
        {
            if (target + 1024 > all.left.size())
                continue;
            ASSERT_TRUE(ogg.m_stream.seekToSample(target));
            ASSERT_EQ(ogg.m_stream.getSamples(block), 1024u);
            // The second link is resampled: a seek there lands within a few frames of a whole read.
            EXPECT_LE(maxDifference(l, 0, all.left, target, 1024), target < 3u * 44100u ? 0.0f : 0.05f) << target;
        }
        EXPECT_EQ(ogg.m_stream.decodersOpened(), links);
    }
}

// An audio packet that never ends is dropped as it grows instead of being held whole (2 MB here,
// hundreds in the file that was found): the file's other audio plays, and the damage is told.
TEST_F(OggFiles, APacketThatNeverEndsIsDroppedAsItGrows)
{
    const std::string bytes =
        testsupport::readFile(testsupport::testDataDir() / "fuzz-found/ogg_stream/packet-never-ends-2MB.ogg");
    ASSERT_FALSE(bytes.empty());
    OpenedOgg ogg(bytes);
    ASSERT_TRUE(ogg.m_analysed);
    EXPECT_NE(ogg.m_stream.trouble().find("an audio packet is too large"), std::string::npos) << ogg.m_stream.trouble();
    const uint32_t frames = ogg.m_stream.getInfo().numSamples;
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(decodeAll(ogg.m_stream).left.size(), frames);
}
