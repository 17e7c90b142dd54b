// The Ogg Vorbis encoder checked by the vorbis tools themselves: the files it writes must pass
// ogginfo, carry their comments, chain a new link per title and decode to the signal fed in.
#include "gp/src/FileStorage.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStorage.h"
#include "media/OggVorbisEncoderStream.h"
#include "tests/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

using QV::MEDIA::OggVorbisEncoderStream;

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A stereo sine block: left at leftHz, right at rightHz, continuing from frame `start`.
struct SineBlock
{
    SineBlock(uint32_t channels, uint32_t frames) : samples(channels, std::vector<float>(frames)), table(channels)
    {
        for (uint32_t c = 0; c < channels; ++c)
            table[c] = samples[c].data();
        block.attach(table.data(), channels, frames);
    }
    void fill(uint64_t start, double leftHz, double rightHz)
    {
        for (size_t c = 0; c < samples.size(); ++c)
        {
            const double hz = c == 0 ? leftHz : rightHz;
            for (size_t i = 0; i < samples[c].size(); ++i)
                samples[c][i] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * double(start + i) / kRate));
        }
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> table;
    QV::AB::ConstAudioBlock block;
};

// A new file for the encoder to own. Write mode asks for a typed name; the type plays no part here.
QV::GP::FileStorage* newFile(const std::filesystem::path& path)
{
    QV::GP::FileTypeManager::init();
    QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(path.parent_path().string()) + ":" +
                          path.filename().string());
    name.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV));
    auto* file = new QV::GP::FileStorage;
    if (!file->open(name, QV::GP::IStorage::eAccessWrite))
    {
        delete file;
        return nullptr;
    }
    return file;
}

void setStreamInfo(OggVorbisEncoderStream& encoder, uint32_t bitRate)
{
    QV::MEDIA::AudioStream::Info info = encoder.getInfo();
    info.bitRate = bitRate;
    encoder.setInfo(info);
}

std::string tool(const std::vector<std::string>& argv)
{
    testsupport::CommandResult r = testsupport::runCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.output;
    return r.output;
}

// "Rough frequency" of one channel as sox measures it.
double roughFrequency(const std::string& wav, int channel)
{
    const std::string out = tool({"sox", wav, "-n", "remix", std::to_string(channel), "stat"});
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("Rough\\s+frequency:\\s+(\\d+)")))
        return -1;
    return std::stod(m[1]);
}

uint64_t soxSamples(const std::string& wav)
{
    return std::stoull(tool({"soxi", "-s", wav}));
}

