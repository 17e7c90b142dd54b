/*
 * Tests an audio stream wrapper over the MP3 and Ogg Vorbis decoders, read in frames of 1024
 * samples. The fixture makes a stereo and a mono WAV with sox, encodes each with oggenc and lame,
 * and shares the results among the tests through one temporary directory. The tests open a file,
 * seek to a frame, fetch from there and compare the samples by their position in the stream. For
 * damaged input they check both the refusal and the lines logged about it. All three tools must
 * run, since the set-up asserts on each exit code.
 */
#include "audiofiles/WrapperAudioStream.h"

#include "LogEnvironment.h"

#include "gp/src/FileTypeManager.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"
#include "tests/audiofiles/StreamFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using testsupport::runCommand;
using testsupport::TempDir;

using MP3Wrapper = WrapperAudioStream<QV::MEDIA::MP3DecoderStream, 1024>;
using OggWrapper = WrapperAudioStream<QV::MEDIA::OggVorbisDecoderStream, 1024>;

namespace
{

struct WrapperFiles : ::testing::Test
{
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        s_dir = new TempDir;
        auto stereo = (*s_dir / "s.wav").string();
        auto mono = (*s_dir / "m.wav").string();
        // 10,000 samples: 9 whole frames and 784 more.
        ASSERT_EQ(runCommand({"sox", "-r", "44100", "-n", "-r", "44100", "-c", "2", "-b", "16", stereo,
                              "synth", "10000s", "sine", "300-3000", "sine", "440-220", "vol", "0.5"})
                      .exitCode,
                  0);
        // One second at 44100 Hz is 44100 samples, which leaves room above the 40000 that the mono
        // test asks for.
        ASSERT_EQ(
            runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", mono, "synth", "1", "sine", "300"})
                .exitCode,
            0);
        ASSERT_EQ(runCommand({"oggenc", "-Q", stereo, "-o", (*s_dir / "s.ogg").string()}).exitCode, 0);
        ASSERT_EQ(runCommand({"oggenc", "-Q", mono, "-o", (*s_dir / "m.ogg").string()}).exitCode, 0);
        ASSERT_EQ(runCommand({"lame", "--quiet", "-b", "192", stereo, (*s_dir / "s.mp3").string()}).exitCode,
                  0);
        ASSERT_EQ(runCommand({"lame", "--quiet", "-b", "64", mono, (*s_dir / "m.mp3").string()}).exitCode, 0);
    }
    // Runs once after the last test, so the encoded files stay in place for the whole suite.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string path(const char* name) { return streamfixtures::colon(*s_dir / name); }
    // Static because gtest builds a new fixture object for each test, while the files are made
    // only once.
    static TempDir* s_dir;
};
TempDir* WrapperFiles::s_dir = nullptr;

// Decodes from frame 0 to the end and keeps only the n samples each call returned. A count below
// 1024 ends the loop, but only after that partial frame is appended: 10000 samples arrive as nine
// full frames and one of 784. A length that is a multiple of 1024 needs one more call, returning
// 0, to stop.
template <class Wrapper> std::vector<float> fetchAll(Wrapper& w, std::vector<float>* right = nullptr)
{
    std::vector<float> all;
    std::vector<float> l(1024), r(1024);
    w.seekToFrame(0);
    for (;;)
    {
        int n = w.fetchData(l.data(), r.data());
        all.insert(all.end(), l.begin(), l.begin() + n);
        if (right)
            right->insert(right->end(), r.begin(), r.begin() + n);
        if (n < 1024)
            return all;
    }
}

} // namespace

// Without an open stream the getters answer fixed defaults and seekToFrame echoes the frame it was
// given. The 0 from fetchData is what lets a reading loop such as fetchAll end.
TEST_F(WrapperFiles, ClosedWrapperReportsDefaults)
{
    OggWrapper w;
    EXPECT_EQ(w.getSampleRate(), 44100);
    EXPECT_EQ(w.getBitRate(), -1);
    EXPECT_EQ(w.getMaxFrames(), 1);
    EXPECT_EQ(w.getMSPerFrame(), 1.0f);
    EXPECT_EQ(w.getTitel(), nullptr);
    EXPECT_EQ(w.seekToFrame(3), 3);
    std::vector<float> l(1024), r(1024);
    EXPECT_EQ(w.fetchData(l.data(), r.data()), 0);
}

TEST_F(WrapperFiles, OggFramesLengthAndTheTail)
{
    OggWrapper w;
    ASSERT_TRUE(w.open(path("m.ogg").c_str()));
    ASSERT_TRUE(w.open(path("s.ogg").c_str())); // over an open stream: nothing leaks
    EXPECT_EQ(w.getSampleRate(), 44100);
    EXPECT_GT(w.getBitRate(), 0);
    // 10000 / 1024 rounds down to 9, and the sample count is 9 * 1024 = 9216. The tail of 784
    // samples is in neither figure, yet fetching still delivers it.
    EXPECT_EQ(w.getMaxFrames(), 9);
    EXPECT_EQ(w.getNumSamples(), 9216);
    // 1024 samples at 44100 Hz last 1024 * 1000 / 44100, about 23.22 ms.
    EXPECT_FLOAT_EQ(w.getMSPerFrame(), 1024000.0f / 44100.0f);
    std::vector<float> all = fetchAll(w);
    EXPECT_EQ(all.size(), 10000u);
    w.close();
}

