/*
 * Checks what a deck puts out and where its position goes, by rendering blocks of 128 frames and
 * comparing positions in milliseconds before and after. The deck tests start from a 10 s tone
 * placed at 2000 ms, change one control such as stop, wind, bend or a jump, and let some blocks
 * pass before measuring. The radio test replaces that track with a stream from a double, whose
 * static switches decide whether it opens and when it is ready.
 */
#include "DeckFixture.h"

#include "audiofiles/AudioStream.h"
#include "tests/support/LogLines.h"

#include <atomic>

using namespace deckfixture;
using engine::deck::AudioDeck;

namespace
{

class DeckRenderingTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        ASSERT_TRUE(load(makeWav("tone.wav", 10.0, {"sine", "300", "vol", "0.5"})));
        m_deck.setPlayPosition(2000.0);
        // One block is rendered here so that the jump to 2000 ms is under way before a test
        // begins.
        render(1);
    }
    double position() { return m_deck.getPlayPosition(false, 0, true); }
};

TEST_F(DeckRenderingTest, AStoppedDeckFadesToSilenceWithinABlockAndStaysPut)
{
    m_deck.start();
    render(20);
    m_deck.stop();
    // These two blocks take up the fade; the ten after them must be exactly zero.
    render(2);
    const double at = position();
    const Rendered r = render(10);
    for (float x : r.left)
        ASSERT_EQ(x, 0.0f);
    EXPECT_DOUBLE_EQ(position(), at);
}

TEST_F(DeckRenderingTest, SpeedFromWindBendPhaseAndItsLimit)
{
    struct Case
    {
        const char* what;
        bool running;
        float pitch, wind, phase;
        double msPerBlock; // position change per block
        // Zero means the pitch is not checked for this case.
        float currentPitch;
    };
    const double block = 128 / 44.1;
    // Phase adjust adds to the pitch: 1.0 - 1.5 = -0.5, so the deck runs backwards by about 1.45
    // ms a block. At the limit of 8 a block covers about 23.2 ms, while getCurrentPitch still
    // reports the 20 that was set.
    for (const Case& c : {Case{"wind while stopped", false, 1.0f, 2.0f, 0.0f, 2 * block, 0.0f},
                          Case{"phase adjust turns the direction", true, 1.0f, 0.0f, -1.5f, -0.5 * block, 1.0f},
                          Case{"a speed of 20 plays at 8", true, 20.0f, 0.0f, 0.0f, 8 * block, 20.0f}})
    {
        SCOPED_TRACE(c.what);
        m_deck.setPlayPosition(5000.0);
        m_deck.setPitch(c.pitch);
        m_deck.setWindSpeed(c.wind);
        m_deck.setPitchPhaseAdjust(c.phase);
        // Starting and stopping hard-set the platter, so the speed is there at once.
        m_deck.stop();
        m_deck.start();
        if (!c.running)
            m_deck.stop();
        render(40);
        const double before = position();
        render(10);
        // The tolerance is 5 % of the expected step; fabs keeps it positive for the backward case,
        // as a negative one could never pass.
        EXPECT_NEAR((position() - before) / 10, c.msPerBlock, 0.05 * std::fabs(c.msPerBlock));
        if (c.currentPitch != 0.0f)
            EXPECT_FLOAT_EQ(m_deck.getCurrentPitch(), c.currentPitch);
        m_deck.setPitch(1.0f);
        m_deck.setWindSpeed(0.0f);
        m_deck.setPitchPhaseAdjust(0.0f);
    }
}

TEST_F(DeckRenderingTest, PitchBendGrowsPerBlockAndATinyBendIsNone)
{
    m_deck.start();
    m_deck.setPitchBend(1.0f);
    render(300); // full bend after 300 blocks adds 1.0
    const double before = position();
    render(10);
    // Pitch 1.0 plus a bend of 1.0 doubles the step, to about 5.8 ms a block.
    EXPECT_NEAR((position() - before) / 10, 2 * 128 / 44.1, 0.1);
    m_deck.setPitchBend(0.0005f);
    render(70); // the bend is gone at once; the platter slews back within 63 blocks
    const double after = position();
    render(10);
    EXPECT_NEAR((position() - after) / 10, 128 / 44.1, 0.05);
    m_deck.setPitchBend(std::nanf(""));
    m_deck.setPitchBend(5.0f);
}

