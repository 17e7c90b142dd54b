// Blocks rendered through the mixer into the routing pool and flushed per output pair, as the
// deck set and the application's audio block do, written to WAV and measured with sox.
#include "engine/mixer/AudioMixer.h"
#include "engine/mixer/AudioPipes.h"
#include "tests/engine/mixer/MixerHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace mixertest;
using engine::mixer::AudioPipes;

namespace
{

constexpr uint32_t kSignalRate = 44100;
constexpr uint32_t kSignalBlock = 128;

class PoolRig
{
public:
    PoolRig()
    {
        for (uint32_t k = 0; k < 6; ++k)
            m_layer[k] = m_pipes.allocLayer(1u << k);
        for (int i = 0; i < 18; ++i)
        {
            m_in[i].assign(kSignalBlock, 0.0f);
            m_input.m_apBuffer[i] = i < 16 ? m_in[i].data() : nullptr;
        }
        for (auto& w : m_flush)
            w.create(kSignalBlock, kSignalRate);
        m_mixer->setActiveDecks(4);
        for (int c = 0; c < 4; ++c)
        {
            m_mixer->setControl(AudioMixer::DeckVolume, c, 1.0f);
            m_mixer->setControl(AudioMixer::DeckGain, c, 0.5f);
        }
    }

    AudioMixer* operator->() { return m_mixer.get(); }
    void setDeck(int c, Signal s) { m_deck[c] = s; }

    // One engine block: reserve the six layers' pairs, bind the mixer's outputs to them by
    // mode, mix, and flush every pair and the recorder.
    void block()
    {
        for (int c = 0; c < 4; ++c)
            for (uint32_t f = 0; f < kSignalBlock; ++f)
                m_in[c][f] = m_in[4 + c][f] = m_deck[c] ? m_deck[c](m_lPosition + f) : 0.0f;
        static constexpr int internal[6][2] = {{0, 1}, {2, 3}, {6, 7}, {4, 5}, {-1, -1}, {8, 9}};
        static constexpr int external[6][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {8, 9}, {10, 11}};
        const auto& table = m_mixer->m_bExternalMixer ? external : internal;
        realTime(
            [&]
            {
                m_pipes.reset(false);
                for (uint32_t k = 0; k < 6; ++k)
                {
                    m_pipes.setActiveLayer(m_layer[k]);
                    for (int side = 0; side < 2; ++side)
                    {
                        const uint32_t p = m_pipes.alloc(0, 1);
                        AudioWave& b = m_pipes.getBlock(p, 0);
                        // A layer the mode leaves unbound carries nothing.
                        b.m_uWeight = table[k][side] < 0 ? 0 : 0x8000;
                        b.m_cPan = side == 0 ? -128 : 127;
                        if (table[k][side] >= 0)
                            m_output.m_apBuffer[table[k][side]] = b.getData();
                    }
                }
                m_pipes.setActiveLayer(0);
                m_mixer->processAudio(&m_input, &m_output, kSignalBlock);
                for (uint32_t k = 0; k < 6; ++k)
                    m_pipes.flushStereo(1, m_flush[2 * k], m_flush[2 * k + 1], 1u << k);
            });
        for (int i = 0; i < 12; ++i)
            m_out[i].insert(m_out[i].end(), m_flush[i].getData(), m_flush[i].getData() + kSignalBlock);
        m_lPosition += kSignalBlock;
    }

    void render(double seconds)
    {
        for (long n = 0; n < static_cast<long>(seconds * kSignalRate); n += kSignalBlock)
            block();
    }

    // Device output pair k (mask 1 << k) to a WAV file.
    std::filesystem::path write(const testsupport::TempDir& dir, uint32_t k, const std::string& name) const
    {
        const auto path = dir / (name + ".wav");
        writeWav(path, m_out[2 * k], m_out[2 * k + 1], kSignalRate);
        return path;
    }

