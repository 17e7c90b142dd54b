// The platform's audio devices: the Null device keeps real time, ALSA runs on its "null" PCM.
#include "foundation/RealTimeScope.h"
#include "platform/audio/AlsaDevice.h"
#include "platform/audio/MonotonicClock.h"
#include "platform/audio/NullDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// Counts frames and checks that outputs can be written and inputs are silent.
class Counter : public plat::audio::IOHandler
{
public:
    void ioCycle(const float* const* in, float* const* out, unsigned int frames, uint64_t cycleUs) override
    {
        QV::RealTimeScope realTime;
        if (m_uFirstUs.load() == 0)
            m_uFirstUs.store(cycleUs);
        m_uLastUs.store(cycleUs);
        for (unsigned int i = 0; i < frames; ++i)
        {
            m_bNoise = m_bNoise || in[0][i] != 0.0f;
            out[0][i] = 0.5f;
        }
        m_uFrames.fetch_add(frames);
        m_uCycles.fetch_add(1);
        m_uLastFrames.store(frames);
    }
    std::atomic<uint64_t> m_uFrames{0};
    std::atomic<uint64_t> m_uCycles{0};
    std::atomic<unsigned int> m_uLastFrames{0};
    std::atomic<uint64_t> m_uFirstUs{0};
    std::atomic<uint64_t> m_uLastUs{0};
    bool m_bNoise = false;
};

TEST(NullDevice, KeepsRealTime)
{
    plat::audio::NullDevice device{plat::audio::NullSpec{}};
    ASSERT_TRUE(device.setSampleRate(48000));
    EXPECT_FALSE(device.setSampleRate(32000)) << "a rate the device does not run";
    EXPECT_EQ(device.getSampleRate(), 48000u);
    ASSERT_TRUE(device.setPeriodFrames(256));
    ASSERT_TRUE(device.open());
    Counter counter;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.start(&counter));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    device.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double frames = static_cast<double>(counter.m_uFrames.load());
    // Never ahead of real time by more than a period; behind only by cycles that came late (a
    // busy machine), after which the pacing starts again from the present. How far behind is then
    // the machine's doing (an instrumented build under load lost a third), so only a run without
    // late cycles is held to real time.
    EXPECT_LT(frames, seconds * 48000.0 + 2 * 256);
    if (device.getLateCycles() == 0)
        EXPECT_GT(frames, seconds * 48000.0 - 8 * 256);
    EXPECT_EQ(counter.m_uLastFrames.load(), 256u);
    EXPECT_FALSE(counter.m_bNoise) << "the input is silence";
    // The cycles' stamps follow the frames, on the clock MIDI stamps use.
    const double stampSpan = (counter.m_uLastUs.load() - counter.m_uFirstUs.load()) * 1e-6;
    if (device.getLateCycles() == 0)
        EXPECT_NEAR(stampSpan, (counter.m_uCycles.load() - 1) * 256.0 / 48000.0, 0.05);
    else
        EXPECT_GE(stampSpan, (counter.m_uCycles.load() - 1) * 256.0 / 48000.0 - 0.05);
}

TEST(AlsaDevice, RunsOnTheNullPcm)
{
    plat::audio::AlsaDevice device("null", "ALSA null");
    if (device.getOutputChannels() == 0)
        GTEST_SKIP() << "alsa-lib offers no \"null\" PCM here";
    EXPECT_EQ(device.getInfo().uid, "alsa:null");
    ASSERT_FALSE(device.getSampleRates().empty());
    ASSERT_TRUE(device.setSampleRate(48000));
    EXPECT_FALSE(device.setSampleRate(12345));
    ASSERT_TRUE(device.setPeriodFrames(256));
    ASSERT_TRUE(device.open());
    Counter counter;
    ASSERT_TRUE(device.start(&counter));
    for (int i = 0; i < 200 && counter.m_uCycles.load() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    device.stop();
    EXPECT_GE(counter.m_uCycles.load(), 20u);
    EXPECT_EQ(counter.m_uLastFrames.load(), device.getPeriodFrames());
    EXPECT_FALSE(counter.m_bNoise);
    device.close();
}

} // namespace
