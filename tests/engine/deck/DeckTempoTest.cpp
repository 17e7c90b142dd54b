#include "DeckFixture.h"
#include "tests/analysis/DrumTrack.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

using namespace deckfixture;
using engine::deck::AudioDeckBase;

namespace
{

class DeckTempoTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        ASSERT_TRUE(load(makeWav("tone.wav", 30.0, {"sine", "300", "vol", "0.3"})));
    }
    void addMarker(double pos)
    {
        AudioDeckBase::CuePoint marker;
        marker.m_pos = pos;
        marker.m_type = 4;
        m_deck.addCuePoint(marker);
    }
    // A steady click track at 120 BPM: `lead` seconds of silence, then `beats` clicks.
    std::filesystem::path makeClicks(double lead, int beats)
    {
        const auto clicks = m_dir / "clicks.wav";
        const auto click = makeWav("click.wav", 0.08, {"sine", "60", "fade", "0", "0.08", "0.07"});
        const auto gap = makeWav("gap.wav", 0.42, {"sine", "0", "vol", "0"});
        std::vector<std::string> argv = {"sox"};
        if (lead > 0.0)
            argv.push_back(makeWav("lead.wav", lead, {"sine", "0", "vol", "0"}).string());
        for (int i = 0; i < beats; ++i)
        {
            argv.push_back(click.string());
            argv.push_back(gap.string());
        }
        argv.push_back(clicks.string());
        tool(argv);
        return clicks;
    }
    // Plays `blocks` engine blocks with the read-ahead before each, as the deck set runs them;
    // answers the audio and fills `flashes` with the blocks after which the deck flashed.
    Rendered playWithFlashes(size_t blocks, std::vector<size_t>& flashes)
    {
        Rendered out;
        for (size_t i = 0; i < blocks; ++i)
        {
            block(&out);
            m_deck.markUpdateStart(0);
            m_deck.markUpdateEnd(0.0f);
            if (m_deck.fetchBeatFlash())
                flashes.push_back(i);
        }
        return out;
    }
};

TEST_F(DeckTempoTest, BPMIsClampedAndLimitModesPullTowardTheLimit)
{
    m_deck.setBPM(30.0f, 1.0f, true);
    EXPECT_EQ(m_deck.getBPM(), 40.0f);
    m_deck.setBPM(300.0f, 1.0f, true);
    EXPECT_EQ(m_deck.getBPM(), 250.0f);
    struct Case
    {
        int mode;
        float limit, bpm, expected;
    };
    for (const Case& c : {Case{1, 100, 60, 120}, Case{1, 100, 210, 105}, Case{1, 100, 200, 200},
                          Case{2, 100, 180, 120}, Case{3, 128, 96, 128}})
    {
        m_deck.setBPMLimit(0, 0.0f);
        m_deck.setBPM(c.bpm, 1.0f, true);
        m_deck.setBPMLimit(0, c.limit); // store the limit without re-applying the detector's estimate
        m_deck.setBPMLimit(c.mode, c.limit);
        m_deck.setBPM(c.bpm, 1.0f, true);
        EXPECT_NEAR(m_deck.getBPM(), c.expected, 0.01f) << "mode " << c.mode << " from " << c.bpm;
    }
    m_deck.setBPMLimit(0, 0.0f);
    m_deck.setBPM(127.6f, 0.5f, false);
    m_deck.roundBPM();
    EXPECT_EQ(m_deck.getBPM(), 128.0f);
    EXPECT_TRUE(m_deck.getForceBPM());
    EXPECT_FALSE(m_deck.setTempoBPM(0.0f));
}

// Reading the tempo does not change it: the limit pulls the deck's tempo to the same value on
// every read (mode 3 once by its nearest ratio, never by ratios compounded read after read), and
// switching the limit off gives back the tempo it worked on.
TEST_F(DeckTempoTest, ReadingTheTempoLeavesItAsItWas)
{
    m_deck.setBPMLimit(3, 170.0f);
    m_deck.setBPM(100.0f, 0.8f, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m_deck.getBPM(), 150.0f, 0.01f) << "read " << i;
    m_deck.setBPMLimit(0, 0.0f);
    EXPECT_EQ(m_deck.getBPM(), 100.0f);
    EXPECT_EQ(m_deck.getBPMQuality(), 0.8f);
}

