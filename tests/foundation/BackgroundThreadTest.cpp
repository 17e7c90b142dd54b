/*
 * Checks a reference-counted worker that calls its registered sinks in periodic passes on a thread
 * of its own and notifies them when it stops. A recording sink counts the calls, notes the threads
 * they came on and runs hooks supplied by the test. The tests take a reference, add sinks, wait
 * for passes and then stop the worker by terminate or by dropping the last reference. Sinks live
 * on the test's stack, so the worker has to be stopped before they go out of scope.
 */
#include "foundation/BackgroundThread.h"
#include "gp/src/HEvent.h"
#include "gp/src/Thread.h"
#include "gp/src/Timer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

using QV::GP::HEvent;
using QV::GP::HThread;

namespace
{

class ThreadRecordingSink : public BackgroundThreadSink
{
public:
    ThreadRecordingSink() { m_idle.create(false); }
    ~ThreadRecordingSink() { m_idle.destroy(); }

    // The order matters: the hook runs before the count goes up, and the count goes up before the
    // signal. A test that has seen n calls can rely on n hooks having finished.
    void onBackgroundThreadIdle(BackgroundThread* thread) override
    {
        HThread::_getHCurrentThread(m_idleThread);
        if (m_onIdle)
            m_onIdle(thread);
        ++m_idleCalls;
        m_idle.signal();
    }
    void onBackgroundThreadExit(BackgroundThread* thread) override
    {
        ++m_exitCalls;
        HThread::_getHCurrentThread(m_exitThread);
        if (m_onExit)
            m_onExit(thread);
    }

    // Waits until the sink has been called idle at least n times.
    bool waitIdleCalls(int n)
    {
        // The counter decides, not the signal, because several calls may have passed by the time
        // the waiter wakes. The timeout applies to each wait and not to the whole loop.
        while (m_idleCalls < n)
            if (!m_idle.wait(testsupport::kPatienceMs))
                return false;
        return true;
    }

    // Set the hooks before adding the sink: the worker reads them from its own thread without a
    // lock.
    std::function<void(BackgroundThread*)> m_onIdle;
    std::function<void(BackgroundThread*)> m_onExit;
    std::atomic<int> m_idleCalls{0};
    std::atomic<int> m_exitCalls{0};
    HThread m_idleThread;
    HThread m_exitThread;
    HEvent m_idle;
};
} // namespace

TEST(BackgroundThread, CallsItsSinksRepeatedlyOnItsOwnThread)
{
    ThreadRecordingSink sink;
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    worker->addCallbackSink(&sink);
    ASSERT_TRUE(sink.waitIdleCalls(3));
    HThread here;
    HThread::_getHCurrentThread(here);
    EXPECT_FALSE(sink.m_idleThread == here);

    worker->terminate();
    EXPECT_TRUE(worker->isStopped());
    EXPECT_EQ(sink.m_exitCalls, 1);
    EXPECT_TRUE(sink.m_exitThread == here) << "exit notices run on the stopping thread";
    // Taken after the stop, so a pass that ran during terminate is already included.
    const int calls = sink.m_idleCalls;
    worker->terminate();
    EXPECT_EQ(sink.m_exitCalls, 1) << "a second terminate tells nobody";
    // Two periods leave room for at least one more pass if the thread were still running.
    HThread::sleepCurrentThread(2 * BackgroundThread::kPeriodMS);
    EXPECT_EQ(sink.m_idleCalls, calls) << "idle calls after the stop";
    worker->release();
}

TEST(BackgroundThread, PassesAreAtLeastAPeriodApart)
{
    // Only the lower bound is checked: a loaded machine may stretch the period, never shorten it.
    ThreadRecordingSink sink;
    std::vector<uint64_t> ticks;
    sink.m_onIdle = [&](BackgroundThread*) { ticks.push_back(QV::GP::Timer::getCurrentTicks()); };
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    worker->addCallbackSink(&sink);
    ASSERT_TRUE(sink.waitIdleCalls(4));
    // Stops the worker before ticks is read, since the vector is filled on the worker's thread
    // without a lock. Four calls give at least three gaps to check.
    worker->release();
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(QV::GP::Timer::getShortDurationAsMS(ticks[i - 1], ticks[i]),
                  static_cast<uint32_t>(BackgroundThread::kPeriodMS));
}

