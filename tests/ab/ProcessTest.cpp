/*
 * Runs whole device cycles through TestHost and checks what the client and the device buffers get:
 * frame counts after rate conversion, event positions, silence, clipping and load. TestClient
 * records each pass it is given, and the tests compare those records with what the host predicted
 * before the cycle. A device rate missing from the client's m_rates brings in the converters, so
 * the tests fill m_rates before they call init and notifySampleRateChange. The last test needs no
 * host and checks how time stamps become frame offsets.
 */
#include "ab/src/MidiInputTiming.h"
#include "tests/ab/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace QV::AB;
using abtest::DeviceBuffers;
using abtest::TestClient;
using abtest::TestHost;

namespace
{
// A host, its client and buffers of 8,192 frames, ready to run at deviceRate. The client pointer
// is borrowed from the host, which is why host is declared first.
struct Rig
{
    TestHost host{2, 2};
    TestClient* client = host.attachClient();
    DeviceBuffers in{2, 8192};
    DeviceBuffers out{2, 8192};

    explicit Rig(unsigned int deviceRate)
    {
        client->m_rates = {44100, 48000, 88200, 96000};
        host.init();
        host.notifySampleRateChange(deviceRate);
    }
};
} // namespace

TEST(HostProcessing, DeviceBuffersOfEverySizeAndRateReachTheClientFrameExact)
{
    for (unsigned int rate : {44100u, 48000u, 32000u, 22050u, 176400u, 8000u, 11025u, 192000u})
        for (unsigned int frames : {64u, 100u, 512u, 4096u, 8192u})
        {
            Rig run(rate);
            for (auto& s : run.in.samples)
                s.assign(8192, 0.25f);
            uint64_t device = 0;
            uint64_t client = 0;
            // At 44,100 Hz and 512 frames this is 88,200 / 512 = 172, then 17 cycles, or 0.197 s.
            // Long buffers at low rates come to 0 and take the minimum of 4.
            const unsigned int cycles = std::max(4u, 2 * rate / frames / 10); // about a fifth of a second
            for (unsigned int i = 0; i < cycles; ++i)
            {
                // Asked before the cycle runs, because the count can differ from one cycle to the
                // next as the converter moves on.
                const unsigned int expected = run.host.getClientFrames(frames);
                ASSERT_TRUE(run.host.runCycle(run.in.data(), run.out.data(), frames));
                ASSERT_EQ(run.client->m_outputFrames.back(), expected) << rate << " " << frames << " " << i;
                ASSERT_EQ(run.client->m_inputFrames.back(), expected);
                device += frames;
                client += expected;
            }
            // The converter's latency is a few frames; the count drifts by none.
            const double ideal = static_cast<double>(device) * run.host.getRateRatio();
            EXPECT_NEAR(static_cast<double>(client), ideal, 2.0) << rate << " " << frames;
            // A constant on both sides comes through the converters unchanged once settled.
            EXPECT_NEAR(run.out.samples[1][frames - 1], 0.5f, 0.01f) << rate << " " << frames;
            EXPECT_NEAR(run.client->m_lastInput, 0.25f, 0.01f) << rate << " " << frames;
        }
}

TEST(HostProcessing, WithoutInputsTheClientFrameCountStillFollowsTheConverter)
{
    TestHost host(0, 2);
    TestClient* client = host.attachClient();
    client->m_rates = {48000};
    ASSERT_TRUE(host.init());
    host.notifySampleRateChange(44100);
    DeviceBuffers out(2, 512);
    uint64_t total = 0;
    for (int i = 0; i < 200; ++i)
    {
        // 441 frames at 44,100 Hz last as long as 480 at 48,000, so 200 cycles must come within 2
        // frames of 96,000.
        const unsigned int expected = host.getClientFrames(441);
        host.runCycle(nullptr, out.data(), 441);
        ASSERT_EQ(client->m_outputFrames.back(), expected);
        total += expected;
    }
    EXPECT_NEAR(static_cast<double>(total), 200 * 480.0, 2.0);
}

TEST(HostProcessing, EventsArriveInOrderAtTheirClientFrames)
{
    for (unsigned int rate : {48000u, 96000u})
    {
        Rig run(rate);
        const double ratio = run.host.getRateRatio();
        Event late, early;
        late.setMidi(0xB0, 7, 1);
        late.m_uPosition = 300;
        early.setMidi(0xB0, 7, 2);
        early.m_uPosition = 40;
        // The later event goes in first, so the buffer has to put them in order. Merged with the
        // MIDI list below, the client must see 10, 40, 300 and 400; data2 tells the four apart.
        run.host.addEvent(late);
        run.host.addEvent(early);
        // The 0xF8 at frame 12 is a system message, which the host keeps from the client: four
        // events arrive, not five.
        run.host.runCycle(run.in.data(), run.out.data(), 512,
                          {{10, 0x90, 60, 100}, {400, 0x80, 60, 0}, {12, 0xF8, 0, 0}});
        const auto& got = run.client->m_events;
        ASSERT_EQ(got.size(), 4u) << rate;
        const unsigned int want[] = {10, 40, 300, 400};
        const uint8_t data2[] = {100, 2, 1, 0};
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].event.m_uPosition, static_cast<unsigned int>(want[i] * ratio)) << rate;
            EXPECT_EQ(got[i].event.getData2(), data2[i]);
        }
        // Consumed in their pass.
        run.host.runCycle(run.in.data(), run.out.data(), 512);
        // got refers to the client's live record, so an unchanged size means the second pass
        // delivered nothing again.
        EXPECT_EQ(got.size(), 4u);
    }
}