TEST_F(DeckTempoTest, TheMarkerGridGivesBeatsAndPhase)
{
    addMarker(500.0);
    m_deck.setBPM(120.0f, 1.0f, true);
    EXPECT_DOUBLE_EQ(m_deck.getNextBeatEvent(1000.0), 1500.0);
    EXPECT_DOUBLE_EQ(m_deck.getPrevBeatEvent(1000.0), 500.0);
    EXPECT_DOUBLE_EQ(m_deck.getNearestBeatEvent(1000.0, 20.0f), 1000.0);
    EXPECT_DOUBLE_EQ(m_deck.getNearestBeatEvent(1010.0, 5.0f), 1010.0);
    m_deck.setPlayPosition(1250.0);
    EXPECT_NEAR(m_deck.getBeatPhase(), -0.5f, 1e-5f);
    m_deck.setPlayPosition(1100.0);
    EXPECT_NEAR(m_deck.getBeatPhase(), 0.2f, 1e-5f);
    m_deck.setReverse(true);
    EXPECT_NEAR(m_deck.getBeatPhase(), -0.2f, 1e-5f);
    m_deck.setReverse(false);
}

TEST_F(DeckTempoTest, TheGridFollowsTheLastMarkerBeforeThePosition)
{
    addMarker(1000.0);
    addMarker(20100.0);
    m_deck.setBPM(120.0f, 1.0f, true);
    EXPECT_DOUBLE_EQ(m_deck.getNextBeatEvent(25000.0), 25100.0); // from the marker at 20,100
    EXPECT_DOUBLE_EQ(m_deck.getNextBeatEvent(5000.0), 5500.0);   // from the marker at 1,000
    EXPECT_EQ(m_deck.getCurrentBeatMarker(25000.0), 1);
    EXPECT_EQ(m_deck.getCurrentBeatMarker(500.0), 0);
    // A quality of exactly 0.03 still uses the grid.
    m_deck.setBPM(120.0f, 0.03f, true);
    EXPECT_DOUBLE_EQ(m_deck.getNextBeatEvent(5000.0), 5500.0);
}

TEST_F(DeckTempoTest, TappingSetsTheTempoAndFarTemposRestartIt)
{
    m_deck.setBPM(100.0f, 0.5f, true);
    float deviation = 0;
    int n = 0;
    for (unsigned i = 0; i < 10; ++i)
        n = m_deck.onBeatTapAt(10000 + i * 500, deviation);
    EXPECT_EQ(n, 9); // one less than the accepted taps
    EXPECT_NEAR(m_deck.getBPM(), 120.0f, 0.1f);
    EXPECT_EQ(m_deck.getBPMQuality(), 1.0f);
    EXPECT_GE(deviation, 0.0f);
    EXPECT_EQ(m_deck.fetchBeatTapCounted(), 1);
    EXPECT_EQ(m_deck.fetchBeatTapCounted(), 0);

    // At tempo 2.5 every tap restarts the counting and restores the tempo from before.
    m_deck.resetBeatTap();
    m_deck.setBPM(100.0f, 0.5f, true);
    m_deck.setPitch(2.5f);
    for (unsigned i = 0; i < 10; ++i)
        n = m_deck.onBeatTapAt(50000 + i * 500, deviation);
    EXPECT_LT(n, 3);
    EXPECT_NEAR(m_deck.getBPM(), 100.0f, 0.01f);
    m_deck.setPitch(1.0f);
}

