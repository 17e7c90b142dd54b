#include "engine/mixer/AudioMixer.h"
#include "tests/engine/mixer/MixerHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mixertest;

namespace
{

constexpr double kEQRate = 44100.0;
constexpr double kLow = 50.0, kMid = 750.0, kHigh = 10000.0;

struct Bands
{
    double low, mid, high; // dB against the input tone
};

// Deck 0 plays three tones of 0.1 each; the master's energy per tone after the controls.
Bands bands(const std::function<void(MixerHarness&)>& set, int model = 1)
{
    MixerHarness h;
    h.open();
    h->m_nEQModel = model;
    set(h);
    h.setDeck(0,
              [](long n)
              {
                  const double t = static_cast<double>(n) / kEQRate;
                  return static_cast<float>(0.1 * (std::sin(2 * std::numbers::pi * kLow * t) +
                                                   std::sin(2 * std::numbers::pi * kMid * t) +
                                                   std::sin(2 * std::numbers::pi * kHigh * t)));
              });
    h.render(22050);
    h.clearRendered();
    h.render(44100);
    const auto db = [&](double hz)
    { return 10.0 * std::log10(toneEnergy(h.rendered(0), 0, hz, kEQRate) / 0.0025); };
    return {db(kLow), db(kMid), db(kHigh)};
}

// At 50 Hz the DC removal's 10 Hz pole takes 0.17 dB.
constexpr double kDCLoss = -0.17;

TEST(ClassicEQ, CentredBandsAreFlat)
{
    const Bands b = bands([](MixerHarness&) {});
    EXPECT_NEAR(b.low, kDCLoss, 0.05);
    EXPECT_NEAR(b.mid, 0.0, 0.05);
    EXPECT_NEAR(b.high, 0.0, 0.05);
}

TEST(ClassicEQ, KillsRemoveTheirBandsEnergy)
{
    const Bands low = bands([](MixerHarness& h) { h->setControl(AudioMixer::EQLowKill, 0, 1.0f); });
    const Bands mid = bands([](MixerHarness& h) { h->setControl(AudioMixer::EQMidKill, 0, 1.0f); });
    const Bands high = bands([](MixerHarness& h) { h->setControl(AudioMixer::EQHighKill, 0, 1.0f); });
    // The killed band loses its energy; the split's overlap moves the others by at most 2.5 dB.
    EXPECT_LT(low.low, -30.0);
    EXPECT_NEAR(low.mid, 0.0, 2.5);
    EXPECT_NEAR(low.high, 0.0, 2.5);
    EXPECT_LT(mid.mid, -15.0);
    EXPECT_NEAR(mid.low, 0.0, 2.5);
    EXPECT_NEAR(mid.high, 0.0, 2.5);
    EXPECT_LT(high.high, -25.0);
    EXPECT_NEAR(high.low, 0.0, 2.5);
    EXPECT_NEAR(high.mid, 0.0, 2.5);

    // Moving the knob of a killed band keeps it killed; releasing it ramps to the knob.
    const Bands released = bands(
        [](MixerHarness& h)
        {
            h->setControl(AudioMixer::EQLowKill, 0, 1.0f);
            h->setControl(AudioMixer::EQLow, 0, 0.0f);
            h.render(4096);
            h->setControl(AudioMixer::EQLowKill, 0, 0.0f);
        });
    EXPECT_LT(released.low, -18.0);
    EXPECT_GT(released.low, -30.0);
    const Bands stillKilled = bands(
        [](MixerHarness& h)
        {
            h->setControl(AudioMixer::EQLowKill, 0, 1.0f);
            h->setControl(AudioMixer::EQLow, 0, 1.0f);
        });
    EXPECT_LT(stillKilled.low, -30.0);
}

TEST(ClassicEQ, BandValuesSetGainsAndSwitchingOffIsFlat)
{
    const Bands up = bands([](MixerHarness& h) { h->setControl(AudioMixer::EQHigh, 0, 1.0f); });
    const Bands down = bands([](MixerHarness& h) { h->setControl(AudioMixer::EQLow, 0, 0.0f); });
    // Both stages of the split apply the band's gain: +6 dB per stage at the top, -12 dB per
    // stage at the bottom.
    EXPECT_NEAR(up.high, 12.0, 1.5);
    EXPECT_NEAR(up.low, kDCLoss, 0.5);
    EXPECT_LT(down.low, -18.0);
    EXPECT_NEAR(down.high, 0.0, 0.5);
    const Bands off = bands(
        [](MixerHarness& h)
        {
            h->setControl(AudioMixer::EQLow, 0, 0.0f);
            h->setControl(AudioMixer::EQHighKill, 0, 1.0f);
            h->setControl(AudioMixer::EqualizerActive, 0, 0.0f);
        });
    EXPECT_NEAR(off.low, kDCLoss, 0.05);
    EXPECT_NEAR(off.high, 0.0, 0.05);
}

} // namespace
