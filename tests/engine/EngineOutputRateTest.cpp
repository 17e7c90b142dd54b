// One track sounds at one level whatever rate the engine runs at: a 44.1 kHz tone played on deck
// A is measured on the master output at each output rate the device may run, with the engine's
// defaults (phono emphasis and the master limiter on), quietly and, with the deck's gain up, loud
// enough for the limiter to hold it. The engine changes rate as the application changes it: initialised again in place.
#include "engine/mixer/MixerLimiter.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

class EngineOutputRateTest : public enginefixture::EngineTest
{
protected:
    // The engine at the rate, the track loaded anew and played for three seconds: the RMS of the
    // master's left channel over the last second.
    double playedRms(unsigned rate, const std::filesystem::path& track, int gain)
    {
        m_rate = rate;
        unsigned frames = 0;
        EXPECT_TRUE(m_engine.initEngine(rate, frames, true, &m_app));
        m_frames = frames;
        m_outLeft.create(frames, rate);
        m_outRight.create(frames, rate);
        m_outLeft.setSize(frames);
        m_outRight.setSize(frames);
        // The engine runs at the new rate before the deck is loaded and its gain set.
        block();
        m_master = {};
        loadTrack(0, track, 120.0f);
        // The gain stays as the control holds it through the new initialisation.
        ctl(engine::DeckGain)->setValue(0, gain);
        ctl(engine::DeckPlayPause)->setValue(0, 1);
        blocks(blocksFor(3000.0));
        ctl(engine::DeckPlayPause)->setValue(0, 0);
        block();
        EXPECT_NEAR(lastFrequency(0.5), 440.0, 2.0) << rate;
        const size_t n = rate;
        const size_t end = m_master.size() - m_frames;
        double sum = 0.0;
        m_peak = 0.0;
        for (size_t i = end - n; i < end; ++i)
        {
            sum += double(m_master.left[i]) * m_master.left[i];
            m_peak = std::max(m_peak, double(std::fabs(m_master.left[i])));
        }
        return std::sqrt(sum / double(n));
    }

    double m_peak = 0.0;
};

TEST_F(EngineOutputRateTest, ATrackSoundsAtTheSameLevelAtEveryOutputRate)
{
    // The deck's gain at its middle, and at its top, where the limiter holds the peaks.
    for (int gain : {128, 255})
    {
        const auto track = makeWav("tone.wav", 5.0, {"sine", "440", "vol", "0.5"});
        const double reference = playedRms(44100, track, gain);
        EXPECT_GT(reference, 0.1) << "the tone reaches the master output";
        if (gain == 255)
            EXPECT_NEAR(m_peak, engine::mixer::MixerLimiter::c_fCeiling, 0.01) << "the limiter holds the tone";
        for (unsigned rate : {48000u, 88200u, 96000u, 44100u})
        {
            const double rms = playedRms(rate, track, gain);
            EXPECT_NEAR(20.0 * std::log10(rms / reference), 0.0, 0.1)
                << "gain " << gain << " at " << rate << " Hz: RMS " << rms << " (peak " << m_peak << "), at 44.1 kHz "
                << reference;
        }
    }
}

} // namespace