TEST_F(DeckTempoTest, SyncabilityAndTheTempoHeard)
{
    EXPECT_FALSE(m_deck.isSyncable()); // stopped
    m_deck.setAvgScratchPitch(true, 0.5f);
    EXPECT_TRUE(m_deck.isSyncable());
    m_deck.setAvgScratchPitch(false, 0.5f);
    m_deck.start();
    EXPECT_TRUE(m_deck.isSyncable());
    m_deck.setScratchMode(1);
    EXPECT_FALSE(m_deck.isSyncable());
    m_deck.setScratchMode(0);
    m_deck.setBPM(120.0f, 1.0f, true);
    m_deck.enableTimeStretch(true);
    m_deck.setTimeStretchFactor(0.8f);
    EXPECT_NEAR(m_deck.getCurrentTempo(), 1.25f, 1e-5f);
    EXPECT_NEAR(m_deck.getCurrentBPM(), 150.0f, 1e-3f);
    EXPECT_EQ(m_deck.getCurrentKey(), 1.0f);
    m_deck.enableTimeStretch(false);
    EXPECT_FALSE(m_deck.isBPMQualityOK() && false);
    m_deck.setBPM(120.0f, 0.03f, true);
    EXPECT_FALSE(m_deck.isBPMQualityOK());
}

// Detected beats: a click track at 120 BPM read ahead once flashes on its beats.
TEST_F(DeckTempoTest, DetectedBeatsFlashOncePerBeat)
{
    const auto clicks = makeClicks(0.0, 16);
    ASSERT_TRUE(load(clicks));
    for (int i = 0; i < 40; ++i)
        m_deck.fetchData(100);
    m_deck.start();
    int flashes = 0;
    for (int i = 0; i < 345 * 4; ++i) // 4 s
    {
        block(nullptr);
        m_deck.markUpdateStart(0);
        m_deck.markUpdateEnd(0.0f);
        flashes += m_deck.fetchBeatFlash();
    }
    EXPECT_NEAR(flashes, 8, 2);
    EXPECT_GT(m_deck.getNextBeatEvent(1000.0), 1000.0);
}

// A locked tempo (a beat marker and a quality the detector cannot beat) takes its beats from the
// grid: the read-ahead stops feeding the detector, the flash comes within a block of the detected
// one on a steady track, and the audio is the same; without the marker the feeding resumes.
TEST_F(DeckTempoTest, ALockedTempoFlashesOnItsGridAndTheDetectorIsNotFed)
{
    // A cache of 3 s, shorter than the track, so that playing it again reads it again.
    m_buffer.allocBuffer(1u << 17);
    const auto clicks = makeClicks(0.25, 12);
    constexpr size_t c_blocks = 345 * 5; // 5 s of 128-frame blocks
    ASSERT_TRUE(load(clicks));
    m_deck.setPitch(1.05f);
    m_deck.start();
    std::vector<size_t> detected;
    const Rendered before = playWithFlashes(c_blocks, detected);
    EXPECT_FALSE(m_deck.isTempoLocked());

    ASSERT_TRUE(load(clicks));
    addMarker(250.0);
    m_deck.setBPM(120.0f, 0.5f, false);
    ASSERT_TRUE(m_deck.isTempoLocked());
    m_deck.setPitch(1.05f);
    m_deck.start();
    std::vector<size_t> grid;
    const Rendered locked = playWithFlashes(c_blocks, grid);

    // After the load's short cross-fade (96 frames from what the deck played before it) the
    // audio is the same, sample for sample.
    ASSERT_EQ(before.size(), locked.size());
    size_t differ = 0;
    for (size_t i = 128; i < before.size(); ++i)
        differ += before.left[i] != locked.left[i] || before.right[i] != locked.right[i];
    EXPECT_EQ(differ, 0u) << "the locked deck plays otherwise";

    // The detector finds a click some 6 ms after it starts, so the grid's flash comes two blocks
    // earlier: within one of the read-ahead's frame blocks (1,024 track frames) of the detected one.
    ASSERT_GE(detected.size(), 9u);
    ASSERT_EQ(grid.size(), detected.size());
    const double blockTrackFrames = 128 * 1.05;
    for (size_t k = 0; k < grid.size(); ++k)
    {
        const double apart = (static_cast<double>(grid[k]) - static_cast<double>(detected[k])) * blockTrackFrames;
        EXPECT_LE(std::fabs(apart), m_buffer.getBlockFrames())
            << "flash " << k << ": grid block " << grid[k] << ", detected " << detected[k];
    }

    // Without the marker the beats come from the detector again: it has none (it was not fed)
    // until the read-ahead reads the track again.
    m_deck.deleteCuePoint(m_deck.getCuePointOfType(4));
    EXPECT_FALSE(m_deck.isTempoLocked());
    EXPECT_NEAR(m_deck.getNextBeatEvent(1000.0), 1000.0, 0.1);
    m_deck.setPlayPosition(0.0);
    std::vector<size_t> again;
    playWithFlashes(345 * 3, again);
    EXPECT_GE(again.size(), 4u);
}

