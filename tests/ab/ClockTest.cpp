/*
 * Drives a transport clock buffer by buffer and checks the events it writes, the positions it
 * reports and the MIDI clock it sends. A pass has two steps in a fixed order: tick or syncTo moves
 * the clock over a number of frames, then createEvents turns that span into events at frame
 * positions. At 120 bpm and 44,100 Hz a beat is 22,050 frames or 240,000 ticks, a sixteenth is
 * 60,000 ticks and a MIDI clock is 10,000, and the expected numbers follow from these. The last
 * test uses the host's own clock, whose setters only leave requests until checkChangeRequestFlags
 * applies them together.
 */
#include "ab/src/Clock.h"
#include "ab/src/ClockVSA.h"
#include "tests/ab/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace QV::AB;

namespace
{
// Holds what one clock needs. The order of the members matters: the buffer refers to the pool and
// the clock to the host, so both users are destroyed before what they use.
struct ClockRig
{
    abtest::TestHost host{0, 2};
    EventPool pool;
    EventBuffer buffer{pool};
    Clock clock{&host, 120.0f};

    ClockRig() { pool.init(1000, 1000); }
    // Records left by a test that stopped early go back while the pool still exists.
    ~ClockRig() { buffer.removeAll(); }

    // One buffer: advance, write the events, hand them back as a list.
    std::vector<Event> run(unsigned int frames, uint32_t options = 8)
    {
        // Option 8 asks for clock and song position events, 4 for tempo events.
        clock.tick(frames, true);
        clock.createEvents(buffer, options);
        std::vector<Event> out;
        // Events are copied out because removeAll gives their records back to the pool.
        for (const BufferedEvent* r = buffer.first(); r; r = r->m_pNext)
            out.push_back(r->m_event);
        buffer.removeAll();
        return out;
    }
};

// The pointers lead into the vector passed in, so it must outlive the result and stay unchanged.
// The type is tested first, so that tempo events are not asked for a MIDI status.
std::vector<const Event*> withStatus(const std::vector<Event>& events, uint8_t status)
{
    std::vector<const Event*> out;
    for (const Event& e : events)
        if (e.m_uType == Event::eMidi && e.getStatus() == status)
            out.push_back(&e);
    return out;
}
} // namespace

TEST(Clock, SamplesPerClockFollowTempoAndRate)
{
    ClockRig rig;
    // 44,100 * 60 / 120 is 22,050 frames per beat, and 24 clocks per beat make 918.75.
    EXPECT_DOUBLE_EQ(rig.clock.getSamplesPerClock(), 918.75);
    rig.clock.doStart();
    rig.run(512);
    EXPECT_DOUBLE_EQ(rig.clock.getClockPosition(), 512 / 918.75);
}

TEST(Clock, StartWritesSongPositionAndClocksAtTheirFrames)
{
    ClockRig rig;
    rig.clock.doStart();
    const auto events = rig.run(4096);
    const auto songPos = withStatus(events, 0xF2);
    ASSERT_EQ(songPos.size(), 1u);
    EXPECT_EQ(songPos[0]->m_uPosition, 0u);
    EXPECT_EQ(songPos[0]->getData1(), 0);
    const auto clocks = withStatus(events, 0xF8);
    // 4,096 frames at 918.75 frames per clock: clocks 0 to 4.
    ASSERT_EQ(clocks.size(), 5u);
    // Frames are rounded to the nearest: 0, 919, 1838, 2756 and 3675.
    for (size_t k = 0; k < clocks.size(); ++k)
        EXPECT_EQ(clocks[k]->m_uPosition, static_cast<unsigned int>(std::nearbyint(k * 918.75))) << k;
    // The next buffer carries on without a song position.
    const auto next = rig.run(4096);
    EXPECT_TRUE(withStatus(next, 0xF2).empty());
    ASSERT_FALSE(withStatus(next, 0xF8).empty());
    // Clock 5 lies at 4,593.75 from the start, which is 497.75 into this buffer and rounds to 498.
    EXPECT_EQ(withStatus(next, 0xF8)[0]->m_uPosition,
              static_cast<unsigned int>(std::nearbyint(5 * 918.75 - 4096)));
}

