#include "DeckFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace deckfixture;
using engine::deck::AudioDeckBase;

namespace
{

class DeckPlaybackTest : public DeckTest
{
protected:
    // A track whose every sample tells its own frame number: frame f holds f / 2^17 (16-bit exact
    // up to 2^16 frames, so the ramp restarts every 65,536 frames).
    std::filesystem::path makeRamp(double seconds)
    {
        const size_t frames = static_cast<size_t>(seconds * 44100);
        std::string raw(frames * 4, '\0');
        for (size_t f = 0; f < frames; ++f)
        {
            const int16_t v = static_cast<int16_t>((f % 65536) / 2);
            std::memcpy(&raw[f * 4], &v, 2);
            std::memcpy(&raw[f * 4 + 2], &v, 2);
        }
        testsupport::writeFile(m_dir / "ramp.raw", raw);
        const auto wav = m_dir / "ramp.wav";
        tool({"sox", "-t", "s16", "-r", "44100", "-c", "2", (m_dir / "ramp.raw").string(), wav.string()});
        return wav;
    }
    static double frameOf(float sample) { return std::round(sample * 65536.0); }
};

TEST_F(DeckPlaybackTest, ASineAtTempo1Point1ReadsHigherWithoutKeyLockAndTheSameWithIt)
{
    const auto sine = makeWav("sine.wav", 6.0, {"sine", "1000", "vol", "0.5"});
    struct Case
    {
        const char* what;
        bool keyLock, psola, simple;
        double expected;
    };
    for (const Case& c : {Case{"no key lock", false, true, false, 1100.0}, Case{"PSOLA", true, true, false, 1000.0},
                          Case{"simple PSOLA", true, true, true, 1000.0},
                          Case{"time-stretch engine", true, false, false, 1000.0}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(load(sine));
        m_deck.setPitch(1.0f); // the speed settings survive a load
        m_deck.setTimeStretchFactor(1.0f);
        m_deck.setBPM(120.0f, 1.0f, true);
        m_deck.enableTimeStretch(c.keyLock);
        m_deck.setTimeStretchPSOLA(c.psola, c.simple);
        ASSERT_TRUE(m_deck.setTempoBPM(132.0f));
        EXPECT_NEAR(m_deck.getCurrentTempo(), 1.1f, 1e-4f);
        EXPECT_NEAR(m_deck.getCurrentKey(), c.keyLock ? 1.0f : 1.1f, 1e-4f);
        m_deck.start();
        const auto r = render(345 * 3); // 3 s
        EXPECT_NEAR(peakFrequency(r.left.data() + 44100, 65536, 44100.0), c.expected, 10.0); // the cases lie 100 Hz apart
        // The position moved at the tempo: 3 s played are 3.3 s of track.
        EXPECT_NEAR(m_deck.getPlayPosition(false, 0, true), 345 * 3 * 128 / 44.1 * 1.1, 15.0);
        m_deck.stop();
        // The report the application makes about once a second: nothing went wrong on the way.
        EXPECT_EQ(m_deck.reportAudioThreadFaults(), 0u);
    }
}

TEST_F(DeckPlaybackTest, KeyLockAtTempoOneKeepsTheHeardPositionExact)
{
    const auto ramp = makeRamp(3.0);
    for (bool psola : {false, true})
    {
        SCOPED_TRACE(psola ? "PSOLA" : "time-stretch engine");
        ASSERT_TRUE(load(ramp));
        m_deck.setTimeStretchPSOLA(psola, false);
        m_deck.enableTimeStretch(true);
        m_deck.start();
        render(200);
        const double heard = m_deck.getPlayPosition(false, 0, true) * 44.1;
        EXPECT_NEAR(heard, 200 * 128, 64.0);
        m_deck.stop();
        m_deck.enableTimeStretch(false);
    }
}

TEST_F(DeckPlaybackTest, ReversePlayMatchesTheReversedFile)
{
    const auto wav = makeWav("sweep.wav", 2.0, {"sine", "100-2000", "vol", "0.5"});
    const auto reversed = m_dir / "reversed.wav";
    tool({"sox", wav.string(), reversed.string(), "reverse"});
    ASSERT_TRUE(load(wav));
    m_deck.setPlayPosition(2000.0);
    m_deck.setReverse(true);
    m_deck.start();
    const Rendered r = render(600);
    const auto ref = writeWav("dummy.wav", r, 44100); // rendered, for a listener
    // Compare with sox's reversal: find the alignment within a few samples, then the difference.
    std::vector<float> expected;
    {
        const auto raw = m_dir / "rev.f32";
        tool({"sox", reversed.string(), "-t", "f32", "-c", "1", raw.string(), "remix", "1"});
        const std::string bytes = testsupport::readFile(raw);
        expected.resize(bytes.size() / 4);
        std::memcpy(expected.data(), bytes.data(), bytes.size());
    }
    double best = 1e9;
    for (int lag = -8; lag <= 8; ++lag)
    {
        double worst = 0;
        for (size_t i = 2000; i < 60000; ++i)
            worst = std::max(worst, static_cast<double>(std::fabs(r.left[i] - expected[i + lag])));
        best = std::min(best, worst);
    }
    EXPECT_LT(best, 0.01);
}

TEST_F(DeckPlaybackTest, PhonoEmphasisAtNormalSpeedLeavesTheSoundAlone)
{
    const auto wav = makeWav("music.wav", 2.0, {"sine", "200-3000", "vol", "0.4"});
    ASSERT_TRUE(load(wav));
    m_deck.start();
    const Rendered plain = render(300);
    ASSERT_TRUE(load(wav));
    m_deck.setPhonoFilter(true);
    const Rendered phono = render(300);
    m_deck.setPhonoFilter(false);
    float worst = 0;
    for (size_t i = 1000; i < plain.size(); ++i)
        worst = std::max(worst, std::fabs(plain.left[i] - phono.left[i]));
    EXPECT_LT(worst, 2e-3f);
}

TEST_F(DeckPlaybackTest, CueTriggersFireOncePerPass)
{
    const auto wav = makeWav("tone.wav", 3.0, {"sine", "300"});
    ASSERT_TRUE(load(wav));
    AudioDeckBase::CuePoint point;
    point.m_pos = 1000.0;
    m_deck.addCuePoint(point);
    m_deck.start();
    int triggers = 0;
    double overshoot = -1;
    auto play = [&](size_t blocks)
    {
        for (size_t i = 0; i < blocks; ++i)
        {
            block(nullptr);
            double o = 0;
            if (m_deck.fetchCueTrigger(0, &o))
            {
                ++triggers;
                overshoot = o;
            }
        }
    };
    play(500); // 1.45 s
    EXPECT_EQ(triggers, 1);
    EXPECT_GE(overshoot, -32 / 44.1);
    EXPECT_LE(overshoot, 256 / 44.1 + 128 / 44.1);
    m_deck.setPlayPosition(100.0);
    play(400);
    EXPECT_EQ(triggers, 2); // re-armed far before it, triggered again
}

TEST_F(DeckPlaybackTest, LoopJumpsCarryTheirOvershootAndCountRepeats)
{
    const auto ramp = makeRamp(2.0);
    for (bool smooth : {false, true})
    {
        SCOPED_TRACE(smooth ? "smooth" : "instant");
        AudioDeckBase::s_bSmoothTransitions = smooth;
        ASSERT_TRUE(load(ramp));
        m_deck.m_interpolation = 0; // plain sample copies at speed 1.0
        AudioDeckBase::CueLoop loop;
        loop.m_start = 200.0;
        loop.m_end = 400.0;
        loop.m_repeatLimit = 2;
        m_deck.setCueLoop(0, loop);
        m_deck.selectActiveCueLoop(0);
        m_deck.setCueLoopActive(true);
        m_deck.start();
        Rendered r;
        int jumps = 0;
        bool repeatOut = false;
        for (int i = 0; i < 600; ++i)
        {
            block(&r);
            jumps += m_deck.fetchCueLoopJump();
            repeatOut |= m_deck.fetchCueLoopRepeatOut();
        }
        EXPECT_EQ(jumps, 2);
        EXPECT_TRUE(repeatOut);
        EXPECT_EQ(m_deck.getCueLoopRepeatCount(), 0); // 8,192 frames past the end it returns to 0
        // The first jump: where the ramp first falls back.
        size_t at = 0;
        for (size_t i = 1; i < r.size() && !at; ++i)
            if (frameOf(r.left[i]) < frameOf(r.left[i - 1]))
                at = i;
        ASSERT_GT(at, 1u);
        const double end = 400.0 * 44.1, start = 200.0 * 44.1;
        if (!smooth)
        {
            // The frame after the jump continues from the start by the overshoot past the end
            // (the few source samples already fetched play out first).
            const double before = frameOf(r.left[at - 1]);
            EXPECT_NEAR(before, end, 48.0);
            EXPECT_NEAR(frameOf(r.left[at]) - start, before + 1 - end, 12.0);
        }
        else
        {
            // 96 samples mix the old position (from the sample heard, so a few samples repeat)
            // linearly into the new one, and no step is larger than the mix allows.
            const size_t jump = at;
            const double old48 = frameOf(r.left[jump]) + 48;
            const double new48 = frameOf(r.left[jump + 96]) - 48;
            EXPECT_NEAR(frameOf(r.left[jump + 48]), 0.5 * old48 + 0.5 * new48, 4.0);
            for (size_t i = jump; i < jump + 96; ++i)
                EXPECT_GT(frameOf(r.left[i + 1]) - frameOf(r.left[i]), -(end - start) / 90);
        }
        m_deck.stop();
    }
    AudioDeckBase::s_bSmoothTransitions = true;
}

TEST_F(DeckPlaybackTest, ScratchFollowsItsTarget)
{
    const auto wav = makeWav("tone.wav", 3.0, {"sine", "300"});
    ASSERT_TRUE(load(wav));
    m_deck.setPlayPosition(1000.0);
    render(10);
    const double startMs = m_deck.getPlayPosition(false, 0, true);
    m_deck.setScratchMode(1);
    m_deck.scratchMove(400); // 100 platter units of 1.5 ms
    render(400);
    EXPECT_NEAR(m_deck.getPlayPosition(false, 0, true) - startMs, 150.0, 3.0);
    m_deck.scratchMove(-800);
    render(400);
    EXPECT_NEAR(m_deck.getPlayPosition(false, 0, true) - startMs, -150.0, 3.0);
    m_deck.setScratchMode(0);
}

TEST_F(DeckPlaybackTest, PositionsLeadInAndUpdateSpans)
{
    const auto wav = makeWav("tone.wav", 3.0, {"sine", "300"});
    // Nothing loaded: silence, zero times, no title.
    EXPECT_EQ(m_deck.getTimePos(), 0.0f);
    EXPECT_STREQ(m_deck.getTitle(), "");
    EXPECT_TRUE(m_deck.isFinished());
    ASSERT_TRUE(load(wav));
    m_deck.setPlayPosition(12345.6);
    EXPECT_DOUBLE_EQ(m_deck.getPlayPosition(true, 777, true), 12345.6);
    EXPECT_NEAR(m_deck.getTimePos(), 12.3456f, 1e-4f);
    EXPECT_EQ(m_deck.convertPlayPosToSample(1000.0), 44100);
    EXPECT_EQ(m_deck.convertPlayPosToSample(22.7), 1001);
    EXPECT_EQ(m_deck.convertPlayPosToSample(-1.0), -43);

    m_deck.setPlayPosition(-60000.0);
    EXPECT_FLOAT_EQ(m_deck.getLeadInTimeRemain(), 30.0f);
    m_deck.setPlayPosition(-200.0);
    m_deck.start();
    render(10);
    EXPECT_NEAR(m_deck.getPlayPosition(false, 0, false), -200.0 + 10 * 128 / 44.1, 0.5);
    EXPECT_EQ(m_deck.getTimePos(), 0.0f);
    render(100);
    EXPECT_GT(m_deck.getPlayPosition(false, 0, false), 0.0);

    // An update span of no duration stands at its end, never a division by zero.
    m_deck.markUpdateStart(1000);
    m_deck.markUpdateEnd(0.0f);
    const double atEnd = m_deck.getPlayPosition(true, 1000, true);
    EXPECT_TRUE(std::isfinite(atEnd));
    EXPECT_NEAR(atEnd, m_deck.getPlayPosition(false, 0, true), 0.05);
    m_deck.markUpdateStart(2000);
    render(4);
    m_deck.markUpdateEnd(4 * 128 / 44.1f);
    const double a = m_deck.getPlayPosition(true, 2000, true), b = m_deck.getPlayPosition(true, 2011, true);
    EXPECT_NEAR(b - a, 4 * 128 / 44.1, 1.0);
    EXPECT_DOUBLE_EQ(m_deck.getPlayPosition(true, 900, true), a);
    m_deck.stop();
}

// The reader goes away only when no rendering uses it: loads and unloads race the audio thread.
TEST_F(DeckPlaybackTest, UnloadWaitsForTheRenderingInProgress)
{
    const auto wav = makeWav("tone.wav", 2.0, {"sine", "300"});
    std::atomic<bool> stop{false};
    m_deck.start();
    std::thread audio(
        [&]
        {
            AudioWave l, r;
            l.create(128, 44100);
            r.create(128, 44100);
            while (!stop)
            {
                QV::RealTimeScope guard;
                m_deck.putAudio(&l, &r);
            }
        });
    std::thread refresh(
        [&]
        {
            while (!stop)
                m_deck.fetchData(20);
        });
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(load(wav));
        m_deck.setPlayPosition(i * 10.0);
        m_deck.unload();
    }
    stop = true;
    audio.join();
    refresh.join();
    EXPECT_FALSE(m_deck.isLoaded());
}

// The deck form converts between times and frames while the load thread swaps tracks of two rates:
// each conversion is the loaded track's, or none (0) while no track is loaded.
TEST_F(DeckPlaybackTest, TimesAndFramesConvertWhileALoadThreadSwapsTheTrack)
{
    const auto at44 = makeWav("tone44.wav", 1.0, {"sine", "300"});
    const auto at48 = makeWav("tone48.wav", 1.0, {"sine", "300"}, 48000);
    std::atomic<bool> stop{false};
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 20; ++i)
            {
                EXPECT_TRUE(load(i % 2 ? at48 : at44));
                m_deck.unload();
            }
            stop = true;
        });
    bool right = true;
    while (!stop.load(std::memory_order_relaxed))
    {
        const double ms = m_deck.convertSampleToPlayPos(48000);
        const int frames = m_deck.convertPlayPosToSample(1000.0);
        right = right && (ms == 0.0 || ms == 1000.0 || std::fabs(ms - 48000 / 44.1) < 1e-6);
        right = right && (frames == 0 || frames == 44100 || frames == 48000);
    }
    loader.join();
    EXPECT_TRUE(right);
}

} // namespace
