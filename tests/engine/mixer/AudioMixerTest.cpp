/*
 * Drives an AudioMixer with made-up signals and checks what comes out against expected gains,
 * levels and sample values. A test feeds decks or lines through the harness (h.), sets controls on
 * the mixer behind it (h->), renders some frames and reads the peak of one output entry. Gains
 * ramp and the DC removal has a start-up transient, so steady levels are read only after kSettle
 * frames, either by clearing the recording first or by skipping its beginning. Tests of clicks,
 * ramps and limiting do the opposite and look at the first frames after a change, which makes the
 * order of set, clear and render part of what they check.
 */
#include "engine/mixer/AudioMixer.h"
#include "tests/engine/mixer/MixerHarness.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mixertest;

namespace
{

constexpr int kSettle = 8192; // frames for ramps and filters to settle

// Output entries of the internal mode.
enum
{
    // These are the indexes given to h.rendered() while the mixer runs in internal mode. External
    // mode lays the entries out differently: entry 8 is the left record channel here but carries
    // the monitor there.
    eMasterL = 0,
    eMasterR = 1,
    eMonitorL = 2,
    eMonitorR = 3,
    eBoothL = 6,
    eRecordL = 8,
    eRecordR = 9
};

// Peak gain of a channel: deck c plays a 1 kHz sine of amplitude 0.2 alone.
struct Gains
{
    // Both are linear factors, not decibels: 1 is unity and 3.162 is +10 dB.
    float left;
    float right;
};

// Sets the deck's signal after the caller has set its controls, lets everything settle, then
// throws that part away so that peaks from the ramps cannot count. The amplitude of 0.2 leaves
// headroom below the master's clipping: the largest gain tested, 4, gives 0.8.
Gains measure(MixerHarness& h, int c)
{
    h.setDeck(c, sine(1000.0, 0.2, kMixerTestRate));
    h.render(kSettle);
    h.clearRendered();
    h.render(4096);
    return {peak(h.rendered(eMasterL), 0) / 0.2f, peak(h.rendered(eMasterR), 0) / 0.2f};
}

TEST(AudioMixerCurves, TablesFollowTheirLaws)
{
    auto mixer = std::make_unique<AudioMixer>();
    using M = AudioMixer;
    EXPECT_FLOAT_EQ(mixer->getCurve(M::eCurveFader, 0), 0.0f);
    EXPECT_NEAR(mixer->getCurve(M::eCurveFader, 64), 0.0988, 1e-4);
    EXPECT_NEAR(mixer->getCurve(M::eCurveFader, 65), 0.1003, 1e-4);
    EXPECT_NEAR(mixer->getCurve(M::eCurveFader, 259), 1.0, 1e-5);
    // Index 259 is the top of the table. The fader law ends at unity there, while the volume law
    // goes on to +10 dB and so passes unity lower down, at 194 of 259.
    EXPECT_NEAR(mixer->getCurve(M::eCurveVolume, 259), 3.162, 1e-3);
    EXPECT_NEAR(mixer->getCurve(M::eCurveVolume, 194), 1.0, 0.01); // 0 dB at three quarters
    EXPECT_NEAR(mixer->getCurve(M::eCurveMeter, 12), 0.0116, 1e-4);
    EXPECT_NEAR(mixer->getCurve(M::eCurveMeter, 13), 0.0255, 1e-4);
    EXPECT_NEAR(mixer->getCurve(M::eCurveMeter, 259), 1.0, 1e-5);
    EXPECT_NEAR(mixer->getCurve(M::eCurveMeter, 26), 0.25, 2e-3); // -20 dB reads a quarter
    EXPECT_NEAR(mixer->getCurve(M::eCurveXFader, 0), 0.0, 1e-6);
    EXPECT_NEAR(mixer->getCurve(M::eCurveXFader, 129), 0.5, 0.01);
    EXPECT_NEAR(mixer->getCurve(M::eCurveXFader, 259), 1.0, 1e-6);
    EXPECT_NEAR(mixer->getCurve(M::eCurveMonitor, 259), 1.0, 1e-5);
    for (int i = 1; i < AudioMixer::c_iTableSize; ++i)
    {
        // Equal neighbours are allowed, a falling step is not: moving a fader up must not lower
        // the sound.
        EXPECT_GE(mixer->getCurve(M::eCurveFader, i), mixer->getCurve(M::eCurveFader, i - 1)) << i;
        EXPECT_GE(mixer->getCurve(M::eCurveMeter, i), mixer->getCurve(M::eCurveMeter, i - 1)) << i;
    }
}

// The first half shows that a new mixer is silent to the exact zero even with a signal on a deck;
// the same mixer then passes that signal at unity once it is opened. The second peak is read from
// the middle of the recording on, past the ramps.
TEST(AudioMixerGains, FreshMixerPassesNothingUntilFadersAndDecksAreSet)
{
    MixerHarness h;
    h.setDeck(0, sine(1000.0, 0.5, kMixerTestRate));
    h.render(kSettle);
    EXPECT_EQ(peak(h.rendered(eMasterL), 0), 0.0f);
    h.open();
    h.clearRendered();
    h.render(kSettle);
    EXPECT_NEAR(peak(h.rendered(eMasterL), kSettle / 2), 0.5f, 0.005f);
}

TEST(AudioMixerGains, CrossfaderCurvesFadeTheFarSide)
{
    struct Case
    {
        float curve;
        float position;
        // Curve 0 fades over half the travel: at 0.75 side A has half of that way left, 0.5 * 259
        // = 129.5, so index 129. Curve 1 keeps side A full at 0.85 and reaches the same index only
        // at 0.95.
        int index;  // expected crossfader table index of the faded side, -1 for full gain
        bool sideA; // which side is measured
    };
    const Case cases[] = {
        {0.0f, 0.5f, -1, true},   {0.0f, 0.5f, -1, false},   {0.0f, 0.75f, 129, true},
        {0.0f, 1.0f, 0, true},    {0.0f, 0.25f, 129, false}, {1.0f, 0.85f, -1, true},
        {1.0f, 0.95f, 129, true}, {1.0f, 0.1f, -1, false},   {0.0f, 0.0f, -1, true},
    };
    for (const Case& c : cases)
    {
        // A new mixer for each case, so that no assignment or ramp carries over from the one
        // before.
        MixerHarness h;
        h.open();
        h->setControl(AudioMixer::DeckXFaderAssignment, 0, -1.0f);
        h->setControl(AudioMixer::DeckXFaderAssignment, 1, 1.0f);
        h->setControl(AudioMixer::XFadeCurve, 0, c.curve);
        h->setControl(AudioMixer::XFader, 0, c.position);
        // The factor comes from the mixer's own table, so this test pins which index is used; the
        // shape of the curve is checked in the table test.
        const float expected = c.index < 0 ? 1.0f : h->getCurve(AudioMixer::eCurveXFader, c.index);
        EXPECT_NEAR(measure(h, c.sideA ? 0 : 1).left, expected, 0.005f)
            << "curve " << c.curve << " at " << c.position << (c.sideA ? " side A" : " side B");
    }
}

TEST(AudioMixerGains, ChannelGainRules)
{
    // Each case changes a few controls on an opened mixer and names the gain that channel 0 must
    // then have on the master's left and right. A case that acts on another channel is therefore
    // seen only through its effect on channel 0.
    struct Case
    {
        const char* what;
        std::function<void(MixerHarness&)> set;
        float left;
        float right;
    };
    const Case cases[] = {
        {"punch-in passes a muted channel on the closed side",
         [](MixerHarness& h)
         {
             h->setControl(AudioMixer::DeckXFaderAssignment, 0, 1.0f);
             h->setControl(AudioMixer::DeckMute, 0, 1.0f);
             h->setControl(AudioMixer::DeckPunchIn, 0, 1.0f);
         },
         1.0f, 1.0f},
        {"punch-in factor 2 doubles",
         [](MixerHarness& h) { h->setControl(AudioMixer::DeckPunchIn, 0, 2.0f); }, 2.0f, 2.0f},
        {"mute at 0.5 mutes", [](MixerHarness& h) { h->setControl(AudioMixer::DeckMute, 0, 0.5f); }, 0.0f,
         0.0f},
        {"balance -1", [](MixerHarness& h) { h->setControl(AudioMixer::DeckBalance, 0, -1.0f); }, 1.5f, 0.0f},
        {"balance +1", [](MixerHarness& h) { h->setControl(AudioMixer::DeckBalance, 0, 1.0f); }, 0.0f, 1.5f},
        {"talk-over on the closed side still reaches the mix",
         [](MixerHarness& h)
         {
             h->setControl(AudioMixer::DeckXFaderAssignment, 0, 1.0f);
             h->setMicTalkOver(0, true);
         },
         1.0f, 1.0f},
        {"another channel's talk-over ducks to 0.2", [](MixerHarness& h) { h->setMicTalkOver(2, true); },
         0.2f, 0.2f},
        {"talk-over released",
         [](MixerHarness& h)
         {
             h->setMicTalkOver(2, true);
             // Releasing must bring back the full gain, not leave the other channels at the ducked
             // 0.2.
             h->setMicTalkOver(2, false);
         },
         1.0f, 1.0f},
        {"channel at the active deck count", [](MixerHarness& h) { h->setActiveDecks(0); }, 0.0f, 0.0f},
        {"master balance before any master volume scales unity",
         [](MixerHarness& h) { h->setControl(AudioMixer::MasterBalance, 0, -1.0f); }, 1.5f, 0.0f},
        {"master volume at the top is +10 dB",
         [](MixerHarness& h) { h->setControl(AudioMixer::MasterVolume, 0, 1.0f); }, 3.162f, 3.162f},
        {"input gain at the top is +12 dB",
         [](MixerHarness& h) { h->setControl(AudioMixer::DeckGain, 0, 1.0f); }, 4.0f, 4.0f},
        // Values outside [0, 1] are held to the table ends.
        {"master volume 7", [](MixerHarness& h) { h->setControl(AudioMixer::MasterVolume, 0, 7.0f); }, 3.162f,
         3.162f},
        {"master volume NaN",
         [](MixerHarness& h)
         { h->setControl(AudioMixer::MasterVolume, 0, std::numeric_limits<float>::quiet_NaN()); },
         0.0f, 0.0f},
        {"fader -2", [](MixerHarness& h) { h->setControl(AudioMixer::DeckVolume, 0, -2.0f); }, 0.0f, 0.0f},
        {"fader 1e9", [](MixerHarness& h) { h->setControl(AudioMixer::DeckVolume, 0, 1e9f); }, 1.0f, 1.0f},
        {"crossfader -5 opens side A",
         [](MixerHarness& h)
         {
             h->setControl(AudioMixer::DeckXFaderAssignment, 0, -1.0f);
             h->setControl(AudioMixer::XFader, 0, -5.0f);
         },
         1.0f, 1.0f},
        {"a channel out of range changes nothing",
         [](MixerHarness& h)
         {
             // Channels 4, -1 and 9 lie outside the four there are. Channel 0 must keep unity, so
             // a bad index may neither be clamped onto it nor duck it.
             h->setControl(AudioMixer::DeckVolume, 4, 0.0f);
             h->setControl(AudioMixer::DeckVolume, -1, 0.0f);
             h->setMicTalkOver(9, true);
         },
         1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        MixerHarness h;
        h.open();
        c.set(h);
        const Gains g = measure(h, 0);
        // The master clips at full scale without its limiter.
        EXPECT_NEAR(g.left, c.left, 0.01f * std::max(1.0f, c.left)) << c.what;
        // The tolerance is 1 percent of the expected gain above unity and a fixed 0.01 below it:
        // 0.04 for a gain of 4, and still 0.01 where silence is expected.
        EXPECT_NEAR(g.right, c.right, 0.01f * std::max(1.0f, c.right)) << c.what;
    }
}

TEST(AudioMixerSignal, DCIsRemovedWithATenHertzPole)
{
    MixerHarness h;
    h.open();
    // Without this the gain ramps would shape the start of the step, and its first sample would
    // not come through at 0.5.
    h.render(kSettle); // gains settle on silence
    h.clearRendered();
    h.setDeck(0, [](long) { return 0.5f; });
    h.render(44100 / 5);
    const auto& out = h.rendered(eMasterL);
    EXPECT_NEAR(out[0], 0.5f, 0.01f);
    // The time constant in samples, rate / (2 * pi * 10), is about 701 at 44.1 kHz. After that
    // many samples the step has fallen to 0.5 / e, about 0.184; after the whole 0.2 s, more than
    // twelve time constants, next to nothing is left.
    const size_t tau = static_cast<size_t>(kMixerTestRate / (2.0 * std::numbers::pi * 10.0));
    EXPECT_NEAR(out[tau], 0.5f * std::exp(-1.0f), 0.01f);
    EXPECT_LT(std::fabs(out.back()), 0.001f);
}

TEST(AudioMixerSignal, LimitersStayBelowFullScaleAndClipCountersLast200ms)
{
    MixerHarness h;
    h.open();
    h.setDeck(0, square(100.0, 1.5, kMixerTestRate));
    h.render(kSettle);
    // The comparison is exact because without the limiter samples are cut at full scale: the 1.5
    // square comes out at 1.0.
    EXPECT_EQ(peak(h.rendered(eMasterL), 0), 1.0f);
    EXPECT_EQ(h->getLevel(AudioMixer::MasterClipL, 0), 1.0f);
    EXPECT_EQ(h->getLevel(AudioMixer::MasterL, 0), 1.0f);

    // Clip readings stay on 180 to 200 ms after the last clipped sample.
    h.setDeck(0, [](long) { return 0.0f; });
    // 175 ms is just short of the earliest moment the reading may go out; the 30 ms after it take
    // the total to 205 ms, past the latest.
    h.render(static_cast<int>(0.175 * kMixerTestRate));
    EXPECT_EQ(h->getLevel(AudioMixer::MasterClipL, 0), 1.0f);
    h.render(static_cast<int>(0.03 * kMixerTestRate));
    EXPECT_EQ(h->getLevel(AudioMixer::MasterClipL, 0), 0.0f);

    MixerHarness limited;
    limited.open();
    limited->setControl(AudioMixer::MasterLimiter, 0, 1.0f);
    limited->setControl(AudioMixer::MasterLimiter, 0, 0.5f); // trunc gives 0: off again
    limited->setControl(AudioMixer::MasterLimiter, 0, 1.0f);
    limited.setDeck(0, sine(440.0, 0.5, kMixerTestRate));
    limited.render(44100);
    limited.clearRendered();
    limited.render(4096);
    // A signal under the ceiling passes the limiter at its own level and leaves the lamp dark.
    EXPECT_NEAR(peak(limited.rendered(eMasterL), 0), 0.5f, 0.005f);
    EXPECT_EQ(limited->getLevel(AudioMixer::MasterClipL, 0), 0.0f);
    // Driven 6 dB over full scale, and a full-scale track: every sample stays at the ceiling or
    // below it, half a decibel under full scale, and the lamp shows the reduction.
    for (const float amplitude : {2.0f, 1.0f})
    {
        // No settling render here: the recording starts with the jump in level, so the limiter has
        // to hold its first samples too.
        limited.clearRendered();
        limited.setDeck(0, sine(440.0, amplitude, kMixerTestRate));
        limited.render(22050);
        EXPECT_LE(peak(limited.rendered(eMasterL), 0), engine::mixer::MixerLimiter::c_fCeiling) << amplitude;
        // The lower bound keeps a limiter that turns the signal down too far from passing.
        EXPECT_GT(peak(limited.rendered(eMasterL), 0), 0.9f) << amplitude;
    }
    EXPECT_EQ(limited->getLevel(AudioMixer::MasterClipL, 0), 1.0f);
}

TEST(AudioMixerMeters, PeaksDecayPerTickAndPostFaderHasHeadroom)
{
    MixerHarness m;
    m.open();
    // Rendering goes in blocks of 128, so 8820 frames become 69 blocks or 8832 frames. The impulse
    // then falls on the first frame after the tenth tick, and its peak is read before any tick has
    // lowered it.
    m.render(882 * 10); // 69 blocks: ten timer ticks, the last at frame 8820
    m.setDeck(0, [](long n) { return n == 69 * 128 ? 1.0f : 0.0f; });
    m.render(128); // a single full-scale sample at frame 8832
    EXPECT_FLOAT_EQ(m->getLevel(AudioMixer::MasterL, 0), 1.0f);
    EXPECT_FLOAT_EQ(m->getLevel(AudioMixer::DeckPreFaderL, 0), 1.0f);
    EXPECT_FLOAT_EQ(m->getLevel(AudioMixer::MixL, 0), 1.0f);
    EXPECT_FLOAT_EQ(m->getLevel(AudioMixer::RecordL, 0), 1.0f);
    // A post-fader peak of 1.0 is 3.35 dB below the channel meter's full scale.
    EXPECT_NEAR(m->getLevel(AudioMixer::DeckPostFaderL, 0), m->getCurve(AudioMixer::eCurveMeter, 176), 1e-6);
    // These six blocks end at frame 9728, after the tick at 9702 and before the next at 10584, so
    // exactly one step of decay is seen.
    m.render(128 * 6); // the eleventh tick, at frame 9702
    // Index 222 of 259 stands for a peak of about 0.857: one tick takes 1.0 down by roughly 1.3
    // dB.
    EXPECT_NEAR(m->getLevel(AudioMixer::MasterL, 0), m->getCurve(AudioMixer::eCurveMeter, 222), 0.002);
    EXPECT_EQ(m->getLevel(AudioMixer::DeckEffectMonitor1, 0), 0.0f);
    EXPECT_EQ(m->getLevel(AudioMixer::MasterEffectMonitor1, 0), 0.0f);
    // An unknown level or a channel out of range reads as zero.
    EXPECT_EQ(m->getLevel(99, 0), 0.0f);
    EXPECT_EQ(m->getLevel(AudioMixer::DeckPreFaderL, 7), 0.0f);
}

TEST(AudioMixerSignal, RecordTakesTheMixOrALineInput)
{
    MixerHarness h;
    h.open();
    h.setDeck(0, sine(1000.0, 0.2, kMixerTestRate));
    h.setLine(2, sine(300.0, 0.4, kMixerTestRate));
    h->setControl(AudioMixer::MasterVolume, 0, 0.0f); // the record takes the mix before master volume
    h.render(kSettle);
    EXPECT_NEAR(peak(h.rendered(eRecordL), kSettle / 2), 0.2f, 0.002f);
    EXPECT_EQ(peak(h.rendered(eMasterL), kSettle / 2), 0.0f);
    // The source is the number of a line input, here the one fed with the 300 Hz sine; the
    // different amplitudes, 0.4 against the deck's 0.2, tell which one is recorded.
    h->setControl(AudioMixer::RecordingSource, 0, 2.0f);
    h->setControl(AudioMixer::RecordGain, 0, 1.0f); // +12 dB
    h.clearRendered();
    h.render(kSettle);
    EXPECT_NEAR(peak(h.rendered(eRecordL), kSettle / 2), 1.0f, 1e-6f); // 1.6 clipped
    // The middle of the gain control is unity, so the line comes through at its own 0.4.
    h->setControl(AudioMixer::RecordGain, 0, 0.5f);
    h.clearRendered();
    h.render(kSettle);
    EXPECT_NEAR(peak(h.rendered(eRecordR), kSettle / 2), 0.4f, 0.002f);
    // The line meter sees the first sample of each block only.
    EXPECT_GT(h->getLevel(AudioMixer::InputL, 2), h->scaleMeterToLevel(0.2f));
    EXPECT_LE(h->getLevel(AudioMixer::InputL, 2), h->scaleMeterToLevel(0.4f));
    h->setControl(AudioMixer::RecordingSource, 0, 7.0f);
    h.clearRendered();
    h.render(1024);
    EXPECT_EQ(peak(h.rendered(eRecordL), 0), 0.0f);
}

TEST(AudioMixerSignal, MonitorBlendsCueAndMasterAndClicksOnBeats)
{
    MixerHarness h;
    h.open();
    // The small addition keeps the product with 259 just above 194, so that rounding in float
    // cannot drop it to index 193.
    h->setControl(AudioMixer::MonitorVolume, 0, 194.0f / 259.0f + 1e-4f); // about 0 dB
    h->setControl(AudioMixer::MonitorMix, 0, 0.0f);                       // cue only
    h->setControl(AudioMixer::DeckCue, 1, 1.0f);
    h->setControl(AudioMixer::DeckVolume, 1, 0.0f); // pre-listened, not on the master
    h.setDeck(1, sine(500.0, 0.3, kMixerTestRate));
    h.render(kSettle);
    const float vol = h->getCurve(AudioMixer::eCurveVolume, 194);
    EXPECT_NEAR(peak(h.rendered(eMonitorL), kSettle / 2), 0.3f * vol, 0.003f);
    EXPECT_LT(peak(h.rendered(eMasterL), kSettle / 2), 1e-6f);

    // A beat on a channel without an effect slot clicks nothing.
    h->setControl(AudioMixer::DeckTempoClick, 1, 1.0f);
    // The sine has to die away first, or its tail would be taken for a click.
    h.setDeck(1, [](long) { return 0.0f; });
    h.render(kSettle);
    h.clearRendered();
    h->eventDeckBeat(1, 120.0f);
    h.render(256);
    EXPECT_LT(peak(h.rendered(eMonitorL), 0), 0.01f);

    h->enableFX(true);
    h.render(128); // the effect buffers are taken between blocks
    // The click needs the channel's effect slot, so the samples below mean nothing unless all four
    // were taken.
    ASSERT_EQ(h->getEffectDeckCount(), 4u);
    h.clearRendered();
    h->eventDeckBeat(1, 120.0f);
    h.render(128);
    const auto& mon = h.rendered(eMonitorL);
    // The beat was reported before the render, so the click starts on frame 0. It is one square
    // cycle of 59 samples at monitor volume: 0 to 28 up, 29 to 58 down, then silence.
    EXPECT_NEAR(mon[0], vol, 0.01f);
    EXPECT_NEAR(mon[28], vol, 0.01f);
    EXPECT_NEAR(mon[29], -vol, 0.01f);
    EXPECT_NEAR(mon[58], -vol, 0.01f);
    EXPECT_NEAR(mon[59], 0.0f, 0.01f);
}

TEST(AudioMixerSignal, BoothFollowsItsVolumeAndMuteWithinOneRamp)
{
    MixerHarness h;
    h.open();
    h.setDeck(0, [](long) { return 0.0f; });
    h.render(kSettle);
    h.setDeck(0, sine(1000.0, 0.2, kMixerTestRate));
    h.render(kSettle); // past the DC removal's start
    h->setControl(AudioMixer::BoothVolume, 0, 1.0f);
    h.clearRendered();
    h.render(1024);
    // The ramp takes 128 samples, so the peak is read from there on: 0.2 * 3.162, about 0.63.
    EXPECT_NEAR(peak(h.rendered(eBoothL), 128), 0.2f * h->getCurve(AudioMixer::eCurveVolume, 259), 0.01f);
    h->setControl(AudioMixer::BoothMute, 0, 1.0f);
    h.clearRendered();
    h.render(256);
    EXPECT_GT(peak(h.rendered(eBoothL), 0), 0.05f); // ramping down over the first 128 samples
    EXPECT_LT(peak(h.rendered(eBoothL), 128), 1e-6f);
    // Muting the booth leaves the master as it was.
    EXPECT_NEAR(peak(h.rendered(eMasterL), 0), 0.2f, 0.002f);
    h->setControl(AudioMixer::BoothVolume, 0, 1.0f); // still muted: no ramp
    h.clearRendered();
    h.render(256);
    EXPECT_LT(peak(h.rendered(eBoothL), 0), 1e-6f);
}

TEST(AudioMixerSignal, ExternalModeGivesEachChannelItsPairAndTheMonitorFromCues)
{
    MixerHarness h;
    h.open();
    // In this mode channel c comes out on entries c and 4 + c. Each deck has its own amplitude,
    // 0.1 to 0.4, so swapped channels would show.
    h->m_bExternalMixer = true;
    for (int c = 0; c < 4; ++c)
        h.setDeck(c, sine(200.0 * (c + 1), 0.1 * (c + 1), kMixerTestRate));
    h->setControl(AudioMixer::DeckCue, 2, 1.0f);
    h.render(kSettle);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(peak(h.rendered(c), kSettle / 2), 0.1f * (c + 1), 0.002f) << c;
        EXPECT_NEAR(peak(h.rendered(4 + c), kSettle / 2), 0.1f * (c + 1), 0.002f) << c;
    }
    // Only channel 2 is cued, so the monitor carries its 0.3 alone and not the sum of the decks.
    EXPECT_NEAR(peak(h.rendered(8), kSettle / 2), 0.3f, 0.002f);
    EXPECT_EQ(peak(h.rendered(10), 0), 0.0f);
}

} // namespace
