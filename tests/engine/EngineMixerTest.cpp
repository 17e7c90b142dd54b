// The mixer-facing controls of the control pass, heard on the master output: channel strips,
// crossfader, automatic gain, and the holds of external-mixer mode.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Tells the decks apart by pitch: deck A plays 300 Hz and deck B 1700 Hz, so the power at one of
// these frequencies in the mixed master shows how much of that deck comes through.
class EngineMixerTest : public enginefixture::EngineTest
{
protected:
    // Power of one frequency in the last quarter second of the master's left channel.
    double tone(double hz)
    {
        // A quarter second holds whole periods of both tones, 75 at 300 Hz and 425 at 1700 Hz, so
        // neither leaks into the reading of the other. At least 11025 frames must have been
        // rendered, because the subtraction below is unsigned and would wrap.
        const size_t n = 11025;
        const size_t from = m_master.size() - n;
        const double w = 2.0 * M_PI * hz / 44100.0, k = 2.0 * std::cos(w);
        double s1 = 0.0, s2 = 0.0;
        // The Goertzel recurrence: a resonator tuned to hz, whose last two states give the power
        // at that one frequency without a full transform.
        for (size_t i = from; i < m_master.size(); ++i)
        {
            const double s = m_master.left[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        // Dividing by n squared makes the result independent of the window length: a sine of
        // amplitude A reads A * A / 4. The limit 1e-3 used below is thus an amplitude of about
        // 0.063, and 1e-6 is 0.002.
        return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(n) * n);
    }
    void playTwo()
    {
        loadTrack(0, sine("a.wav", 10.0, 300.0), 120.0f);
        loadTrack(1, sine("b.wav", 10.0, 1700.0), 120.0f);
        ctl(engine::DeckPlayPause)->setValue(0, 1);
        ctl(engine::DeckPlayPause)->setValue(1, 1);
        // These 150 blocks are 19200 frames. The meter reads the last 11025, which leaves about
        // 185 ms for a change to settle before it is measured; the tests wait as long after each
        // change.
        blocks(150);
    }
};

TEST_F(EngineMixerTest, StripsAndCrossfaderShapeTheMasterOutput)
{
    playTwo();
    EXPECT_GT(tone(300.0), 1e-3) << "the first pass sends every control: both decks are heard";
    EXPECT_GT(tone(1700.0), 1e-3);

    ctl(engine::XFader)->setValue(0, 0); // A and C left, B and D right
    blocks(150);
    EXPECT_GT(tone(300.0), 1e-3);
    EXPECT_LT(tone(1700.0), 1e-6);

    // The crossfader goes back to the middle first, so that the deck volume alone accounts for the
    // silence of deck A.
    ctl(engine::XFader)->setValue(0, 128);
    ctl(engine::DeckVolume)->setValue(0, 0);
    blocks(150);
    EXPECT_LT(tone(300.0), 1e-6);
    EXPECT_GT(tone(1700.0), 1e-3);

    // Deck A comes back while deck B is muted with its volume untouched, which shows the mute
    // acting by itself.
    ctl(engine::DeckVolume)->setValue(0, 255);
    ctl(engine::DeckMute)->setValue(1, 1);
    blocks(150);
    EXPECT_GT(tone(300.0), 1e-3);
    EXPECT_LT(tone(1700.0), 1e-6);

    ctl(engine::MasterVolume)->setValue(0, 0);
    blocks(150);
    EXPECT_LT(tone(300.0), 1e-6);

    const auto wav = writeWav("strips.wav", m_master, 44100);
    auto stat = testsupport::runCommand({"sox", wav.string(), "-n", "stat"});
    EXPECT_EQ(stat.exitCode, 0) << stat.output;
}

// Pre-listening: a cued deck is heard on the monitor (headphone) pair with its fader closed,
// and not once its cue is off; the master carries it only through the fader.
TEST_F(EngineMixerTest, ACuedDeckIsHeardOnTheMonitorWithItsFaderClosed)
{
    AudioWave monLeft, monRight;
    monLeft.create(m_frames, 44100);
    monRight.create(m_frames, 44100);
    monLeft.setSize(m_frames);
    monRight.setSize(m_frames);
    deckfixture::Rendered monitor;
    // Blocks as the application's audio block runs them with only the monitor pair connected.
    auto render = [&](size_t count)
    {
        // Both recordings start afresh on each call, so a reading never contains audio from an
        // earlier setting.
        monitor = {};
        m_master = {};
        for (size_t i = 0; i < count; ++i)
        {
            m_engine.getDeckSet().refreshAudio(true);
            engine::mixer::AudioPipes& pipes = m_engine.getPipes();
            {
                QV::RealTimeScope guard;
                pipes.reset(false);
                m_engine.putAudio(pipes, 0, 1, nullptr);
                pipes.flushStereo(1, m_outLeft, m_outRight, 1);
                // Both pairs are taken from the same rendered block, before the next reset of the
                // pipes. The last argument picks the pair: 1 for the master, 2 for the monitor.
                pipes.flushStereo(1, monLeft, monRight, 2);
            }
            m_engine.m_outputFrames += m_frames;
            m_master.left.insert(m_master.left.end(), m_outLeft.getData(), m_outLeft.getData() + m_frames);
            monitor.left.insert(monitor.left.end(), monLeft.getData(), monLeft.getData() + m_frames);
            monitor.right.insert(monitor.right.end(), monRight.getData(), monRight.getData() + m_frames);
        }
    };
    // Power of one frequency in the last quarter second of a channel.
    auto power = [](const std::vector<float>& x, double hz)
    {
        // The same meter as tone(), for a channel passed in; it too needs at least 11025 samples,
        // and render(150) supplies 19200.
        const size_t n = 11025, from = x.size() - n;
        const double k = 2.0 * std::cos(2.0 * M_PI * hz / 44100.0);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < x.size(); ++i)
        {
            const double s = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(n) * n);
    };