TEST_F(WrapperFiles, SeeksByFrameAndCountsFrames)
{
    for (const char* name : {"s.ogg", "s.mp3"})
    {
        SCOPED_TRACE(name);
        MP3Wrapper mp3;
        OggWrapper ogg;
        // The third character, after "s.", is 'o' for Ogg and 'm' for MP3. The cast gives both
        // arms of the conditional the common base type.
        AudioStream& w = name[2] == 'o' ? static_cast<AudioStream&>(ogg) : mp3;
        ASSERT_TRUE(w.open(path(name).c_str()));
        std::vector<float> all;
        std::vector<float> l(1024), r(1024);
        w.seekToFrame(0);
        for (int i = 0; i < w.getMaxFrames(); ++i)
        {
            int n = w.fetchData(l.data(), r.data());
            all.insert(all.end(), l.begin(), l.begin() + n);
        }
        // Frame 7 ends at sample 8 * 1024 = 8192, so the comparison below would read past the
        // reference copy if it were shorter.
        ASSERT_GE(all.size(), 8u * 1024u);

        EXPECT_EQ(w.seekToFrame(7), 7);
        ASSERT_EQ(w.fetchData(l.data(), r.data()), 1024);
        // A fetch moves the position on by one frame, from 7 to 8.
        EXPECT_EQ(w.getCurrentFrame(), 8);
        float worst = 0;
        for (int i = 0; i < 1024; ++i)
            worst = std::max(worst, std::fabs(l[i] - all[7 * 1024 + i]));
        EXPECT_LT(worst, 1e-5f);

        // A frame the decoder cannot reach leaves the stream where it stood.
        w.seekToFrame(3);
        w.fetchData(l.data(), r.data());
        // The failed seek returns 0, but the stream is not at frame 0: it stays at 4, the frame
        // after the one just fetched. The next fetch must therefore match the reference from
        // sample 4 * 1024 = 4096.
        EXPECT_EQ(w.seekToFrame(5000), 0);
        EXPECT_EQ(w.getCurrentFrame(), 4);
        ASSERT_EQ(w.fetchData(l.data(), r.data()), 1024);
        worst = 0;
        for (int i = 0; i < 1024; ++i)
            worst = std::max(worst, std::fabs(l[i] - all[4 * 1024 + i]));
        EXPECT_LT(worst, 1e-5f);
        w.close();
    }
}

TEST_F(WrapperFiles, MonoGivesIdenticalChannels)
{
    for (const char* name : {"m.ogg", "m.mp3"})
    {
        MP3Wrapper mp3;
        OggWrapper ogg;
        AudioStream& w = name[2] == 'o' ? static_cast<AudioStream&>(ogg) : mp3;
        ASSERT_TRUE(w.open(path(name).c_str())) << name;
        std::vector<float> right;
        std::vector<float> left = name[2] == 'o' ? fetchAll(ogg, &right) : fetchAll(mp3, &right);
        EXPECT_GT(left.size(), 40000u) << name;
        // Compares length and samples without a tolerance, so the right channel must equal the
        // left exactly.
        EXPECT_EQ(left, right) << name;
        w.close();
    }
}

TEST_F(WrapperFiles, DamagedFilesAreRefused)
{
    // A fixed seed gives the same noise in every run.
    std::mt19937 random(17);
    std::string noise(30000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string ogg = testsupport::readFile(*s_dir / "s.ogg");
    const std::string mp3 = testsupport::readFile(*s_dir / "s.mp3");
    const std::string wav = testsupport::readFile(*s_dir / "s.wav");
    for (const std::string& bytes : {std::string(), noise, ogg.substr(0, 100), mp3.substr(0, 300), wav})
    {
        testsupport::writeFile(*s_dir / "bad.bin", bytes);
        MP3Wrapper m;
        OggWrapper o;
        LogLines log;
        if (bytes != wav) // PCM may hold frame-like patterns; the deck never sends WAV here
        {
            EXPECT_FALSE(m.open(path("bad.bin").c_str())) << bytes.size();
        }
        EXPECT_FALSE(o.open(path("bad.bin").c_str())) << bytes.size();
        // One line is expected for each refused open: two when both wrappers tried the file, one
        // for the WAV, which only the Ogg wrapper was given.
        EXPECT_EQ(log.m_lines.size(), bytes != wav ? 2u : 1u);
        for (const std::string& line : log.m_lines)
            EXPECT_NE(line.find("bad.bin: "), std::string::npos) << line;
    }
    MP3Wrapper m;
    EXPECT_FALSE(m.open(path("missing.mp3").c_str()));
}

// A setup header far beyond what an encoder writes is refused before the decoder builds its tables,
// in a line that names the file; so is a chain of a hundred such links.
TEST_F(WrapperFiles, SetupsFarBeyondAnEncodersAreRefusedNamingTheFile)
{
    for (const char* name :
         {"slow-open-setup-256-books-16384-entries-16-dims.ogg", "slow-open-chain-100-links-each-256-books.ogg"})
    {
        SCOPED_TRACE(name);
        const auto file = testsupport::testDataDir() / "fuzz-found/ogg_stream" / name;
        // Stops here if the data file is absent; otherwise open would be refused for the wrong
        // reason and only the log checks would show it.
        ASSERT_TRUE(std::filesystem::exists(file));
        LogLines log;
        OggWrapper w;
        EXPECT_FALSE(w.open(streamfixtures::colon(file).c_str()));
        // Fatal, because the next lines read m_lines[0].
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_NE(log.m_lines[0].find(name), std::string::npos) << log.m_lines[0];
        EXPECT_NE(log.m_lines[0].find("its setup header asks for more than"), std::string::npos) << log.m_lines[0];
    }
}
