// The application's audio block over a real engine: runs cut into engine blocks, the output
// clock, the recording feed, the connected outputs and the mix export.
#include "app/ApplicationAudioBlock.h"

#include "engine/DisqoraEngine.h"
#include "foundation/RealTimeScope.h"
#include "recording/RecordFeed.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>


namespace
{

// A real engine with its application-side hooks stubbed. The update hook serves as a block
// counter, which lets the tests see how many blocks a run was cut into.
class CountingEngine : public engine::DisqoraEngine
{
public:
    void updateEnginePre(float) override { ++m_blocks; }
    void onAudioRunStop(Control*) override {}
    unsigned getOutputPosition(bool) override { return 0; }
    float getOutputBufferAdjust() override { return 0.0f; }
    bool processLoadDeck(unsigned, SmartPtr<ContentEntry>) override { return false; }
    bool processUnloadDeck(unsigned, bool) override { return false; }
    int m_blocks = 0;
};

// Recording feed that keeps totals instead of audio. It counts the left channel only and checks
// the right one by size.
class FeedDouble : public recording::RecordFeed
{
public:
    bool record(const AudioWave& left, const AudioWave& right) override
    {
        m_frames += left.getSize();
        // Once two sizes differ the flag stays false, so a single check at the end covers all
        // calls.
        m_equalSizes = m_equalSizes && left.getSize() == right.getSize();
        return true;
    }
    unsigned m_frames = 0;
    bool m_equalSizes = true;
};

// Puts the audio block on a real engine with two counting feeds and outputs that start out
// unconnected. A test calls start() first, since the block length is known only after the engine
// is initialised.
class ApplicationAudioBlockTest : public ::testing::Test
{
protected:
    void start(unsigned rate)
    {
        unsigned frames = 0;
        // The engine writes its block length into frames: 128 at 44100, 139 at 48000. The tests
        // take their run lengths from it.
        m_engine.initEngine(rate, frames, true, &m_app);
        m_engine.getDeckSet().pauseAutoRefresh(true);
        m_frames = frames;
        // Room for four blocks. The first test later runs eight at once to go past this limit on
        // purpose.
        m_block.prepare(frames * 4);
        m_block.setRecordFeeds(&m_broadcast, &m_record);
    }
    void TearDown() override { m_engine.deinitEngine(); }

    // Connects an output wave of the given length (0: not connected).
    static void connect(AudioWave& wave, unsigned frames, float fill)
    {
        // A wave that was never created has size 0, which is how an output counts as not
        // connected.
        if (frames == 0)
            return;
        wave.create(frames, 44100);
        // A fill other than zero makes written silence distinguishable from a buffer that was not
        // touched.
        std::fill(wave.getData(), wave.getData() + frames, fill);
    }
    void run(unsigned frames)
    {
        // The scope covers the audio call alone; creating waves and checking results stay outside
        // it.
        QV::RealTimeScope guard;
        m_block.processAudio(m_inputs, m_outputs, frames);
    }