TEST(HostProcessing, ADeviceBlockLargerThanSetUpProvidedForIsSilencedAndCounted)
{
    // A slow device running a fast client: 8,000 Hz to 44,100 Hz.
    TestHost host(2, 2);
    TestClient* client = host.attachClient();
    client->m_rates = {44100};
    ASSERT_TRUE(host.init());
    host.notifySampleRateChange(8000);
    ASSERT_TRUE(host.isSRC());
    constexpr unsigned int frames = 9000;
    // 9,000 × 44,100 / 8,000 is about 49,612 client frames. This confirms that they really exceed
    // the blocks before the test relies on it.
    ASSERT_GT(host.getClientFrames(frames), client->m_outputBlocks.m_uCapacity);
    DeviceBuffers in(2, frames);
    DeviceBuffers out(2, frames);
    // A value the client does not write, so a zero found later must have been put there during the
    // cycle.
    for (auto& s : out.samples)
        s.assign(frames, 3.0f);

    // True although the client was not called: the pass was entered, and runCycle returns false
    // just for cycles it turns away itself.
    EXPECT_TRUE(host.runCycle(in.data(), out.data(), frames));
    EXPECT_EQ(host.getOversizedBlockCount(), 1u);
    EXPECT_TRUE(client->m_outputFrames.empty()) << "the client is never asked for more than its blocks hold";
    EXPECT_EQ(out.samples[0][0], 0.0f);
    EXPECT_EQ(out.samples[1][frames - 1], 0.0f);

    // The next ordinary block plays, and the fault is reported once, off the audio thread.
    EXPECT_TRUE(host.runCycle(in.data(), out.data(), 512));
    EXPECT_EQ(client->m_outputFrames.size(), 1u);
    EXPECT_EQ(host.reportAudioFaults(), 1u);
    EXPECT_EQ(host.reportAudioFaults(), 0u);
}

TEST(HostProcessing, ClippingClampsOnlyChannelsThatAreOn)
{
    TestHost host(0, 2);
    TestClient* client = host.attachClient();
    ASSERT_TRUE(host.init());
    host.enableClipping(true);
    DeviceBuffers out(2, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every ordered comparison, so it has a case of its own: it must come out as -1, not
    // pass through.
    for (auto [value, clamped] : {std::pair{1.5f, 1.0f}, std::pair{-1.0f, -1.0f}, std::pair{-1.5f, -1.0f},
                                  std::pair{0.25f, 0.25f}, std::pair{nan, -1.0f}})
    {
        client->m_fOutput = value;
        host.runCycle(nullptr, out.data(), 4);
        EXPECT_EQ(out.samples[0][3], clamped) << value;
    }
    // A channel switched off keeps what the client wrote, and the device side gets silence for it.
    host.muteOutputBusChannel(1, 0, true);
    client->m_fOutput = 1.5f;
    host.runCycle(nullptr, out.data(), 4);
    // The buses are mono, so bus 1 channel 0 is the device's second channel. The first is still on
    // and still clamped.
    EXPECT_EQ(out.samples[0][3], 1.0f);
    EXPECT_EQ(out.samples[1][3], 0.0f);
}

TEST(HostProcessing, MutedCyclesAreSilentAndLeaveTheClientAlone)
{
    Rig run(44100);
    run.host.doMute(true);
    run.out.samples[0].assign(8192, 3.0f);
    // A mute count above 0 ends the cycle before a pass is entered, and the stale 3.0 is
    // overwritten.
    EXPECT_FALSE(run.host.runCycle(run.in.data(), run.out.data(), 256));
    EXPECT_EQ(run.out.samples[0][255], 0.0f);
    EXPECT_TRUE(run.client->m_outputFrames.empty());
    run.host.doMute(false);
    EXPECT_TRUE(run.host.runCycle(run.in.data(), run.out.data(), 256));
}

TEST(HostProcessing, ProcessorLoadIsMeasured)
{
    Rig run(44100);
    for (int i = 0; i < 20; ++i)
        run.host.runCycle(run.in.data(), run.out.data(), 256);
    EXPECT_GT(run.host.getProcessorLoad(), 0.0f);
    EXPECT_LE(run.host.getProcessorLoad(), 100.0f);
}

TEST(MidiInputTiming, OffsetsHoldForEveryBufferSize)
{
    // A message stamped 5,000 us after the cycle's start lands at frame 220 at 44,100 Hz whatever
    // the cycle's length: the cycle's duration must not wrap in 32 bits (8,192 frames does).
    const int64_t listTime = 10'000'000'000;
    // 4,294 and 4,295 straddle the limit: times 1,000,000 they give 4,294,000,000, just below
    // 2^32, and 4,295,000,000, just above it.
    for (unsigned int frames : {64u, 512u, 4294u, 4295u, 8192u})
    {
        const int64_t cycleUs = static_cast<int64_t>(frames) * 1'000'000 / 44100;
        // 5,000 × 44,100 / 1,000,000 = 220.5, cut to 220. For 64 frames that lies beyond the
        // cycle's end and is still not clamped, while a stamp from before the cycle gives 0.
        EXPECT_EQ(midiInputFrameOffset(listTime, listTime - cycleUs + 5000, frames, 44100), 220u) << frames;
        EXPECT_EQ(midiInputFrameOffset(listTime, listTime - cycleUs - 3000, frames, 44100), 0u) << frames;
    }
    // Stamped after the cycle: at or beyond its frame count, left for the next cycle by the caller.
    EXPECT_GE(midiInputFrameOffset(listTime, listTime + 2000, 8192, 44100), 8192u);
}
