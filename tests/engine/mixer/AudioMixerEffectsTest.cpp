#include "engine/mixer/AudioMixer.h"
#include "tests/engine/mixer/MixerHarness.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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
