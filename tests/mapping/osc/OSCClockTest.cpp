/*
 * Checks the OSC clock in its two roles, master and slave, and its recognition of clock packets.
 * Time moves only through tick(), which the tests call with frame counts chosen to give round
 * seconds. The slave test plays the master itself: it takes the slave's request from a loopback
 * socket, answers with a chosen offset and goes on ticking until the clock reacts.
 */
#include "mapping/osc/OSCClock.h"
#include "mapping/osc/OSCPortManager.h"
#include "foundation/RealTimeScope.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

using namespace mapping::osc;

namespace
{

// Builds the 24-byte clock packet: an 8-byte header with the mode at byte 6, then two 64-bit
// times, high word first. Mode 1 marks a request and mode 0 a reply.
std::vector<uint8_t> clkPacket(uint8_t mode, uint64_t first, uint64_t second)
{
    std::vector<uint8_t> bytes = {'#', 't', 'i', 'm', 'e', 0, mode, 0};
    osctest::oscWord(bytes, uint32_t(first >> 32));
    osctest::oscWord(bytes, uint32_t(first));
    osctest::oscWord(bytes, uint32_t(second >> 32));
    osctest::oscWord(bytes, uint32_t(second));
    return bytes;
}

// Joins two big-endian words into one time tag. It does not check the size, so a caller must know
// that eight bytes follow at.
uint64_t clkTag(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint64_t(OSC::readBE32(&bytes[at])) << 32) | OSC::readBE32(&bytes[at + 4]);
}

} // namespace

TEST(OSCClockTest, MasterCountsFramesAndTheBeatFollowsTheTempo)
{
    TOSCClock clock(nullptr);
    // Before a role is set there is no usable time: the local time is the latest tag and the
    // remote time means immediately.
    EXPECT_EQ(clock.getLocalTime(0), OSC::kLatestTimeTag);
    EXPECT_EQ(clock.getRemoteTime(0), OSC::kImmediately);
    clock.setStateMaster();
    clock.setTempo(120);
    // Starting in 2 seconds at 120 beats a minute puts the position 2 * 120 / 60 = 4 beats before
    // zero.
    clock.startClock(2.0);
    EXPECT_DOUBLE_EQ(clock.getTempoPosition(), -4.0);
    {
        QV::RealTimeScope audio;
        for (int i = 0; i < 441; ++i)
            clock.tick(100, 44100);
        // The time reported is that of the current block's start, so 441 blocks of 100 frames need
        // one more tick before a full second shows.
        clock.tick(100, 44100);
    }
    EXPECT_DOUBLE_EQ(clock.getLocalSeconds(), 1.0); // the start of the block after 44,100 frames
    // Tags are 32.32 fixed point: local second 1.0 plus the offset 0.5, times 2^32.
    EXPECT_EQ(clock.getRemoteTime(0.5), uint64_t(1.5 * 4294967296.0));
    {
        // Another 441 blocks bring the local time to 2.0 seconds, where the countdown ends at beat
        // zero.
        QV::RealTimeScope audio;
        for (int i = 0; i < 441; ++i)
            clock.tick(100, 44100);
    }
    EXPECT_NEAR(clock.getTempoPosition(), 0.0, 1e-9);
    EXPECT_NEAR(clock.getTempoPhase(), 0.0, 1e-9);
    clock.tick(100, 48000); // a new sample rate restarts the local time
    EXPECT_EQ(clock.getLocalSeconds(), 0.0);
    clock.stopClock();
    clock.setTempo(60);
    clock.startClock(0.5);
    // Half a second at 60 beats a minute is half a beat, and the phase stays negative before the
    // start.
    EXPECT_DOUBLE_EQ(clock.getTempoPhase(), -0.5);
}