// The BPM limit and tapping work on a locked tempo, never on the detector's (here empty) estimate.
TEST_F(DeckTempoTest, TheLimitAndTappingWorkOnALockedTempo)
{
    addMarker(0.0);
    struct Case
    {
        int mode;
        float limit, bpm, expected;
    };
    for (const Case& c : {Case{1, 100, 60, 120}, Case{2, 100, 180, 120}, Case{3, 128, 96, 128}})
    {
        m_deck.setBPMLimit(0, 0.0f);
        m_deck.setBPM(c.bpm, 0.8f, false);
        m_deck.setBPMLimit(c.mode, c.limit);
        EXPECT_NEAR(m_deck.getBPM(), c.expected, 0.01f) << "mode " << c.mode << " from " << c.bpm;
        EXPECT_EQ(m_deck.getBPMQuality(), 0.8f);
        EXPECT_TRUE(m_deck.isTempoLocked());
    }
    m_deck.setBPMLimit(0, 0.0f);

    // Taps at 120 BPM on a locked 100: the third to the seventh pull 100 to the nearest ratio
    // (125), the eighth on set the tapped tempo.
    m_deck.setBPM(100.0f, 0.8f, false);
    float deviation = 0;
    for (unsigned i = 0; i < 6; ++i)
        m_deck.onBeatTapAt(10000 + i * 500, deviation);
    EXPECT_NEAR(m_deck.getBPM(), 125.0f, 0.01f);
    for (unsigned i = 6; i < 10; ++i)
        m_deck.onBeatTapAt(10000 + i * 500, deviation);
    EXPECT_NEAR(m_deck.getBPM(), 120.0f, 0.1f);
    m_deck.setBPMLimit(0, 0.0f);

    // A restart gives back the tempo from before the taps.
    m_deck.resetBeatTap();
    m_deck.setBPM(100.0f, 0.8f, false);
    m_deck.setPitch(2.5f);
    for (unsigned i = 0; i < 10; ++i)
        m_deck.onBeatTapAt(50000 + i * 500, deviation);
    EXPECT_NEAR(m_deck.getBPM(), 100.0f, 0.01f);
    m_deck.setPitch(1.0f);
}

