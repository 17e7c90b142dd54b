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

} // namespace
