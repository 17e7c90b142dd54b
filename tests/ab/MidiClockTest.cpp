/*
 * Feeds MIDI messages to MidiClock and checks the tempo, phase and position it derives from them,
 * through to the device clock that it steers. A cycle has a fixed order: setBufferStart gives the
 * frames, DoMidiSysEx takes the messages with their offsets, updateMasterClock passes the result
 * on, and checkChangeRequestFlags makes the device clock adopt it. The short tests call the steps
 * they need directly; the last one goes through TestHost::runCycle and lets the follower settle
 * over many cycles.
 */
#include "ab/src/MidiClock.h"
#include "tests/ab/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QV::AB;

namespace
{
// A clock already following at 120 bpm and 44,100 Hz. It is the host's own m_midiClock, but the
// host's m_bExternalSync stays false, so the tests drive it by hand.
struct Follower
{
    abtest::TestHost host{0, 2};
    MidiClock& clock = host.m_midiClock;

    Follower()
    {
        clock.setSampleRate(44100.0);
        clock.setBPM(120.0f);
        clock.setExternalSync(true);
    }
};
} // namespace

TEST(MidiClock, RateAndTempoAreTwoSidesOfOneIncrement)
{
    Follower f;
    // 120 bpm is 2 beats a second; at 24 clocks a beat that makes 48 clocks spread over 44,100
    // frames.
    EXPECT_FLOAT_EQ(f.clock.getClockIncrement(), 48.0f / 44100.0f);
    EXPECT_FLOAT_EQ(f.clock.getBPMUnSmoothed(), 120.0f);
}

TEST(MidiClock, SongPositionLocatesTheDeviceClockInTheSameBuffer)
{
    Follower f;
    f.clock.setBufferStart(512);
    f.clock.DoMidiSysEx(0xFB, 0, 0, 0); // continue: running
    // The data bytes hold 7 bits each, low part first: 16 + 2 × 128 = 272 sixteenth notes. At 6
    // clocks each that is 1,632 clocks, and 1,632 / 24 is exactly beat 68, hence tick 0.
    f.clock.DoMidiSysEx(0xF2, 16, 2, 0);
    EXPECT_FLOAT_EQ(f.clock.getClockTotal(), 1632.0f);
    f.clock.updateMasterClock(f.host.m_clock);
    f.host.m_clock.checkChangeRequestFlags();
    EXPECT_TRUE(f.host.m_clock.isRunning());
    EXPECT_EQ(f.host.m_clock.getPosition().m_iBeat, 68);
    EXPECT_EQ(f.host.m_clock.getPosition().m_uTick, 0u);
}

TEST(MidiClock, PhaseErrorBeyondABeatIsCutNotSteered)
{
    Follower f;
    f.clock.setPhaseError(30.4f);
    const float increment = f.clock.getClockIncrement();
    // The whole clocks are dropped, 30.4 becoming 0.4, and the increment stays as it was.
    f.clock.smoothClock();
    EXPECT_NEAR(f.clock.getPhaseError(), 0.4f, 1e-4f);
    EXPECT_EQ(f.clock.getClockIncrement(), increment);

    f.clock.setPhaseError(-30.0f);
    f.clock.smoothClock();
    EXPECT_GT(f.clock.getClockIncrement(), increment); // behind: speed up
}

TEST(MidiClock, TransportMessagesNeedExternalSyncAndAState)
{
    MidiClock clock;
    clock.DoMidiSysEx(0xFA, 0, 0, 0);
    EXPECT_FALSE(clock.isRunning());
    clock.setExternalSync(true);
    clock.DoMidiSysEx(0xFC, 0, 0, 0);
    EXPECT_FALSE(clock.isRunning());
    clock.DoMidiSysEx(0xFA, 0, 0, 0);
    EXPECT_TRUE(clock.isRunning());
}

TEST(MidiClock, MessagesAtOneOffsetRunTheCountOnce)
{
    Follower f;
    f.clock.setBufferStart(512);
    const float before = f.clock.getPhaseError();
    // 0xF9 is neither a clock nor a transport message, so the phase error moves only by the frames
    // counted. Offset 100 covers frames 0 to 100, which makes 101.
    f.clock.DoMidiSysEx(0xF9, 0, 0, 100);
    const float once = f.clock.getPhaseError();
    f.clock.DoMidiSysEx(0xF9, 0, 0, 100);
    EXPECT_EQ(f.clock.getPhaseError(), once);
    EXPECT_FLOAT_EQ(once - before, 101 * 48.0f / 44100.0f);
}

TEST(MidiClock, ALostFollowerRestartsFromTheDeviceTempo)
{
    Follower f;
    f.host.m_clock.setTempo(100.0f);
    f.host.m_clock.checkChangeRequestFlags();
    // 40 clocks is more than a beat, so the follower gives up its own 120 bpm for the device
    // clock's 100.
    f.clock.setPhaseError(40.0f);
    f.clock.setBufferStart(512);
    f.clock.updateMasterClock(f.host.m_clock);
    EXPECT_FLOAT_EQ(f.clock.getBPMSmoothed(), 100.0f);
    EXPECT_FLOAT_EQ(f.clock.getBPMUnSmoothed(), 100.0f);
}

TEST(MidiClock, TheHostClockFollowsAnIncomingMidiClock)
{
    // A sender at 126 bpm: one clock every 44100 × 60 / (126 × 24) = 875 frames, after a start.
    abtest::TestHost host(0, 2);
    abtest::TestClient* client = host.attachClient();
    ASSERT_TRUE(host.init());
    // Seeds the follower with the host's 120 bpm, so it has to reach 126 from the clocks alone.
    host.setExternalSync(true);
    host.setEventFlags(host.getEventFlags() | SyncedClock::eClockEvents);
    abtest::DeviceBuffers out(2, 512);
    const double framesPerClock = 44100.0 * 60.0 / (126.0 * 24.0);
    double nextClock = 0.0;
    uint64_t cycleStart = 0;
    bool started = false;
    for (int cycle = 0; cycle < 1200; ++cycle) // about 14 s
    {
        std::vector<abtest::MidiIn> midi;
        if (!started)
        {
            midi.push_back({0, 0xFA, 0, 0});
            started = true;
        }
        while (nextClock < static_cast<double>(cycleStart + 512))
        {
            midi.push_back({static_cast<unsigned int>(nextClock - cycleStart), 0xF8, 0, 0});
            nextClock += framesPerClock;
        }
        // Clearing keeps the reserved capacity. After the loop m_events holds the last cycle
        // alone, which starts at frame 613,888 and spans the sender's clock at 702 × 875 =
        // 614,250.
        client->m_events.clear();
        host.runCycle(nullptr, out.data(), 512, midi);
        cycleStart += 512;
    }
    EXPECT_TRUE(host.m_clock.isRunning());
    EXPECT_NEAR(host.m_clock.getTempo(), 126.0f, 0.5f);
    EXPECT_NEAR(host.m_midiClock.getBPMSmoothed(), 126.0f, 0.5f);
    // The position keeps up with the clocks sent: about one clock in 24 per beat.
    const double beatsSent = (nextClock / framesPerClock) / 24.0;
    EXPECT_NEAR(host.m_clock.getPosition().m_dBeats, beatsSent, 1.0);
    // The client sees the clock as MIDI clock events in its buffer.
    bool sawClock = false;
    // The host does not pass incoming system messages to the client, so a 0xF8 here was made by
    // the device clock.
    for (const auto& e : client->m_events)
        sawClock |= e.event.getStatus() == 0xF8;
    EXPECT_TRUE(sawClock);
}