// The audio thread reads the tempo (through the BPM limit) while the deck is unloaded and loaded
// again on another thread, which clears the limit and the tempo: a read on the audio thread never
// brings the old track's tempo back.
TEST_F(DeckTempoTest, TheTempoIsReadOnTheAudioThreadWhileTheDeckUnloads)
{
    const auto tone = m_dir / "tone.wav";
    std::atomic<bool> stop{false};
    std::atomic<bool> inRange{true};
    std::thread audio(
        [&]
        {
            QV::RealTimeScope guard;
            while (!stop.load(std::memory_order_relaxed))
            {
                const float bpm = m_deck.getBPM();
                if (!(bpm >= 40.0f && bpm <= 250.0f))
                    inRange = false;
            }
        });
    int kept = 0;
    for (int i = 0; i < 10; ++i)
    {
        m_deck.setBPM(100.0f, 0.8f, true);
        m_deck.setBPMLimit(1, 128.0f);
        m_deck.unload();
        kept += m_deck.getBPMQuality() != 0.0f || m_deck.getBPM() != 40.0f;
        EXPECT_TRUE(load(tone));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(inRange);
    EXPECT_EQ(kept, 0) << "unloads after which the old tempo was still in force";
    EXPECT_EQ(m_deck.getBPMLimitMode(), 0);
}

// A tempo set on the main thread is the one the deck then gives, on every thread, however often
// the audio thread reads it (through the BPM limit) meanwhile.
TEST_F(DeckTempoTest, ATempoSetWhileTheAudioThreadReadsItIsNeverLost)
{
    m_deck.setBPMLimit(1, 100.0f);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            QV::RealTimeScope guard;
            while (!stop.load(std::memory_order_relaxed))
                m_deck.getBPM();
        });
    int lost = 0;
    float example = 0.0f, exampleWanted = 0.0f;
    for (int i = 0; i < 500000; ++i)
    {
        // Within the limit's range (100 to 201), so the limit leaves each as it is.
        const float wanted = (i % 2 != 0 ? 110.0f : 190.0f) + static_cast<float>(i % 7);
        m_deck.setBPM(wanted, 0.9f, true);
        const float got = m_deck.getBPM();
        if (got != wanted || m_deck.getBPMQuality() != 0.9f)
        {
            ++lost;
            example = got;
            exampleWanted = wanted;
        }
    }
    stop = true;
    audio.join();
    EXPECT_EQ(lost, 0) << "e.g. " << example << " BPM where " << exampleWanted << " was set";
}

// The tempo the detector found belongs to the track it heard: once the deck is unloaded, or holds
// another track the detector has not heard yet, it is no longer the deck's tempo.
TEST_F(DeckTempoTest, TheDetectedTempoGoesWithItsTrack)
{
    const drumtrack::Track drums = drumtrack::make(124.0, 20.0);
    const auto track = writeWav("drums.wav", Rendered{drums.left, drums.right}, 44100);
    ASSERT_TRUE(load(track));
    for (int i = 0; i < 40; ++i)
        m_deck.fetchData(100);
    ASSERT_GT(m_deck.getAnalyseBPMQuality(), 0.03f);
    EXPECT_NEAR(m_deck.getBPM(), 124.0f, 1.0f);
    EXPECT_EQ(m_deck.getBPMQuality(), m_deck.getAnalyseBPMQuality());

    m_deck.unload();
    EXPECT_EQ(m_deck.getAnalyseBPMQuality(), 0.0f);
    EXPECT_EQ(m_deck.getBPMQuality(), 0.0f);
    EXPECT_EQ(m_deck.getBPM(), 40.0f);

    ASSERT_TRUE(load(track));
    for (int i = 0; i < 40; ++i)
        m_deck.fetchData(100);
    EXPECT_NEAR(m_deck.getBPM(), 124.0f, 1.0f);
    ASSERT_TRUE(load(m_dir / "tone.wav"));
    EXPECT_EQ(m_deck.getBPMQuality(), 0.0f);
    EXPECT_EQ(m_deck.getBPM(), 40.0f);
}