TEST(OSCClockTest, RecognisesClockPacketsByLengthAndHeader)
{
    TOSCClock clock(nullptr);
    ASSERT_TRUE(clock.initialize());
    osctest::LoopPeer slave;
    std::vector<uint8_t> request = clkPacket(1, 77, 0);
    std::vector<uint8_t> shorter(request.begin(), request.end() - 1);
    std::vector<uint8_t> longer = request;
    longer.push_back(0);
    EXPECT_FALSE(clock.handleSlaveRequest(slave.address(), shorter.data(), shorter.size()));
    EXPECT_FALSE(clock.handleSlaveRequest(slave.address(), longer.data(), longer.size()));
    EXPECT_TRUE(clock.handleSlaveRequest(slave.address(), request.data(), request.size()));
    std::vector<uint8_t> reply;
    EXPECT_FALSE(slave.receive(reply, 100)) << "not master: taken but not answered";

    clock.setStateMaster();
    clock.tick(44100, 44100);
    // The second tick moves the block start to 44,100 frames, so the reply carries exactly one
    // second, 1 << 32. Its first time repeats the 77 of the request, by which a slave can match
    // the two.
    clock.tick(64, 44100);
    EXPECT_TRUE(clock.handleSlaveRequest(slave.address(), request.data(), request.size()));
    ASSERT_TRUE(slave.receive(reply));
    ASSERT_EQ(reply.size(), 24u);
    EXPECT_EQ(reply[6], 0);
    EXPECT_EQ(clkTag(reply, 8), 77u);
    EXPECT_EQ(clkTag(reply, 16), uint64_t(1) << 32);
}

// A slave against a master played by the test: the reply's master time sets the offset.
TEST(OSCClockTest, SlaveJumpsOnALargeOffsetAndLocksOnASmallOne)
{
    osctest::LoopPeer master;
    TOSCPortManager manager; // supplies the master peer; never started
    manager.getPortMap().addPort("master", master.address());
    manager.getClock().initialize();
    manager.setClockMaster(manager.getPortMap().findPortByName("master"));
    TOSCClock& clock = manager.getClock();
    ASSERT_EQ(clock.getState(), TOSCClock::eSlave);

    // Waits for the slave's request (ticking it like the audio thread) and answers it with the
    // master's time at the request's send time plus offset.
    auto answer = [&](double offset)
    {
        std::vector<uint8_t> request;
        uint32_t fromPort = 0;
        // Each receive that comes back empty is followed by 441 frames, 10 ms of audio, so the
        // slave's time moves on while the test waits for its request.
        for (int i = 0; i < 300 && !master.receive(request, 10, &fromPort); ++i)
        {
            QV::RealTimeScope audio;
            clock.tick(441, 44100);
        }
        ASSERT_EQ(request.size(), 24u);
        EXPECT_EQ(request[6], 1);
        const double sent = clkTag(request, 8) / 4294967296.0;
        // The request's own tag goes back unchanged in front of the master time, to the port the
        // request came from. A request sent at 0.25 with offset 5 is answered with 5.25.
        master.sendTo(fromPort, clkPacket(0, clkTag(request, 8), uint64_t((sent + offset) * 4294967296.0)));
    };
    // Five seconds is too far off to lock: the clock jumps, counts one resync and gives no remote
    // time yet.
    answer(5.0);
    ASSERT_TRUE(osctest::oscWaitFor(
        [&]
        {
            QV::RealTimeScope audio;
            clock.tick(441, 44100);
            return clock.getInfo().m_iResync == 1;
        }));
    EXPECT_FALSE(clock.getInfo().m_bLocked);
    EXPECT_EQ(clock.getRemoteTime(0), OSC::kImmediately);
    EXPECT_GT(clock.getLocalSeconds(), 5.0);

    // Replies within the tolerance lock it (one whose round trip grew is only a reason to ask again).
    for (int round = 0; round < 10 && !clock.getInfo().m_bLocked; ++round)
    {
        answer(0.01);
        osctest::oscWaitFor(
            [&]
            {
                QV::RealTimeScope audio;
                clock.tick(441, 44100);
                return clock.getInfo().m_bLocked;
            },
            300);
    }
    EXPECT_TRUE(clock.getInfo().m_bLocked);
    // Locking takes the resync count back to zero, and only now does the remote time become a real
    // tag.
    EXPECT_EQ(clock.getInfo().m_iResync, 0);
    EXPECT_NE(clock.getRemoteTime(0), OSC::kImmediately);
    EXPECT_EQ(clock.getForeignReplies(), 0u);
}