    loadTrack(0, sine("a.wav", 10.0, 300.0), 120.0f);
    ctl(engine::DeckPlayPause)->setValue(0, 1);
    ctl(engine::DeckVolume)->setValue(0, 0);
    ctl(engine::DeckMonitorCue)->setValue(0, 1);
    // Stored monitor settings as a DJ leaves them: cue and master blended, the volume at its default.
    for (int mix : {0, 128})
    {
        ctl(engine::MonitorMix)->setValue(0, mix);
        render(150);
        EXPECT_LT(power(m_master.left, 300.0), 1e-6) << "the closed fader keeps the deck off the master";
        EXPECT_GT(power(monitor.left, 300.0), 1e-3) << "mix " << mix << ": the cued deck is heard on the left";
        EXPECT_GT(power(monitor.right, 300.0), 1e-3) << "mix " << mix << ": and on the right";
    }

    // The mix is still 128 and the fader still closed, so the cue is the only thing that changed
    // and the only possible cause of the silence.
    ctl(engine::DeckMonitorCue)->setValue(0, 0);
    render(150);
    EXPECT_LT(power(monitor.left, 300.0), 1e-6) << "without the cue the monitor does not carry the deck";
    EXPECT_LT(power(monitor.right, 300.0), 1e-6);
}

TEST_F(EngineMixerTest, AutomaticGainSwitchesOffByHandAndResetsOnlyItsOwnDecks)
{
    block();
    EXPECT_EQ(ctl(engine::DeckGainAuto)->getValue(0), 1) << "master auto gain is on by default";
    // Deck 1 is taken out of automatic gain by hand while deck 0 stays in it, which gives the
    // switch-off below one deck of each kind.
    ctl(engine::DeckGain)->setValue(1, 200);
    block();
    EXPECT_EQ(ctl(engine::DeckGainAuto)->getValue(1), 0) << "a hand on the gain ends automatic gain";
    EXPECT_EQ(ctl(engine::DeckGain)->getValue(1), 200);

    // Switching the master setting off clears the flag on all four decks, but sets the gain back
    // to 128 only where it was still automatic: deck 1 keeps its 200.
    ctl(engine::MasterAutoGain)->setValue(0, 0);
    block();
    EXPECT_EQ(ctl(engine::DeckGain)->getValue(1), 200) << "not automatic: left alone";
    EXPECT_EQ(ctl(engine::DeckGain)->getValue(0), 128);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ctl(engine::DeckGainAuto)->getValue(d), 0) << d;
}