TEST(Clock, AStartBetweenClocksWaitsForTheNextClockAndSixteenth)
{
    // A stopped clock that is synced starts at the given position: tick 5,000, half a beat long.
    ClockRig rig;
    // 11,025 frames are 120,000 ticks, so the buffer covers ticks 5,000 to 125,000. The first
    // clock in it is at tick 10,000 and the first sixteenth at 60,000.
    rig.clock.syncTo(BeatTickTime(0, 5000), 11025);
    rig.clock.createEvents(rig.buffer, 8);
    const BufferedEvent* first = rig.buffer.first();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_event.getStatus(), 0xF8);
    EXPECT_EQ(first->m_event.getTickRemainder(), 10000u);
    EXPECT_EQ(first->m_event.m_uPosition, 459u); // 5,000 ticks at 22,050 frames per beat
    int songPos = 0;
    for (const BufferedEvent* r = first; r; r = r->m_pNext)
        if (r->m_event.getStatus() == 0xF2)
        {
            ++songPos;
            EXPECT_EQ(r->m_event.getData1(), 1); // the sixteenth at tick 60,000
            // 55,000 ticks after the buffer start, 5,053.125 frames.
            EXPECT_EQ(r->m_event.m_uPosition, 5053u);
        }
    EXPECT_EQ(songPos, 1);

    // With the buffer ending before tick 60,000 there is no song position.
    ClockRig shortRig;
    // 2,000 frames are about 21,769 ticks, so this buffer ends near tick 26,769.
    shortRig.clock.syncTo(BeatTickTime(0, 5000), 2000);
    shortRig.clock.createEvents(shortRig.buffer, 8);
    for (const BufferedEvent* r = shortRig.buffer.first(); r; r = r->m_pNext)
        EXPECT_NE(r->m_event.getStatus(), 0xF2);
}

TEST(Clock, SmallDriftIsNotAJump)
{
    ClockRig rig;
    rig.clock.syncTo(BeatTickTime(0, 0), 11025); // half a beat
    ASSERT_EQ(rig.clock.getExpectedStart().totalTicks(), 120000);
    rig.clock.createEvents(rig.buffer, 0);
    // 10,000 ticks past the expected 120,000, which is still taken as drift. The reported position
    // stays at the expected one, but the next expected start builds on the position given here:
    // 130,000 + 120,000.
    rig.clock.syncTo(BeatTickTime(0, 130000), 11025);
    EXPECT_EQ(rig.clock.getChangeFlags() & SyncedClock::ePositionJumped, 0u);
    EXPECT_EQ(rig.clock.getPosition().totalTicks(), 120000);
    rig.clock.createEvents(rig.buffer, 0);
    ASSERT_EQ(rig.clock.getExpectedStart().totalTicks(), 250000);
    // Beat 1 plus 20,100 ticks is 260,100, which is 10,100 past the expected 250,000 and just
    // enough to count as a jump.
    rig.clock.syncTo(BeatTickTime(1, 10000 + 10100), 11025);
    EXPECT_NE(rig.clock.getChangeFlags() & SyncedClock::ePositionJumped, 0u);
    rig.buffer.removeAll();
}

TEST(Clock, StoppingAStoppedClockRewindsIt)
{
    ClockRig rig;
    rig.clock.doStart();
    rig.clock.doLocate(BeatTickTime(3, 0));
    // The first stop ends the run and keeps beat 3. Only the second, on a clock at rest, goes back
    // to zero.
    rig.clock.doStop(false);
    EXPECT_FALSE(rig.clock.isRunning());
    EXPECT_EQ(rig.clock.getPosition().m_iBeat, 3);
    rig.clock.doStop(false);
    EXPECT_TRUE(rig.clock.getPosition().isZero());
}

