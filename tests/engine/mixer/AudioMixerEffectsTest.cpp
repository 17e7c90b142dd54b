#include "engine/mixer/AudioMixer.h"
#include "tests/engine/mixer/MixerHarness.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace mixertest;

namespace
{


TEST(AudioMixerEffects, WorkBuffersAreMadeOffTheAudioThreadAndTakenBetweenBlocks)
{
    MixerHarness h;
    h.open(2);
    h->enableFX(true);
    // Master and channels 0 and 1, allocated here; the audio thread has not taken them yet.
    EXPECT_EQ(h->getEffectBufferCount(), 3u);
    EXPECT_EQ(h->getEffectDeckCount(), 0u);
    EXPECT_FALSE(h->isEffectsActive());
    h.render(128);
    EXPECT_TRUE(h->isEffectsActive());
    EXPECT_EQ(h->getEffectDeckCount(), 2u);

    h->setActiveDecks(4);
    EXPECT_EQ(h->getEffectBufferCount(), 5u);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 4u);
    EXPECT_EQ(h->getActiveDeckCount(), 4u);

    // Given up buffers stay until the audio thread has let go of them.
    h->enableFX(false);
    EXPECT_EQ(h->getEffectBufferCount(), 5u);
    EXPECT_EQ(h->getEffectDeckCount(), 4u);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 0u);
    EXPECT_EQ(h->getEffectBufferCount(), 0u);

    // Two changes before the next block: the audio thread takes the last one only.
    h->enableFX(true);
    h->setActiveDecks(1);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 1u);
    EXPECT_EQ(h->getEffectBufferCount(), 2u);
}

// Buffers come and go on this thread while another thread renders with effects writing into
// them: a buffer freed while the audio thread still used it would fault under the sanitizer.
TEST(AudioMixerEffects, BuffersChangeWhileAnotherThreadRenders)
{
    MixerHarness h;
    h.open();
    h->selectMasterEffect(AudioMixer::eFXReverb);
    for (unsigned c = 0; c < 4; ++c)
        h->selectDeckEffect(c, c % 2 ? AudioMixer::eFXDelay : AudioMixer::eFXFlanger);
    for (int c = 0; c < 4; ++c)
        h.setDeck(c, sine(300.0 * (c + 1), 0.3, kMixerTestRate));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            while (!stop.load())
            {
                h.render(128);
                h.clearRendered();
                blocks.fetch_add(1);
            }
        });
    for (int i = 0; i < 24; ++i)
    {
        h->enableFX(i % 3 != 2);
        h->setActiveDecks(static_cast<unsigned>(i % 5));
        const int seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }
    h->enableFX(true);
    h->setActiveDecks(4);
    const int seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(h->getEffectDeckCount(), 4u);
    EXPECT_EQ(h->getEffectBufferCount(), 5u);
}

TEST(AudioMixerEffects, TheEffectDeckCountCanBeSetApartFromTheActiveDecks)
{
    MixerHarness h;
    h.open(2);
    h->enableFX(true);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 2u);
    h->updateActiveDeckFXs(4);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 4u);
    EXPECT_EQ(h->getActiveDeckCount(), 2u);
    EXPECT_EQ(h->getEffectBufferCount(), 5u);
    h->updateActiveDeckFXs(9);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 4u) << "no more than the channels";
    h->updateActiveDeckFXs(1);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 1u);
    EXPECT_EQ(h->getEffectBufferCount(), 2u);
    // The active deck count sets it back.
    h->setActiveDecks(2);
    h.render(128);
    EXPECT_EQ(h->getEffectDeckCount(), 2u);
}