TEST(OggVorbisEncoderStream, ChainsALinkPerTitleAndDecodesToTheSignal)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "out.ogg").string();
    QV::GP::FileStorage* file = newFile(path);
    ASSERT_NE(file, nullptr);

    OggVorbisEncoderStream encoder;
    setStreamInfo(encoder, 128000);
    encoder.addMetadata("QV-TrackArtist", "Ana Lind");
    encoder.addMetadata("QV-TrackName", "First Light");
    ASSERT_TRUE(encoder.init(file, false, true));

    // Three links: a title change after 1 s, and two changes before the block after 2 s, which
    // must restart the stream once only. Blocks of 4096 frames as the recorder thread hands them.
    SineBlock sine(2, 4096);
    uint64_t fed = 0;
    const uint64_t perLink = kRate; // a whole number of seconds, split across block edges
    std::vector<uint64_t> linkFrames(3, 0);
    for (int link = 0; link < 3; ++link)
    {
        if (link == 1)
            encoder.addMetadata("QV-TrackName", "Second Wind");
        if (link == 2)
        {
            encoder.addMetadata("QV-AlbumArtist", "ignored while a track artist is set");
            encoder.addMetadata("QV-TrackName", "Third Time");
        }
        uint64_t left = perLink;
        while (left > 0)
        {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, 4096));
            sine.fill(fed, 440.0, 880.0);
            QV::AB::ConstAudioBlock part;
            part.setView(sine.block, 0, n);
            ASSERT_EQ(encoder.putSamples(part), n);
            fed += n;
            left -= n;
            linkFrames[link] += n;
        }
    }
    encoder.deInit();

    const std::string info = tool({"ogginfo", path});
    std::set<std::string> serials;
    const std::regex serialRe("New logical stream \\(#\\d+, serial: ([0-9a-f]+)\\)");
    for (std::sregex_iterator it(info.begin(), info.end(), serialRe), end; it != end; ++it)
        serials.insert((*it)[1]);
    EXPECT_EQ(serials.size(), 3u) << info;
    EXPECT_NE(info.find("TITLE=First Light"), std::string::npos) << info;
    EXPECT_NE(info.find("TITLE=Second Wind"), std::string::npos) << info;
    EXPECT_NE(info.find("TITLE=Third Time"), std::string::npos) << info;
    EXPECT_EQ(info.find("ignored"), std::string::npos) << info;

    const std::string comments = tool({"vorbiscomment", "-l", path});
    EXPECT_EQ(comments, "ENCODER=Orvane Labs Media Library\nARTIST=Ana Lind\nTITLE=First Light\n");

    const std::string wav = (dir / "decoded.wav").string();
    tool({"oggdec", "-Q", "-o", wav, path});
    EXPECT_EQ(soxSamples(wav), fed);
    EXPECT_NEAR(roughFrequency(wav, 1), 440.0, 440.0 * 0.02);
    EXPECT_NEAR(roughFrequency(wav, 2), 880.0, 880.0 * 0.02);
}

TEST(OggVorbisEncoderStream, WithoutTagsCarriesEncoderAloneAndOnlyTheStreamsChannels)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "plain.ogg").string();
    QV::GP::FileStorage* file = newFile(path);
    ASSERT_NE(file, nullptr);

    OggVorbisEncoderStream encoder;
    setStreamInfo(encoder, 128000);
    ASSERT_TRUE(encoder.init(file, false, true));
    EXPECT_FALSE(encoder.seekToSample(0));
    SineBlock four(4, 2000);
    four.fill(0, 440.0, 440.0);
    EXPECT_EQ(encoder.putSamples(four.block), 2000u);
    encoder.deInit();

    EXPECT_EQ(tool({"vorbiscomment", "-l", path}), "ENCODER=Orvane Labs Media Library\n");
    const std::string info = tool({"ogginfo", path});
    EXPECT_NE(info.find("Channels: 2"), std::string::npos) << info;
    const std::string wav = (dir / "plain.wav").string();
    tool({"oggdec", "-Q", "-o", wav, path});
    EXPECT_EQ(soxSamples(wav), 2000u);
}

TEST(OggVorbisEncoderStream, RefusedSettingsOrAStuckTargetTakeNoFrames)
{
    SineBlock sine(2, 4096);
    sine.fill(0, 440.0, 440.0);
    {
        // The default stream info is the PCM rate, far above what Vorbis offers at 44.1 kHz.
        auto* memory = new QV::GP::MemoryStorage;
        memory->init(QV::GP::IStorage::eAccessWrite, 4096u, 4096u);
        OggVorbisEncoderStream encoder;
        ASSERT_TRUE(encoder.init(memory, false, true));
        EXPECT_EQ(encoder.putSamples(sine.block), 0u);
        encoder.deInit();
    }
    {
        // A target that takes no more than 64 bytes: the headers wait in the cache, and the next
        // block finds it cannot pass them on.
        std::vector<char> room(64);
        QV::GP::MemoryStorage small;
        small.init(QV::GP::IStorage::eAccessWrite, room.data(), static_cast<uint32_t>(room.size()));
        OggVorbisEncoderStream encoder;
        setStreamInfo(encoder, 128000);
        ASSERT_TRUE(encoder.init(&small, false, false));
        EXPECT_EQ(encoder.putSamples(sine.block), 4096u);
        EXPECT_EQ(encoder.putSamples(sine.block), 0u);
        encoder.deInit();
    }
}

} // namespace
