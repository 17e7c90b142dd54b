/*
 * Checks an event that one wait resets, and the tick arithmetic of the timer used to measure
 * waits. Signals do not add up: however many arrive before a wait, one wait takes them all. Where
 * a waiter must block, a FunctionThread plays the other side, and it is joined before the locals
 * it captured go away.
 */
#include "gp/src/HEvent.h"
#include "gp/src/Timer.h"
#include "tests/gp/FunctionThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace QV::GP;

namespace
{

class HEventTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_event.create(false)); }
    void TearDown() override { m_event.destroy(); }
    HEvent m_event;
};
} // namespace

TEST_F(HEventTest, SignalsBeforeAWaitCollapseIntoOne)
{
    m_event.signal();
    m_event.signal();
    m_event.signal();
    EXPECT_TRUE(m_event.wait(0));
    EXPECT_FALSE(m_event.wait(0)) << "a second wait must block";
}

TEST_F(HEventTest, TimedWaitsPollTimeOutAndWaitWithoutLimit)
{
    EXPECT_FALSE(m_event.wait(0));

    const uint64_t start = Timer::getCurrentTicks();
    EXPECT_FALSE(m_event.wait(30));
    // One millisecond of slack, since durations are cut to whole milliseconds: a wait that ends
    // after 29.99 ms counts as 29.
    EXPECT_GE(Timer::getShortDurationAsMS(start, Timer::getCurrentTicks()), 29u)
        << "returned before its time-out";

    std::atomic<bool> signalled{false};
    FunctionThread signaller(
        [&]
        {
            HThread::sleepCurrentThread(20);
            // Set before the signal, so a waiter that the signal releases is sure to find it true.
            signalled = true;
            m_event.signal();
        });
    ASSERT_TRUE(signaller.start());
    EXPECT_TRUE(m_event.wait(-1));
    EXPECT_TRUE(signalled) << "wait(-1) returned without a signal";
    signaller.join();
}

TEST_F(HEventTest, ASignalFromAnotherThreadReleasesABlockedWaiter)
{
    std::atomic<int> woken{0};
    FunctionThread waiter(
        [&]
        {
            // The time-out turns a lost signal into a failed check, with woken still 0, instead of
            // a test that hangs.
            if (m_event.wait(testsupport::kPatienceMs))
                ++woken;
        });
    ASSERT_TRUE(waiter.start());
    // Gives the waiter time to block. If it is slower than this, the signal stays pending and the
    // result is the same.
    HThread::sleepCurrentThread(10);
    m_event.signal();
    waiter.join();
    EXPECT_EQ(woken, 1);
    EXPECT_FALSE(m_event.wait(0)) << "the waiter consumed the signal";
}

TEST_F(HEventTest, ConcurrentSignallersLeaveExactlyOnePendingSignal)
{
    constexpr int kThreads = 4;
    constexpr int kSignals = 20000;
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.push_back(std::make_unique<FunctionThread>(
            [&]
            {
                for (int n = 0; n < kSignals; ++n)
                    m_event.signal();
            }));
        ASSERT_TRUE(threads.back()->start());
    }
    // Every thread must be done before the event is polled. A signal that came after the first
    // wait would satisfy the second one too.
    for (auto& thread : threads)
        thread->join();
    EXPECT_TRUE(m_event.wait(0));
    EXPECT_FALSE(m_event.wait(0));
}

TEST(HEvent, CreatedWithTrueStartsUnsignalledAndResetsItself)
{
    HEvent event;
    // Passing true makes no difference here to the event the fixture creates with false.
    ASSERT_TRUE(event.create(true));
    EXPECT_FALSE(event.wait(0));
    event.signal();
    event.reset(); // does nothing: the signal stays pending
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
    event.destroy();
    EXPECT_FALSE(event.isCreated());
}

TEST(Timer, TickArithmetic)
{
    EXPECT_EQ(Timer::getTicksPerSec(), 1000000000u);
    // The short form keeps 32 bits: 5,000,000,000 - 4,294,967,296 = 705,032,704. It is right only
    // for spans below about 4.29 seconds.
    EXPECT_EQ(Timer::getShortDuration(0, 5000000000ULL), 705032704u);
    EXPECT_EQ(Timer::getDuration(10, 5000000010ULL), 5000000000ULL);
    // Fractions are dropped, not rounded: 1.999999 ms counts as 1.
    EXPECT_EQ(Timer::convertTicksToMS(1999999), 1u);
    EXPECT_EQ(Timer::getShortDurationAsMS(1000, 1000 + 2999999), 2u);
    // A millisecond clock read as convertTicksToMS(now) keeps counting past 2^64 / 1000 ticks
    // (213 days of up-time): one second later is 1,000 ms later, modulo 2^32.
    const uint64_t late = 18446744073709551ULL; // just below 2^64 / 1000
    // Multiplying the later tick count by 1000 before dividing would overflow 64 bits, and the
    // difference would be wrong.
    EXPECT_EQ(
        static_cast<uint32_t>(Timer::convertTicksToMS(late + 1000000000ULL) - Timer::convertTicksToMS(late)),
        1000u);
}

TEST(Timer, MeasuresElapsedTime)
{
    Timer timer;
    EXPECT_EQ(timer.getStartTicks(), 0u);
    EXPECT_EQ(timer.getStopTicks(), 0u);
    timer.doStart();
    HThread::sleepCurrentThread(25);
    timer.doStop();
    EXPECT_GE(timer.getShortDurationAsMS(), 25u);
    EXPECT_GE(timer.getStopTicks(), timer.getStartTicks());
}