    // The engine is given the application and the block refers to the engine, so the order of
    // these members keeps each alive longer than its user.
    AppBaseDouble m_app;
    CountingEngine m_engine;
    app::ApplicationAudioBlock m_block{m_engine};
    FeedDouble m_broadcast, m_record;
    AudioWave m_inputs[8];
    AudioWave m_outputs[6][2];
    unsigned m_frames = 0;
};

// With blocks of 128 frames the first run is 3 * 128 + 5 = 389 frames: three blocks render, yet
// the clock and both feeds advance by all 389.
TEST_F(ApplicationAudioBlockTest, RunsAreCutIntoWholeBlocksAndTheClockCountsEveryFrame)
{
    start(44100);
    for (auto& pair : m_outputs)
        connect(pair[0], 4 * m_frames, 0.5f), connect(pair[1], 4 * m_frames, 0.5f);
    // An empty run must neither render a block nor reach the feeds.
    run(0);
    EXPECT_EQ(m_engine.m_blocks, 0);
    EXPECT_EQ(m_record.m_frames, 0u);
    run(3 * m_frames + 5);
    EXPECT_EQ(m_engine.m_blocks, 3) << "only whole blocks render";
    EXPECT_EQ(m_block.getOutputFrames(), 3 * m_frames + 5);
    EXPECT_EQ(m_record.m_frames, 3 * m_frames + 5);
    EXPECT_EQ(m_broadcast.m_frames, 3 * m_frames + 5);
    EXPECT_TRUE(m_record.m_equalSizes);
    // Nothing plays: the master pair carries silence where blocks were flushed.
    EXPECT_EQ(m_outputs[0][0].getData()[0], 0.0f);
    EXPECT_NE(m_block.getLastAudioTicks(), 0u);

    // A run longer than the feed was prepared for still renders; the feed takes what fits.
    run(8 * m_frames);
    EXPECT_EQ(m_engine.m_blocks, 11);
    // The feed was prepared for 4 * 128 = 512 frames, so of the 1024 in this run it takes 512 and
    // ends at 389 + 512 = 901.
    EXPECT_EQ(m_record.m_frames, 3 * m_frames + 5 + 4 * m_frames);
}

// Each pair has one side connected. That side must turn from 0.5 to silence, and the missing side
// must be left at size 0 instead of being created.
TEST_F(ApplicationAudioBlockTest, OnlyConnectedOutputsAreWrittenAndAOneSidedPairIsFlushed)
{
    start(44100);
    connect(m_outputs[0][1], m_frames, 0.5f); // master: right only
    connect(m_outputs[1][0], m_frames, 0.5f); // monitor: left only
    run(m_frames);
    EXPECT_EQ(m_outputs[0][1].getData()[0], 0.0f);
    EXPECT_EQ(m_outputs[1][0].getData()[0], 0.0f);
    EXPECT_EQ(m_outputs[0][0].getSize(), 0u) << "never written";
    EXPECT_EQ(m_outputs[1][1].getSize(), 0u);
}

TEST_F(ApplicationAudioBlockTest, TheOutputClockCountsMillisecondsOnA44kTimeBaseAtEveryRate)
{
    start(48000);
    EXPECT_EQ(m_frames, 139u);
    unsigned rendered = 0;
    // Blocks of 139 frames fit 317 times into 44100, which makes 44063 frames.
    while (rendered + m_frames <= 44100)
    {
        run(m_frames);
        rendered += m_frames;
    }
    // The remaining 37 frames are less than a block but still count on the clock, so the total is
    // exactly 44100.
    run(44100 - rendered);
    EXPECT_EQ(m_block.getOutputFrames(), 44100u);
    // The engine runs at 48000, yet 44100 frames read as 1000 ms: the clock divides by 44.1
    // whatever the rate.
    EXPECT_EQ(m_block.getOutputPosition(0.0f), 1000u);
    // The argument shifts the position in milliseconds. 1000 - 2000 would be negative and is held
    // at 0; a sum beyond 32 bits is held at the largest unsigned value, as the next line shows.
    EXPECT_EQ(m_block.getOutputPosition(-2000.0f), 0u);
    EXPECT_EQ(m_block.getOutputPosition(5e9f), 4294967295u);
}

// With no deck loading, the export fills two empty waves with one block each and moves the clock
// and the engine on by that block.
TEST_F(ApplicationAudioBlockTest, ExportRendersOneBlockOfTheRecordingFeedUnlessADeckLoads)
{
    start(44100);
    AudioWave left, right;
    EXPECT_TRUE(m_block.processAudioExport(left, right));
    EXPECT_EQ(left.getSize(), m_frames);
    EXPECT_EQ(right.getSize(), m_frames);
    EXPECT_EQ(m_block.getOutputFrames(), m_frames);
    EXPECT_EQ(m_engine.m_blocks, 1);
}

// A track played by deck A through the whole audio path at each engine rate: the master pair
// is written to WAV and measured with sox.
TEST(ApplicationAudioPath, TheMasterPairCarriesTheDeckAtEveryEngineRate)
{
    // This test has no fixture, so it brings up the file types itself and takes them down in
    // reverse order at the end.
    QV::GP::FileTypeManager::init();
    DisqoraFileTypes::staticInit();
    testsupport::TempDir dir;
    struct Case
    {
        unsigned rate, block;
    };
    for (const Case& c : {Case{44100, 128}, Case{48000, 139}, Case{88200, 256}, Case{96000, 279}})
    {
        SCOPED_TRACE(c.rate);
        const auto track = dir / ("tone" + std::to_string(c.rate) + ".wav");
        // Three seconds of tone at the engine's own rate, longer than the one second played below,
        // so the track cannot run out during the measurement.
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", std::to_string(c.rate), "-c", "2", "-b", "16",
                                           track.string(), "synth", "3", "sine", "1000", "vol", "0.5"})
                      .exitCode,
                  0);
        AppBaseDouble app;
        CountingEngine engine;
        unsigned frames = 0;
        ASSERT_TRUE(engine.initEngine(c.rate, frames, true, &app));
        ASSERT_EQ(frames, c.block);
        engine.getDeckSet().pauseAutoRefresh(true);
        app::ApplicationAudioBlock block(engine);
        block.prepare(frames);

        SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(track.string())));
        ASSERT_TRUE(engine.getDeckSet().loadDeck(0, entry, 120.0f, 1.0f, false, false));
        // Loading takes time and auto refresh is paused, so the loop drives the refresh itself,
        // for at most 500 waits of 10 ms, about five seconds. The assertion after it tells a
        // loaded deck from a timeout.
        for (int i = 0; i < 500 && !engine.getDeckSet().getDeck(0)->isLoaded(); ++i)
        {
            engine.getDeckSet().refreshAudio(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(engine.getDeckSet().getDeck(0)->isLoaded());
        engine.getControls().getControlByID(engine::DeckPlayPause)->setValue(0, 1);

        AudioWave inputs[8];
        AudioWave outputs[6][2];
        outputs[0][0].create(frames, c.rate);
        outputs[0][1].create(frames, c.rate);
        std::string raw;
        // The division drops the remainder: at 44100 it gives 344 blocks of 128, or 44032 frames,
        // just short of a second.
        for (unsigned i = 0; i < c.rate / frames; ++i) // one second
        {
            // The refresh stays outside the real-time scope, which is meant for the audio call
            // only.
            engine.getDeckSet().refreshAudio(true);
            {
                QV::RealTimeScope guard;
                block.processAudio(inputs, outputs, frames);
            }
            for (unsigned f = 0; f < frames; ++f)
            {
                // Interleaves left and right as raw 4-byte floats, the layout sox is told to read
                // as two-channel f32.
                raw.append(reinterpret_cast<const char*>(outputs[0][0].getData() + f), 4);
                raw.append(reinterpret_cast<const char*>(outputs[0][1].getData() + f), 4);
            }
        }
        const auto rawPath = dir / ("master" + std::to_string(c.rate) + ".f32");
        const auto wav = dir / ("master" + std::to_string(c.rate) + ".wav");
        testsupport::writeFile(rawPath, raw);
        ASSERT_EQ(testsupport::runCommand({"sox", "-t", "f32", "-r", std::to_string(c.rate), "-c", "2",
                                           rawPath.string(), "-b", "16", wav.string()})
                      .exitCode,
                  0);
        // The last half second: a 1 kHz tone of clear level.
        const auto stat = testsupport::runCommand({"sox", wav.string(), "-n", "remix", "1", "trim", "0.5", "stat"});
        ASSERT_EQ(stat.exitCode, 0) << stat.output;
        const auto at = stat.output.find("RMS     amplitude:");
        ASSERT_NE(at, std::string::npos) << stat.output;
        // The label is 18 characters long, inner blanks included, so the number starts after it. A
        // full 0.5 sine has an RMS near 0.35; the low limit only asks for a clearly audible tone.
        EXPECT_GT(std::stod(stat.output.substr(at + 18)), 0.05) << stat.output;
        const auto freq = stat.output.find("Rough   frequency:");
        ASSERT_NE(freq, std::string::npos);
        // The frequency is sox's rough estimate, hence the margin of 30 Hz.
        EXPECT_NEAR(std::stod(stat.output.substr(freq + 18)), 1000.0, 30.0);
        engine.deinitEngine();
    }
    DisqoraFileTypes::staticDeinit();
    QV::GP::FileTypeManager::deInit();
}

} // namespace