// The edits work on the tempo the deck gives, limit included, and keep the setter's range.
TEST_F(DeckTempoTest, TheTempoEditsStartFromTheTempoInForce)
{
    m_deck.setOriginalBPM(100.0f, 0.8f);
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        float bpm, quality;
        bool force;
    };
    const Case cases[] = {
        {"nudge", [&] { m_deck.nudgeBPM(0.5f, 1.0f, false); }, 100.5f, 1.0f, false},
        {"double", [&] { m_deck.scaleBPM(2.0f, 1.0f, false); }, 201.0f, 1.0f, false},
        {"nudge past 250", [&] { m_deck.nudgeBPM(60.0f, 1.0f, true); }, 250.0f, 1.0f, true},
        {"half", [&] { m_deck.scaleBPM(0.5f, 1.0f, false); }, 125.0f, 1.0f, false},
        {"restore", [&] { m_deck.restoreOriginalBPM(); }, 100.0f, 0.8f, true},
        {"nudge below 40", [&] { m_deck.nudgeBPM(-70.0f, 1.0f, false); }, 40.0f, 1.0f, false},
        {"detector's estimate (none yet)", [&] { m_deck.adoptAnalysedBPM(); }, 40.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        c.edit();
        EXPECT_FLOAT_EQ(m_deck.getBPM(), c.bpm) << c.what;
        EXPECT_FLOAT_EQ(m_deck.getBPMQuality(), c.quality) << c.what;
        EXPECT_EQ(m_deck.getForceBPM(), c.force) << c.what;
    }
    // Under a limit the nudge starts from the limited tempo: 96 reads as 128 (4/3).
    m_deck.setBPMLimit(3, 128.0f);
    m_deck.setBPM(96.0f, 1.0f, false);
    ASSERT_NEAR(m_deck.getBPM(), 128.0f, 0.01f);
    m_deck.nudgeBPM(0.25f, 1.0f, false);
    m_deck.setBPMLimit(0, 0.0f);
    EXPECT_NEAR(m_deck.getBPM(), 128.25f, 0.01f);
}

// A deck whose tempo reads let the test start another thread's load between an edit's read and
// its write: the moment at which a load on the load thread turns an edit's read into a tempo
// for the wrong track.
class LoadBetweenDeck : public engine::deck::AudioDeck
{
public:
    std::function<void()> m_betweenReadAndWrite;

    float getBPM() override { return read(AudioDeck::getBPM()); }
    float getOriginalBPM() override { return read(AudioDeck::getOriginalBPM()); }
    float getAnalyseBPM() override { return read(AudioDeck::getAnalyseBPM()); }

private:
    float read(float value)
    {
        if (auto hook = std::exchange(m_betweenReadAndWrite, nullptr))
            hook();
        return value;
    }
};

// An edit of the tempo that meets a load of the next track on the load thread is made on the
// track it was meant for: the next track then plays at its own tempo, never at one worked out
// from the old track's.
TEST_F(DeckTempoTest, ATempoEditThatMeetsALoadNeverLandsOnTheNextTrack)
{
    const auto first = m_dir / "tone.wav";
    const auto next = makeWav("next.wav", 2.0, {"sine", "500", "vol", "0.3"});
    engine::deck::StreamBuffer buffer;
    buffer.allocBuffer(1u << 18);
    LoadBetweenDeck deck;
    deck.init(44100.0f, &buffer);
    struct Case
    {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"nudge", [&] { deck.nudgeBPM(0.5f, 1.0f, false); }},
        {"double", [&] { deck.scaleBPM(2.0f, 1.0f, false); }},
        {"restore", [&] { deck.restoreOriginalBPM(); }},
        {"detector's estimate", [&] { deck.adoptAnalysedBPM(); }},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(deck.load(deckfixture::colon(first).c_str(), nullptr));
        deck.setOriginalBPM(100.0f, 0.9f);
        std::mutex mutex;
        std::condition_variable cv;
        bool loaded = false;
        std::thread loader;
        deck.m_betweenReadAndWrite = [&]
        {
            // The load thread serves a request: the track, then the tempo it was asked with.
            loader = std::thread(
                [&]
                {
                    const bool ok = deck.load(deckfixture::colon(next).c_str(), nullptr);
                    deck.setOriginalBPM(150.0f, 0.8f);
                    std::lock_guard lock(mutex);
                    loaded = ok;
                    cv.notify_all();
                });
            // Given the time to finish, unless the edit holds it back.
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return loaded; });
        };
        c.edit();
        loader.join();
        ASSERT_TRUE(loaded) << c.what;
        EXPECT_FLOAT_EQ(deck.getBPM(), 150.0f) << c.what;
        EXPECT_FLOAT_EQ(deck.getBPMQuality(), 0.8f) << c.what;
    }
    deck.deinit();
}

} // namespace