// A channel that gave up its buffer passes its signal dry, as a channel without effects does,
// until the count drops below it and rises past it again.
TEST(AudioMixerEffects, AChannelWithoutItsBufferPassesDry)
{
    const auto setUp = [](MixerHarness& h)
    {
        h.open();
        h->enableFX(true);
        h->selectDeckEffect(1, AudioMixer::eFXFlanger);
        h->setDeckEffectParameter(1, 3, 1.0f);
        h.setDeck(1, sine(440.0, 0.5, kMixerTestRate));
        h.render(128);
    };
    MixerHarness given, without;
    setUp(given);
    setUp(without);
    given->deallocateDeckEffect(1);
    given->deallocateDeckEffect(7); // no such channel
    without->updateActiveDeckFXs(1);
    given.render(128);
    without.render(128);
    EXPECT_EQ(given->getEffectDeckCount(), 4u);
    EXPECT_EQ(given->getEffectBufferCount(), 4u);
    given.clearRendered();
    without.clearRendered();
    given.render(4096);
    without.render(4096);
    EXPECT_EQ(given.rendered(0), without.rendered(0));
    EXPECT_GT(peak(given.rendered(0), 0), 0.1f);

    given->updateActiveDeckFXs(1);
    given->updateActiveDeckFXs(4);
    given.render(128);
    EXPECT_EQ(given->getEffectBufferCount(), 5u) << "the buffer comes back with the count";
}

TEST(AudioMixerEffects, ClearingAnEffectBufferZeroesTheNamedSixteenth)
{
    const size_t chunk = AudioMixer::c_uEffectBufferFloats / 16;
    std::vector<float> buffer(AudioMixer::c_uEffectBufferFloats);
    const auto zeroed = [&] { return std::count(buffer.begin(), buffer.end(), 0.0f); };
    struct Case
    {
        int n;
        long zeros;
        size_t firstZero; // meaningful when zeros > 0
    };
    const Case cases[] = {{-1, long(buffer.size()), 0}, {16, long(chunk), 0},  {1, long(chunk), 15 * chunk},
                          {8, long(chunk), 8 * chunk},   {0, 0, 0},             {17, 0, 0},
                          {-2, 0, 0}};
    for (const Case& c : cases)
    {
        std::fill(buffer.begin(), buffer.end(), 1.0f);
        AudioMixer::clearEffectBuffer(buffer.data(), c.n);
        EXPECT_EQ(zeroed(), c.zeros) << c.n;
        if (c.zeros > 0)
            EXPECT_EQ(std::find(buffer.begin(), buffer.end(), 0.0f) - buffer.begin(), long(c.firstZero)) << c.n;
    }
    AudioMixer::clearEffectBuffer(nullptr, -1);
}

TEST(AudioMixerEffects, ADeckCountBeyondTheChannelsIsRefusedWithALogLine)
{
    MixerHarness h;
    h.open(2);
    h.render(128);
    LogLines log;
    h->setActiveDecks(5);
    h.render(128);
    EXPECT_EQ(h->getActiveDeckCount(), 2u);
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_NE(log.m_lines[0].find("5 active decks refused"), std::string::npos) << log.m_lines[0];
}

TEST(AudioMixerEffects, DisabledEffectsIgnoreKnobsAndBeatsButKeepSelections)
{
    MixerHarness h;
    h.open();
    h->setControl(AudioMixer::MasterTempoClick, 0, 1.0f);
    h->setControl(AudioMixer::MonitorMix, 0, 1.0f);
    h->setControl(AudioMixer::MonitorVolume, 0, 0.75f);
    h.render(1024);
    h.clearRendered();
    h->eventMasterBeat(120.0f);
    h.render(128);
    EXPECT_LT(peak(h.rendered(2), 0), 0.01f); // no master click without effects

    // The filter, selected while effects are off, runs once they are on.
    h->selectDeckEffect(0, AudioMixer::eFXFilter);
    h->setControl(AudioMixer::FilterCenter, 0, 0.0f); // no slot yet: ignored
    h->enableFX(true);
    h.render(128);
    h->setControl(AudioMixer::FilterCenter, 0, 0.0f);
    h->setControl(AudioMixer::FilterWidth, 0, 0.0f);
    h->setDeckEffectParameter(0, 3, 1.0f); // all wet
    h->setDeckEffectButton(0, 3, 1.0f);    // the filtered signal replaces the channel
    h.setDeck(0, sine(5000.0, 0.5, kMixerTestRate));

    // Bypassed for 16 timer ticks (320 ms) while the slot's buffer is cleared.
    h.clearRendered();
    h.render(static_cast<int>(0.3 * kMixerTestRate));
    EXPECT_NEAR(peak(h.rendered(0), 4096), 0.5f, 0.01f);
    h.render(static_cast<int>(0.2 * kMixerTestRate));
    const size_t after = static_cast<size_t>(0.4 * kMixerTestRate);
    EXPECT_LT(peak(h.rendered(0), after), 0.05f);

    // The same selection again starts no new switch-over.
    h.clearRendered();
    h->selectDeckEffect(0, AudioMixer::eFXFilter);
    h.render(4096);
    EXPECT_LT(peak(h.rendered(0), 0), 0.05f);

    h.clearRendered();
    h->eventMasterBeat(120.0f);
    h.render(128);
    EXPECT_GT(peak(h.rendered(2), 0), 0.5f); // the master click, now that effects run
}

