// The collection's analyser: progress to the sinks with additions and removals made during a
// delivery, and a real file through its hidden deck.
#include "analysis/track/TrackAnalyzer.h"

#include "audiofiles/MP4AudioStream.h"
#include "collection/TrackID.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

namespace
{

class Sink : public ContentEntryTrackAnalyzerSink
{
public:
    void onAnalyzerProgress(ContentEntryTrackAnalyzer*, float percent) override
    {
        m_percents.push_back(percent);
        if (m_action)
            m_action();
    }
    std::vector<float> m_percents;
    std::function<void()> m_action;
};

class TrackAnalyzerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        MP4AudioStream::staticInit();
    }
    static void TearDownTestSuite()
    {
        MP4AudioStream::staticDeInit();
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }

    TrackAnalyzer m_analyzer;
};

TEST_F(TrackAnalyzerTest, ChangesMadeDuringADeliveryTakeEffectAfterIt)
{
    Sink a, b, c;
    m_analyzer.addCallbackSink(&a);
    m_analyzer.addCallbackSink(&b);
    // Whichever of a and b runs first removes the other and adds c.
    a.m_action = [&] { m_analyzer.removeCallbackSink(&b); m_analyzer.addCallbackSink(&c); };
    b.m_action = [&] { m_analyzer.removeCallbackSink(&a); m_analyzer.addCallbackSink(&c); };
    EXPECT_FALSE(m_analyzer.onFilePercentage(10.0f));
    EXPECT_EQ(a.m_percents.size() + b.m_percents.size(), 1u); // the removed one was skipped
    EXPECT_TRUE(c.m_percents.empty());                         // added: first called next time

    a.m_action = b.m_action = nullptr;
    const size_t aBefore = a.m_percents.size(), bBefore = b.m_percents.size();
    m_analyzer.onFilePercentage(20.0f);
    EXPECT_EQ(c.m_percents, std::vector<float>{20.0f});
    EXPECT_EQ(a.m_percents.size() - aBefore + b.m_percents.size() - bBefore, 1u); // the other is gone

    // Adding a sink whose removal is pending cancels the removal.
    c.m_action = [&] { m_analyzer.removeCallbackSink(&c); m_analyzer.addCallbackSink(&c); c.m_action = nullptr; };
    m_analyzer.onFilePercentage(30.0f);
    m_analyzer.onFilePercentage(40.0f);
    EXPECT_EQ(c.m_percents, (std::vector<float>{20.0f, 30.0f, 40.0f}));
    m_analyzer.removeCallbackSink(&a);
    m_analyzer.removeCallbackSink(&b);
    m_analyzer.removeCallbackSink(&c);
    m_analyzer.onFilePercentage(50.0f);
    EXPECT_EQ(c.m_percents.back(), 40.0f);
}

TEST_F(TrackAnalyzerTest, AnalysesAFileThroughItsHiddenDeck)
{
    testsupport::TempDir dir;
    const auto wav = dir.path() / "click.wav";
    const auto r = testsupport::runCommand({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", wav.string(),
                                            "synth", "0.005", "square", "100", "pad", "0", "0.495", "repeat",
                                            "39"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const QV::GP::FileName file(QV::GP::FileName::POSIX2HFSPath(wav.string()));

    Sink sink;
    m_analyzer.addCallbackSink(&sink);
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    float bpm = 0.0f, quality = 0.0f, perceived = 0.0f, peak = 0.0f;
    int playTime = 0, bitRate = 0;
    ASSERT_TRUE(m_analyzer.analyseFile(file, stripe, id, bpm, quality, playTime, perceived, peak, bitRate, nullptr));
    m_analyzer.removeCallbackSink(&sink);
    EXPECT_NEAR(bpm, 120.0f, 0.05f);
    EXPECT_EQ(playTime, 20);
    EXPECT_EQ(id.get(1), 20);
    ASSERT_FALSE(sink.m_percents.empty());
    EXPECT_GE(sink.m_percents.back(), 99.0f);

    float seconds = 0.0f;
    EXPECT_TRUE(m_analyzer.determineTime(file, seconds, bitRate));
    EXPECT_NEAR(seconds, 20.0f, 0.05f);
    EXPECT_FALSE(m_analyzer.determineTime(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((dir.path() / "none.wav").string())),
                                          seconds, bitRate));
}

// A file cut short (a copy or a download that stopped) is measured by what decodes: its play
// time and loudness are those of the same audio decoded whole by another decoder and written out,
// never its header's length or a loudness lowered by silence standing in for the missing part.
TEST_F(TrackAnalyzerTest, ACutFileIsMeasuredByTheAudioThatDecodes)
{
    for (const char* tool : {"sox", "ffmpeg", "lame"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    testsupport::TempDir dir;
    const auto source = dir.path() / "source.wav";
    auto r = testsupport::runCommand({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", source.string(), "synth",
                                      "20", "pinknoise", "vol", "0.4"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const struct
    {
        const char* name;
        std::vector<std::string> encode;
    } formats[] = {
        {"cut.flac", {"sox", source.string(), (dir.path() / "cut.flac").string()}},
        {"cut.mp3", {"lame", "--quiet", "-b", "192", source.string(), (dir.path() / "cut.mp3").string()}},
        {"cut.m4a",
         {"ffmpeg", "-v", "error", "-i", source.string(), "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
          (dir.path() / "cut.m4a").string()}},
    };
    auto analyse = [&](const std::filesystem::path& path, int& playTime, float& perceived)
    {
        QV::GP::ResizableArray<char> stripe;
        TrackID id;
        float bpm = 0.0f, quality = 0.0f, peak = 0.0f;
        int bitRate = 0;
        return m_analyzer.analyseFile(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string())), stripe, id, bpm,
                                      quality, playTime, perceived, peak, bitRate, nullptr);
    };
    for (const auto& format : formats)
    {
        SCOPED_TRACE(format.name);
        r = testsupport::runCommand(format.encode);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto cut = dir.path() / format.name;
        std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 3 / 10);
        // What another decoder makes of the cut file, written whole.
        const auto decoded = dir.path() / (std::string(format.name) + ".wav");
        testsupport::runCommand({"ffmpeg", "-v", "quiet", "-y", "-i", cut.string(), "-c:a", "pcm_s16le", decoded.string()});
        r = testsupport::runCommand({"soxi", "-D", decoded.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const double seconds = std::stod(r.output);
        ASSERT_GT(seconds, 4.0);
        ASSERT_LT(seconds, 8.0);
        int expectedTime = 0, playTime = 0;
        float expectedLoudness = 0.0f, loudness = 0.0f;
        ASSERT_TRUE(analyse(decoded, expectedTime, expectedLoudness));
        ASSERT_TRUE(analyse(cut, playTime, loudness));
        // The play time is counted in whole seconds.
        EXPECT_NEAR(playTime, seconds, 1.0);
        EXPECT_NEAR(playTime, expectedTime, 1);
        EXPECT_NEAR(loudness, expectedLoudness, 0.5f);
    }
}

} // namespace