TEST(BackgroundThread, ASinkAddedDuringAPassJoinsTheNextOne)
{
    // Two sinks side by side, so that the later one sorts after the one that adds it: added to
    // the live set at once, it would be called in the same pass.
    ThreadRecordingSink sinks[2];
    ThreadRecordingSink& adder = sinks[0];
    ThreadRecordingSink& added = sinks[1];
    std::atomic<int> passes{0};
    std::atomic<int> firstCalledInPass{0};
    adder.m_onIdle = [&](BackgroundThread* thread)
    {
        // Only the first pass adds the sink; later passes just count.
        if (++passes == 1)
            thread->addCallbackSink(&added);
    };
    added.m_onIdle = [&](BackgroundThread*)
    {
        int none = 0;
        // Stores only while the value is still 0, so later calls cannot overwrite the first pass
        // number.
        firstCalledInPass.compare_exchange_strong(none, passes.load());
    };
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    worker->addCallbackSink(&adder);
    ASSERT_TRUE(added.waitIdleCalls(1));
    // The adder is called first and has already counted pass 2 when the new sink runs. Joining the
    // pass in progress would have given 1.
    EXPECT_EQ(firstCalledInPass, 2);
    worker->release();
    EXPECT_EQ(adder.m_exitCalls, 1);
    EXPECT_EQ(added.m_exitCalls, 1);
}

TEST(BackgroundThread, ExitNoticesWaitForAnIdleCallInProgress)
{
    ThreadRecordingSink sink;
    std::atomic<bool> inIdle{false};
    std::atomic<bool> exitDuringIdle{false};
    HEvent entered;
    entered.create(false);
    sink.m_onIdle = [&](BackgroundThread*)
    {
        inIdle = true;
        entered.signal();
        // Holds the idle call open for 30 ms, so that terminate, called right after the signal,
        // arrives while it is still running.
        HThread::sleepCurrentThread(30);
        inIdle = false;
    };
    sink.m_onExit = [&](BackgroundThread*) { exitDuringIdle = inIdle.load(); };
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    worker->addCallbackSink(&sink);
    ASSERT_TRUE(entered.wait(testsupport::kPatienceMs));
    worker->terminate();
    EXPECT_EQ(sink.m_exitCalls, 1);
    // Had the notice not waited, inIdle would still have been true when the exit hook read it.
    EXPECT_FALSE(exitDuringIdle);
    worker->release();
    // Destroyed only after the worker has stopped, because the idle hook signals it in each pass.
    entered.destroy();
}

TEST(BackgroundThread, TheLastReleaseStopsTheWorker)
{
    ThreadRecordingSink sink;
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    worker->addCallbackSink(&sink);
    ASSERT_TRUE(sink.waitIdleCalls(1));
    worker->release();
    // No terminate was called: release itself stops the thread and sends the notice before it
    // returns.
    EXPECT_EQ(sink.m_exitCalls, 1);
}

TEST(BackgroundThread, AWorkerWithoutSinksStops)
{
    auto* worker = new BackgroundThread(nullptr);
    worker->addRef();
    // The thread exists right after construction, with no sink needed to start it.
    EXPECT_TRUE(worker->getHThread().hasThread());
    EXPECT_EQ(worker->getStartPriority().getValue(), 31);
    // Gives the worker time to run with an empty set of sinks before it is stopped.
    HThread::sleepCurrentThread(10);
    worker->terminate();
    EXPECT_FALSE(worker->getHThread().hasThread());
    worker->release();
}