TEST(Clock, LoopFoldsTheBufferAndTheClockPosition)
{
    ClockRig rig;
    rig.clock.setLoopBegin(BeatTickTime(4, 0));
    rig.clock.setLoopEnd(BeatTickTime(8, 0));
    rig.clock.setLoopActive(true);
    rig.clock.doStart();
    rig.clock.doLocate(BeatTickTime(7, 0));
    // 1.5 beats at 120 bpm and 44,100 Hz.
    rig.clock.tick(0, true);
    // Read before the wrap. The 1.5 beats then add 36 clocks, and the jump back over four beats
    // takes away 96.
    const double before = rig.clock.getClockPosition();
    rig.clock.createEvents(rig.buffer, 0);
    rig.clock.tick(33075, true);
    // The buffer end is reported unfolded, at beat 8.5, while the next start is folded back by the
    // loop length to 4.5.
    EXPECT_EQ(rig.clock.getBufferEnd().m_iBeat, 8);
    EXPECT_EQ(rig.clock.getBufferEnd().m_uTick, 120000u);
    EXPECT_EQ(rig.clock.getExpectedStart().m_iBeat, 4);
    EXPECT_EQ(rig.clock.getExpectedStart().m_uTick, 120000u);
    EXPECT_NEAR(rig.clock.getClockPosition(), before + 36.0 - 96.0, 1e-9);
    // Its clocks: beat 7 to 8, then 4 to 4.5, the second run after the first's frames.
    rig.clock.createEvents(rig.buffer, 8);
    std::vector<const Event*> clocks;
    for (const BufferedEvent* r = rig.buffer.first(); r; r = r->m_pNext)
        if (r->m_event.getStatus() == 0xF8)
            clocks.push_back(&r->m_event);
    // 24 clocks before the loop end and 12 after it. Number 24 is the first after the wrap, one
    // full beat of 22,050 frames into the buffer.
    ASSERT_EQ(clocks.size(), 36u);
    EXPECT_EQ(clocks[24]->m_uPosition, 22050u);
    EXPECT_EQ(clocks[24]->getData1(), 16); // beat 4: sixteenth 16
    rig.buffer.removeAll();
}

TEST(Clock, ATempoChangeGivesOneTempoEventAndReachesOSC)
{
    ClockRig rig;
    abtest::TestOSC osc;
    osc.m_iState = 1;
    rig.host.setOSC(&osc);
    rig.clock.doStart();
    rig.run(512, 4);
    rig.clock.setTempo(130.0f);
    // A MIDI clock falls inside this buffer too, so a single event also shows that option 4 leaves
    // clocks out.
    const auto changed = rig.run(512, 4);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].m_uType, Event::eTempo);
    EXPECT_EQ(changed[0].getTempo(), 130.0f);
    EXPECT_EQ(changed[0].m_uPosition, 0u);
    EXPECT_TRUE(rig.run(512, 4).empty());
    // Only the change is in the list, not the 120 the clock was built with.
    EXPECT_EQ(osc.m_tempos, std::vector<double>{130.0});
    // 24 clocks per beat over 60 seconds give 0.4 clocks per second for each bpm: 52 at 130 bpm,
    // or about 848.08 frames per clock.
    EXPECT_DOUBLE_EQ(rig.clock.getSamplesPerClock(), 44100.0 / static_cast<double>(0.4f * 130.0f));
}

