/*
 * Checks the event buffer, a list kept in order of frame position whose records come from a pool.
 * Events reach it by direct inserts, by moving a whole stack over, or from other threads through
 * the host's queue. Records go back to the pool through removeAll, so tests that leave events in a
 * buffer call it before the pool is destroyed.
 */
#include "ab/src/EventBuffer.h"
#include "tests/ab/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace QV::AB;

namespace
{
// Walks the list in its own order, so comparing the result checks sorting as well as content.
std::vector<unsigned int> positions(const EventBuffer& buffer)
{
    std::vector<unsigned int> out;
    for (const BufferedEvent* r = buffer.first(); r; r = r->m_pNext)
        out.push_back(r->m_event.m_uPosition);
    return out;
}

// Sets the pool up on construction. It must be declared before the buffers that refer to it.
struct Pool
{
    Pool(unsigned long first = 16, unsigned long growth = 16) { pool.init(first, growth); }
    EventPool pool;
};
} // namespace

TEST(EventBuffer, EqualPositionsKeepTheirInsertionOrder)
{
    Pool p;
    EventBuffer buffer(p.pool);
    buffer.insertMidiEvent(5, 0x90, 1, 0);
    buffer.insertMidiEvent(3, 0x90, 2, 0);
    buffer.insertMidiEvent(5, 0x90, 3, 0);
    EXPECT_EQ(positions(buffer), (std::vector<unsigned int>{3, 5, 5}));
    // Both events are at position 5, and only the data byte tells which was inserted first.
    EXPECT_EQ(buffer.first()->m_pNext->m_event.getData1(), 1);
    EXPECT_EQ(buffer.first()->m_pNext->m_pNext->m_event.getData1(), 3);
    buffer.removeAll();
}

TEST(EventBuffer, StackedRecordsMoveInPushOrderAndScaleWithTheRate)
{
    // A client at half the device's rate.
    abtest::TestHost host(0, 2);
    host.attachClient()->m_rates = {44100};
    ASSERT_TRUE(host.init());
    host.notifySampleRateChange(88200);
    ASSERT_EQ(host.getRateRatio(), 0.5);
    Pool p;
    EventBuffer buffer(p.pool);
    EventStack stack;
    for (unsigned char n = 1; n <= 3; ++n)
    {
        BufferedEvent* r = p.pool.take(true);
        r->m_event.setMidi(0x90, n, 0);
        r->m_event.m_uPosition = 101;
        stack.push(r);
    }
    buffer.insertEventsFrom(stack, &host);
    // 101 * 0.5 is 50.5, cut to 50. As all three now share a position, the data bytes show that
    // the push order survived.
    ASSERT_EQ(positions(buffer), (std::vector<unsigned int>{50, 50, 50}));
    EXPECT_EQ(buffer.first()->m_event.getData1(), 1);
    EXPECT_EQ(buffer.first()->m_pNext->m_pNext->m_event.getData1(), 3);
    EXPECT_TRUE(stack.isEmpty());
    buffer.removeAll();
}

TEST(EventBuffer, RemoveAndRecalcDropsEarlierEventsAndRebasesTheRest)
{
    Pool p;
    EventBuffer buffer(p.pool);
    for (unsigned int at : {10u, 64u, 100u})
        buffer.insertMidiEvent(at, 0x80, 0, 0);
    // 10 is dropped, 64 becomes 0 and 100 becomes 36.
    buffer.removeAndRecalc(64);
    EXPECT_EQ(positions(buffer), (std::vector<unsigned int>{0, 36}));
    buffer.removeAll();
    // All 16 records are back, including the one dropped by removeAndRecalc.
    EXPECT_EQ(p.pool.getFreeCount(), 16);
}

TEST(EventBuffer, DrainOnAnEmptyBufferEndsAtOnce)
{
    Pool p;
    EventBuffer buffer(p.pool);
    BufferedEvent* cursor = nullptr;
    // Any value other than -1 will do: it shows that the call writes the result even when there is
    // no event.
    int next = 7;
    EXPECT_FALSE(buffer.getNextEvent(cursor, 0, nullptr, &next));
    EXPECT_EQ(next, -1);
}

TEST(EventBuffer, ClockAndSongPositionCarrySixteenthsAndTheRemainder)
{
    Pool p;
    EventBuffer buffer(p.pool);
    // Two beats are 8 sixteenths, and 130,000 ticks add 2 more with 10,000 left over, hence 10 and
    // the remainder.
    buffer.insertClockEvent(0, BeatTickTime(2, 130000));
    // 4,096 beats are 16,384 sixteenths, one more than the 14 bits of a song position can hold, so
    // both data bytes wrap to 0.
    buffer.insertSongPosEvent(1, BeatTickTime(4096, 0));
    const Event& clock = buffer.first()->m_event;
    EXPECT_EQ(clock.getStatus(), 0xF8);
    EXPECT_EQ(clock.getData1(), 10);
    EXPECT_EQ(clock.getData2(), 0);
    EXPECT_EQ(clock.getTickRemainder(), 10000u);
    const Event& songPos = buffer.first()->m_pNext->m_event;
    EXPECT_EQ(songPos.getStatus(), 0xF2);
    EXPECT_EQ(songPos.getData1(), 0);
    EXPECT_EQ(songPos.getData2(), 0);
    buffer.removeAll();
}

TEST(EventBuffer, ADryPoolDropsAndCountsWithoutGrowing)
{
    // Four records and a growth step of four: six inserts would fit if inserting made the pool
    // grow.
    Pool p(4, 4);
    EventBuffer buffer(p.pool);
    for (unsigned int i = 0; i < 6; ++i)
        buffer.insertTempoEvent(i, 120.0, 4, 4);
    EXPECT_EQ(positions(buffer).size(), 4u);
    EXPECT_EQ(p.pool.getDroppedCount(), 2u);
    EXPECT_EQ(p.pool.getFreeCount(), 0);
    buffer.removeAll();
    // Once records are returned, inserting works again.
    EXPECT_NE(buffer.insertTempoEvent(0, 120.0, 4, 4), nullptr);
    buffer.removeAll();
}

TEST(EventBuffer, EventsFromManyThreadsAllArriveOnce)
{
    // Producers push while the consumer moves and frees records; a lost or doubled record shows
    // in the totals, an ABA slip as a corrupted list under the sanitizer.
    abtest::TestHost host(0, 2);
    constexpr int c_iThreads = 4;
    constexpr int c_iPerThread = 3000;
    std::atomic<int> started{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < c_iThreads; ++t)
        producers.emplace_back(
            [&, t]
            {
                ++started;
                for (int i = 0; i < c_iPerThread; ++i)
                {
                    Event e;
                    e.setMidi(0x90, static_cast<uint8_t>(t), 0);
                    // A refused event is offered again until it is taken, so the expected total is
                    // exact.
                    while (!host.addEvent(e))
                        std::this_thread::yield();
                }
            });
    long delivered = 0;
    EventBuffer& buffer = host.getEventBuffer();
    while (delivered < c_iThreads * c_iPerThread)
    {
        // Moves what the producers have queued into the buffer. The buffer must be emptied before
        // the next pass, or its events would be counted twice.
        host.prepareProcessAudio(64);
        for (const BufferedEvent* r = buffer.first(); r; r = r->m_pNext)
            ++delivered;
        buffer.removeAll();
    }
    // The threads use the host by reference, so they must end before it goes out of scope.
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(delivered, c_iThreads * c_iPerThread);
    EXPECT_EQ(host.getDroppedEventCount(), 0u);
}