    const std::vector<float>& out(uint32_t k, int side) const { return m_out[2 * k + side]; }

private:
    AudioPipes m_pipes{kSignalRate, kSignalBlock, 128};
    uint32_t m_layer[6];
    std::unique_ptr<AudioMixer> m_mixer = std::make_unique<AudioMixer>();
    std::vector<float> m_in[18];
    Signal m_deck[4];
    AudioMixer::INPUT m_input;
    AudioMixer::OUTPUT m_output;
    AudioWave m_flush[12];
    std::vector<float> m_out[12];
    long m_lPosition = 0;
};

class MixerSignalPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::haveTool("sox"))
            GTEST_SKIP() << "sox is not installed";
    }

    // A loud mix: deck A a 1.5 square, B and C sines; B pre-listened, the booth raised.
    static void loud(PoolRig& rig)
    {
        rig.setDeck(0, square(110.0, 1.5, kSignalRate));
        rig.setDeck(1, sine(440.0, 0.6, kSignalRate));
        rig.setDeck(2, sine(1000.0, 0.4, kSignalRate));
        rig->setControl(AudioMixer::DeckCue, 1, 1.0f);
        rig->setControl(AudioMixer::MonitorMix, 0, 0.5f);
        rig->setControl(AudioMixer::MonitorVolume, 0, 1.0f);
        rig->setControl(AudioMixer::BoothVolume, 0, 1.0f);
        rig->setControl(AudioMixer::RecordGain, 0, 1.0f);
    }

    testsupport::TempDir m_dir;
};

TEST_F(MixerSignalPath, LimitedOutputsStayBelowFullScale)
{
    PoolRig rig;
    loud(rig);
    for (int code : {AudioMixer::MasterLimiter, AudioMixer::MonitorLimiter, AudioMixer::BoothLimiter,
                     AudioMixer::RecordLimiter})
        rig->setControl(code, 0, 1.0f);
    rig.render(1.0);
    const char* names[] = {"master", "monitor", "booth", "record"};
    for (uint32_t k = 0; k < 4; ++k)
    {
        const SoxStats stats = soxStat(rig.write(m_dir, k, names[k]));
        EXPECT_LT(stats.maximum, 0.95) << names[k];
        EXPECT_GT(stats.minimum, -0.95) << names[k];
        EXPECT_GT(stats.rms, 0.1) << names[k] << " carries the mix";
    }
    // The recorder's pair (mask 32) holds the record output as well.
    const SoxStats recorder = soxStat(rig.write(m_dir, 5, "recorder"));
    EXPECT_LT(recorder.maximum, 0.95);
    EXPECT_EQ(rig.out(5, 0), rig.out(3, 0));
    // Nothing is bound to the fifth pair in internal mode: it is silent.
    EXPECT_EQ(peak(rig.out(4, 0), 0), 0.0f);
}

TEST_F(MixerSignalPath, WithoutLimitersASquareOfOneAndAHalfClipsToExactlyFullScale)
{
    PoolRig rig;
    rig.setDeck(0, square(110.0, 1.5, kSignalRate));
    rig.render(0.5);
    const SoxStats master = soxStat(rig.write(m_dir, 0, "master"));
    EXPECT_EQ(master.maximum, 1.0);
    EXPECT_EQ(master.minimum, -1.0);
    EXPECT_EQ(peak(rig.out(0, 0), 0), 1.0f);
    EXPECT_EQ(rig->getLevel(AudioMixer::MasterClipL, 0), 1.0f);
    // The record output takes the mix unclipped by the master: it clips on its own.
    const SoxStats record = soxStat(rig.write(m_dir, 5, "record"));
    EXPECT_EQ(record.maximum, 1.0);
}

TEST_F(MixerSignalPath, ExternalModeGivesEveryDeckItsPairAndTheMonitorTheCues)
{
    PoolRig rig;
    rig->m_bExternalMixer = true;
    const double amplitude[4] = {0.2, 0.4, 0.6, 0.8};
    for (int c = 0; c < 4; ++c)
        rig.setDeck(c, sine(300.0 * (c + 1), amplitude[c], kSignalRate));
    rig->setControl(AudioMixer::DeckCue, 3, 1.0f);
    rig.render(1.0);
    const char* names[] = {"deckA", "deckB", "deckC", "deckD", "monitor"};
    for (uint32_t k = 0; k < 4; ++k)
    {
        const SoxStats stats = soxStat(rig.write(m_dir, k, names[k]));
        EXPECT_NEAR(stats.rms, amplitude[k] / std::sqrt(2.0), 0.01) << names[k];
        EXPECT_NEAR(stats.maximum, amplitude[k], 0.01) << names[k];
    }
    const SoxStats monitor = soxStat(rig.write(m_dir, 4, "monitor"));
    EXPECT_NEAR(monitor.rms, amplitude[3] / std::sqrt(2.0), 0.01);
    // The record source is the mix, which the external mode does not make: silence.
    EXPECT_EQ(peak(rig.out(5, 0), 0), 0.0f);
}

} // namespace