TEST(Clock, MidiClockOutputStartsThenTicksAtTheClockFrames)
{
    ClockRig rig;
    rig.clock.setMidiOut(Clock::eSendMidiClock, -1);
    rig.clock.doStart();
    rig.run(2000);
    const auto& sent = rig.host.m_sent;
    // Start at 0; the clocks after it where the count reaches 1 and 2 (918.75 and 1,837.5 frames).
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].getStatus(), 0xFA);
    EXPECT_EQ(sent[0].getPort(), -1);
    EXPECT_EQ(sent[1].getStatus(), 0xF8);
    // Sent clocks cut the fraction off, so 918.75 gives 918, where createEvents would round to
    // 919.
    EXPECT_EQ(sent[1].m_uPosition, 918u);
    EXPECT_EQ(sent[2].m_uPosition, 1837u);
    rig.run(2000);
    // The list keeps growing over both runs, so the new clocks are entries 3 and 4, at 756 and
    // 1,675.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[3].m_uPosition, static_cast<unsigned int>(3 * 918.75 - 2000));
    EXPECT_EQ(sent[4].m_uPosition, static_cast<unsigned int>(4 * 918.75 - 2000));
}

TEST(Clock, SmpteTimeFromSamplesAndClocks)
{
    ClockRig rig;
    SMPTETime t;
    AnyTime samples;
    samples.m_uSamples = 44100ull * 3723 + 22050; // 1 h 2 min 3.5 s
    rig.clock.AnyToSmpteTime(samples, t);
    EXPECT_EQ(t.m_uHours, 1u);
    EXPECT_EQ(t.m_uMinutes, 2u);
    EXPECT_EQ(t.m_uSeconds, 3u);
    EXPECT_EQ(t.m_uFrames, 12u);
    rig.clock.setSmpteFrameRate(29.97f);
    rig.clock.AnyToSmpteTime(samples, t);
    // One frame at 29.97 is 1,471.47 samples, so half a second holds 14.98 of them. The result is
    // cut to 14, not rounded to 15.
    EXPECT_EQ(t.m_uFrames, 22050u * 100 / 147147);
    AnyTime clocks;
    // The kind selects which field is read. The time above left it at its default, which reads
    // samples.
    clocks.m_iKind = AnyTime::eMidiClocks;
    clocks.m_dMidiClocks = 48.0; // one second at 120 bpm
    rig.clock.setSmpteFrameRate(24.0f);
    rig.clock.AnyToSmpteTime(clocks, t);
    EXPECT_EQ(t.m_uHours, 0u);
    EXPECT_EQ(t.m_uSeconds, 1u);
    EXPECT_EQ(t.m_uFrames, 0u);
}

TEST(ClockVSA, RequestsLandTogetherAtTheBufferStart)
{
    abtest::TestHost host(0, 2);
    ClockVSA& clock = host.m_clock;
    clock.setTempo(130.0f);
    // 125 differs from the current 120, so it replaces the pending 130. Setters compare with the
    // tempo in force, not with the one requested.
    clock.setTempo(125.0f);
    EXPECT_EQ(clock.getTempo(), 120.0f);
    EXPECT_EQ(clock.getRequestedTempo_Or_CurrentTempo(), 125.0f);
    clock.checkChangeRequestFlags();
    EXPECT_EQ(clock.getTempo(), 125.0f);

    clock.setTempo(130.0f);
    clock.setTempo(125.0f); // the clock's own tempo: the pending 130 stays
    EXPECT_EQ(clock.getRequestedTempo_Or_CurrentTempo(), 130.0f);
    clock.setMeter(3, 4);
    clock.doStart();
    clock.doLocate(BeatTickTime(8, 0));
    clock.checkChangeRequestFlags();
    EXPECT_EQ(clock.getTempo(), 130.0f);
    EXPECT_EQ(clock.getMeterNumerator(), 3u);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(clock.getPosition().m_iBeat, 8);
    EXPECT_EQ(clock.getRequestFlags(), 0u);
    // An exact match: all four changes are reported by the one call, and no other flag is set.
    EXPECT_EQ(clock.getChangeFlags(), SyncedClock::eTempoChanged | SyncedClock::eMeterChanged |
                                          SyncedClock::eStartStop | SyncedClock::ePositionJumped);
}