// A mixer that changed its rate plays like a mixer made at that rate: the outside equaliser
// models keep their bands and the effects run at the new rate with their settings.
void configure(MixerHarness& h, int model)
{
    h.open();
    h->m_nEQModel = model;
    h->setControl(AudioMixer::EQLow, 1, 0.0f);
    h->setControl(AudioMixer::EQHigh, 1, 0.3f);
    h->setControl(AudioMixer::EQLowKill, 1, 1.0f);
    h->setControl(AudioMixer::EQLowMid, 1, 0.2f);
    h->setControl(AudioMixer::DeckCue, 0, 1.0f);
    h->setControl(AudioMixer::DeckCueEffect, 0, 1.0f);
    h->setControl(AudioMixer::DeckVolume, 0, 0.0f);
    h->setControl(AudioMixer::MonitorVolume, 0, 0.75f);
    h->setControl(AudioMixer::MonitorMix, 0, 0.0f);
    h->enableFX(true);
    h.render(128);
    h->selectDeckEffect(0, AudioMixer::eFXVCF);
    h->setDeckEffectParameter(0, 0, 0.0f); // low-pass
    h->setDeckEffectParameter(0, 1, 0.4f);
    h->setDeckEffectParameter(0, 2, 0.3f);
    h->setDeckEffectButton(0, 3, 1.0f);
    h.setDeck(0, sine(2000.0, 0.3, h.rate()));
    h.setDeck(1, sine(80.0, 0.2, h.rate()));
}

TEST(AudioMixerEffects, AfterARateChangeEqualisersAndEffectsPlayAsAtTheNewRate)
{
    for (int model : {2, 3, 4})
    {
        MixerHarness changed;
        configure(changed, model);
        changed.render(8192);
        changed.changeRate(96000.0f);
        changed.setDeck(0, sine(2000.0, 0.3, 96000.0));
        changed.setDeck(1, sine(80.0, 0.2, 96000.0));
        changed.render(96000);
        changed.clearRendered();

        MixerHarness fresh(96000.0f);
        configure(fresh, model);
        fresh.render(96000);
        fresh.clearRendered();

        changed.render(9600);
        fresh.render(9600);
        const double low = toneEnergy(fresh.rendered(0), 0, 80.0, 96000.0);
        EXPECT_NEAR(10.0 * std::log10(toneEnergy(changed.rendered(0), 0, 80.0, 96000.0) / low), 0.0, 0.2)
            << "model " << model;
        EXPECT_LT(10.0 * std::log10(low / (0.2 * 0.2 / 4.0)), -10.0)
            << "model " << model << ": the low band is cut";
        const double cue = toneEnergy(fresh.rendered(2), 0, 2000.0, 96000.0);
        EXPECT_NEAR(10.0 * std::log10(toneEnergy(changed.rendered(2), 0, 2000.0, 96000.0) / cue), 0.0, 0.2)
            << "model " << model;
    }
}

} // namespace