TEST_F(EngineMixerTest, ExternalMixerModeResetsTheStripsAndHoldsWhatTheDeskTakesOver)
{
    block();
    // Values away from neutral, so that the reset can be seen.
    ctl(engine::EQLow)->setValue(2, 40);
    ctl(engine::DeckVolume)->setValue(2, 90);
    ctl(engine::XFader)->setValue(0, 10);
    block();
    // The reset takes effect within the call: the values are read before another block runs.
    m_engine.setExternalMixer(true);
    EXPECT_EQ(ctl(engine::EQLow)->getValue(2), 128);
    EXPECT_EQ(ctl(engine::DeckVolume)->getValue(2), 255);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 128);
    EXPECT_TRUE(m_engine.getDeckSet().getExternalMixer());
    block();

    ctl(engine::EQLow)->setValue(0, 30);
    ctl(engine::DeckPunchIn)->setValue(0, 1);
    ctl(engine::DeckMute)->setValue(0, 1);
    ctl(engine::DeckVolume)->setValue(0, 20);
    // Clears the GUI's marks left by setting the values, so that a mark found after the block can
    // only come from the engine writing the held value back.
    for (unsigned id : {engine::EQLow, engine::DeckPunchIn, engine::DeckMute, engine::DeckVolume})
        ctl(id)->testAndClearDirty(0, Control::eDirtyGUI);
    block();
    EXPECT_EQ(ctl(engine::EQLow)->getValue(0), 128);
    EXPECT_TRUE(ctl(engine::EQLow)->isDirty(0, Control::eDirtyGUI)) << "every consumer sees the hold";
    // The engine's own mark is used up in the same block, so the hold does not leave work for the
    // next one.
    EXPECT_FALSE(ctl(engine::EQLow)->isDirty(0, Control::eDirtyEngine));
    EXPECT_EQ(ctl(engine::DeckPunchIn)->getValue(0), 0);
    EXPECT_EQ(ctl(engine::DeckMute)->getValue(0), 0);
    EXPECT_EQ(ctl(engine::DeckVolume)->getValue(0), 255);

    // On again: nothing changes. Play mode 1 (automatic mix) makes the volumes live.
    ctl(engine::XFader)->setValue(0, 60);
    // A repeated switch-on must not reset the strips again: the crossfader stays at 60 and does
    // not return to 128.
    m_engine.setExternalMixer(true);
    EXPECT_EQ(ctl(engine::XFader)->getValue(0), 60);
    m_engine.setPlayMode(1);
    ctl(engine::DeckVolume)->setValue(0, 20);
    block();
    EXPECT_EQ(ctl(engine::DeckVolume)->getValue(0), 20);
    // The equalisers have a switch of their own: with it on, the 30 stays, where the same value
    // was forced to 128 before.
    m_engine.setExternalMixerEQControls(true);
    ctl(engine::EQLow)->setValue(0, 30);
    block();
    EXPECT_EQ(ctl(engine::EQLow)->getValue(0), 30);

    m_engine.setExternalMixer(false);
    // With the mode off, the mute that was held at 0 above now passes through.
    ctl(engine::DeckMute)->setValue(0, 1);
    block();
    EXPECT_EQ(ctl(engine::DeckMute)->getValue(0), 1);
    EXPECT_FALSE(m_engine.getDeckSet().getExternalMixer());
}

} // namespace