TEST_F(DeckRenderingTest, JumpsWithinTheHoldWaitAndMoveAlong)
{
    m_deck.start();
    // Twenty blocks outlast the 8-block hold, so the set-up's jump cannot delay the next one.
    render(20);
    m_deck.setPlayPosition(4000.0);
    render(1);
    EXPECT_NEAR(position(), 4000.0 + 128 / 44.1, 0.5);
    m_deck.setPlayPosition(6000.0); // within the 8 blocks' hold
    render(4);
    EXPECT_GT(m_deck.getPlayPosition(false, 0, true), 6000.0); // reported, advanced meanwhile
    render(8);
    // The waiting time counts: 4 + 8 blocks after the request the deck stands about 34.8 ms past
    // 6000, as if it had jumped at once.
    EXPECT_NEAR(position(), 6000.0 + 12 * 128 / 44.1, 1.0);
}

TEST_F(DeckRenderingTest, APreloadingDeckPlaysItsTailThenSilence)
{
    m_deck.start();
    render(20);
    m_deck.preLoading();
    Rendered tail = render(1);
    EXPECT_NE(tail.left[0], 0.0f);
    const Rendered after = render(3);
    for (float x : after.left)
        ASSERT_EQ(x, 0.0f);
    EXPECT_FALSE(m_deck.isStreamReady());
}

// A radio reader double: not ready until told, then a 48 kHz stream of a tone.
class RadioDouble : public AudioStream
{
public:
    // Static because the deck gets its reader from the factory and the test never holds the
    // instance. Both switches keep their value between streams, so set them before each streamURL
    // call.
    static inline std::atomic<bool> s_ready{false};
    static inline std::atomic<bool> s_opens{true};
    int getSampleRate() override { return 48000; }
    bool isReady() override { return s_ready; }
    float getAvialableData() const override { return 0.5f; }
    bool open(const char* url) override { return s_opens && std::string(url).rfind("http://", 0) == 0; }
    int getFrameSize() override { return 1152; }
    int getMaxFrames() override { return 2000; }
    int seekToFrame(int frame) override { return m_frame = frame; }
    int getCurrentFrame() override { return m_frame; }
    // 1152 samples at 48 kHz last 24 ms.
    float getMSPerFrame() override { return 24.0f; }
    int fetchData(float* left, float* right) override
    {
        // The phase comes from the absolute sample number, so the tone runs on without a break
        // from one frame to the next. Both buffers must hold 1152 samples.
        for (int i = 0; i < 1152; ++i)
            left[i] = right[i] = 0.3f * std::sin(2 * M_PI * 500.0 * (m_frame * 1152 + i) / 48000.0);
        ++m_frame;
        return 1152;
    }

private:
    int m_frame = 0;
};

std::unique_ptr<AudioStream> makeRadioDouble(const QV::GP::FileName&)
{
    return std::make_unique<RadioDouble>();
}

TEST_F(DeckRenderingTest, ARadioStreamBecomesReadyAndPlays)
{
    const QV::GP::FileName record;
    // With no factory set, streamURL must fail and leave a line in the log.
    AudioDeck::s_makeRadioStream = nullptr;
    {
        LogLines log;
        EXPECT_FALSE(m_deck.streamURL("http://radio.example/stream", record));
        EXPECT_FALSE(log.m_lines.empty());
    }
    AudioDeck::s_makeRadioStream = &makeRadioDouble;
    RadioDouble::s_opens = false;
    EXPECT_FALSE(m_deck.streamURL("http://radio.example/stream", record));
    EXPECT_FALSE(m_deck.isLoaded());
    RadioDouble::s_opens = true;
    RadioDouble::s_ready = false;
    ASSERT_TRUE(m_deck.streamURL("http://radio.example/stream", record));
    EXPECT_TRUE(m_deck.isLoaded());
    EXPECT_FALSE(m_deck.isStreamReady());
    EXPECT_FALSE(m_deck.streamComplete());
    RadioDouble::s_ready = true;
    EXPECT_TRUE(m_deck.isStreamReady());
    m_deck.start();
    const Rendered r = render(400);
    EXPECT_FALSE(m_deck.isStreamReady()); // the first complete read-ahead ended the opening
    // Hearing 500 Hz proves the conversion from 48 kHz: samples played unconverted at 44.1 kHz
    // would read about 459 Hz. The window ends at sample 40,960 of the 51,200 rendered.
    EXPECT_NEAR(peakFrequency(r.left.data() + 8192, 32768, 44100.0), 500.0, 3.0);
    m_deck.unload();
    // The factory pointer is static and would otherwise stay set for later tests.
    AudioDeck::s_makeRadioStream = nullptr;
}

} // namespace
