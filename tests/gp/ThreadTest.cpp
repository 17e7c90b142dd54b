/*
 * Checks the life of a thread object from creation through start, join and close, its priority and
 * stack size, and the registration of the main thread. Most bodies are lambdas run by
 * FunctionThread that write to variables of the test; the test reads plain variables after a join
 * or wait, which orders the accesses. Events and atomics cover the cases where both threads are
 * active. Thread::s_pMain is global, so the main thread test depends on no main thread being
 * registered before it.
 */
#include "gp/src/Thread.h"
#include "gp/src/AbortReadyThread.h"
#include "gp/src/HEvent.h"
#include "tests/gp/FunctionThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

using namespace QV::GP;

namespace
{
}

TEST(ThreadPriority, ClassesMapToSchedulingNumbers)
{
    // Classes outside the table, such as -1 and 99, get 31, the same number as the default
    // priority.
    const struct
    {
        int priorityClass;
        int number;
    } cases[] = {{0, 31}, {1, 37}, {2, 25}, {3, 47},  {4, 43}, {5, 31},
                 {6, 21}, {7, 25}, {8, 31}, {-1, 31}, {99, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(ThreadDefinitions::Priority(static_cast<ThreadDefinitions::ePriority>(c.priorityClass))
                      .getValue(),
                  c.number)
            << "class " << c.priorityClass;
    EXPECT_EQ(ThreadDefinitions::Priority().getValue(), 31);
}

TEST(Thread, RunsItsBodyAndIsJoinedAndClosed)
{
    std::atomic<bool> ran{false};
    FunctionThread thread([&] { ran = true; });
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.getHThread().hasThread());
    // Waiting also joins the thread, but the handle keeps it until close. After that there is
    // nothing left to close, and a second close returns false.
    thread.getHThread().waitTermination();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(thread.getHThread().isJoined());
    EXPECT_TRUE(thread.getHThread().close());
    EXPECT_FALSE(thread.getHThread().hasThread());
    EXPECT_FALSE(thread.getHThread().close()) << "no thread left to close";
    EXPECT_EQ(thread.getHThread().getOSHandle(), nullptr);
}

TEST(Thread, CreateOnARunningThreadStartsNothing)
{
    // Keeps the first body running, so that the second create is sure to meet a live thread.
    HEvent release;
    release.create(false);
    std::atomic<int> runs{0};
    FunctionThread thread(
        [&]
        {
            ++runs;
            release.wait();
        });
    ASSERT_TRUE(thread.create(ThreadDefinitions::Priority(ThreadDefinitions::ePriority(1)), 256 * 1024));
    EXPECT_FALSE(thread.create(ThreadDefinitions::Priority(ThreadDefinitions::ePriority(6)), 512 * 1024));
    // Size and priority still come from the first call: 256 KB, and 37 for class 1. The refused
    // call must not overwrite them.
    EXPECT_EQ(thread.getStackSize(), 256u * 1024u);
    EXPECT_EQ(thread.getStartPriority().getValue(), 37);
    // The signal has to come before the join, or both threads would wait for each other. The event
    // is destroyed after the join because the body still uses it until then.
    release.signal();
    thread.join();
    EXPECT_EQ(runs, 1);
    release.destroy();
}

TEST(Thread, EveryPriorityClassStartsAThreadWithTheRequestedStack)
{
    for (int priorityClass = 0; priorityClass <= 8; ++priorityClass)
    {
        size_t stackSize = 0;
        FunctionThread thread(
            [&]
            {
                pthread_attr_t attributes;
                // Asks the system for the attributes of the running thread, which is why it must
                // be called in the body. If it fails, the size stays 0 and the check below reports
                // it. The attribute object holds memory and has to be destroyed.
                if (pthread_getattr_np(pthread_self(), &attributes) == 0)
                {
                    pthread_attr_getstacksize(&attributes, &stackSize);
                    pthread_attr_destroy(&attributes);
                }
            });
        ASSERT_TRUE(thread.create(ThreadDefinitions::Priority(ThreadDefinitions::ePriority(priorityClass)),
                                  1024 * 1024))
            << "class " << priorityClass;
        thread.join();
        // The system may round the stack up, so a larger one is accepted.
        EXPECT_GE(stackSize, 1024u * 1024u);
    }
}

TEST(Thread, ARefusedStackSizeFailsWithoutAThread)
{
    FunctionThread thread([] {});
    // One byte is below the minimum stack size of pthreads, so the creation is refused and no
    // handle may be left behind.
    EXPECT_FALSE(thread.create(ThreadDefinitions::Priority(), 1));
    EXPECT_FALSE(thread.getHThread().hasThread());
}

// Every priority number runs under the time-sharing policy, also where the process may use the
// real-time one and the creating thread runs under it: busy workers never compete with the audio
// device's thread. setPriority brings a real-time thread back to time-sharing.
TEST(Thread, EveryPriorityRunsTimeSharingWhereRealTimeIsAllowed)
{
    // Allow the real-time policy where we may (as root); restore the allowance afterwards so that
    // no other test runs real-time threads.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
    rlimit raised = saved;
    // Raising the hard limit needs privileges. If that is refused, the test goes on with the
    // limits it has.
    raised.rlim_cur = raised.rlim_max = 99;
    const bool allowed = setrlimit(RLIMIT_RTPRIO, &raised) == 0;

    struct Seen
    {
        int policy = -1;
        int number = -1;
    };
    // Asks the kernel for the policy in force, independent of what the thread object reports.
    // Under SCHED_OTHER the number is 0.
    auto seenBy = [](pthread_t handle)
    {
        Seen seen;
        sched_param param{};
        pthread_getschedparam(handle, &seen.policy, &param);
        seen.number = param.sched_priority;
        return seen;
    };
    bool creatorRealTime = false;
    std::vector<Seen> children;
    Seen afterSet;
    int reportedAfterSet = -1;
    FunctionThread creator(
        [&]
        {
            sched_param param{};
            param.sched_priority = 40;
            // A new pthread inherits the scheduling of its creator by default. With the creator
            // under SCHED_RR, children would run in real time unless create sets the policy
            // explicitly.
            creatorRealTime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
            // These classes map to 31, 37, 47, 43 and 31, so the highest numbers of the table are
            // among them.
            for (int priorityClass : {0, 1, 3, 4, 5})
            {
                Seen seen;
                FunctionThread child([&] { seen = seenBy(pthread_self()); });
                // Leaving early results in fewer than five entries, which the size check after the
                // join reports.
                if (!child.create(ThreadDefinitions::Priority(ThreadDefinitions::ePriority(priorityClass))))
                    return;
                child.join();
                children.push_back(seen);
            }
            // Back from real time by the handle of the thread itself.
            HThread self;
            HThread::_getHCurrentThread(self);
            // Asks for class 3, number 47, on a thread that may be running in real time.
            // Afterwards it must be under time-sharing and report 31, not 47.
            self.setPriority(ThreadDefinitions::Priority(ThreadDefinitions::ePriority(3)));
            afterSet = seenBy(pthread_self());
            reportedAfterSet = self.getPriority().getValue();
        });
    const bool started = creator.start();
    if (started)
        creator.join();
    // The limit is restored before the first assertion that could leave the test, so that a
    // failure cannot carry the allowance into other tests.
    if (allowed)
        setrlimit(RLIMIT_RTPRIO, &saved);
    ASSERT_TRUE(started);
    ASSERT_EQ(children.size(), 5u);
    for (const Seen& seen : children)
    {
        EXPECT_EQ(seen.policy, SCHED_OTHER);
        EXPECT_EQ(seen.number, 0);
    }
    EXPECT_EQ(afterSet.policy, SCHED_OTHER);
    EXPECT_EQ(reportedAfterSet, 31);
    // The checks above have already run and count. The skip just shows that the creator could not
    // get the real-time policy.
    if (!creatorRealTime)
        GTEST_SKIP() << "the real-time policy is refused here: only the plain case was checked";
}

TEST(Thread, StartGateHoldsTheBodyUntilStart)
{
    std::atomic<bool> ran{false};
    FunctionThread thread([&] { ran = true; });
    // The third argument creates the thread behind a gate: it exists, but its body waits until the
    // handle's start is called.
    ASSERT_TRUE(thread.create(ThreadDefinitions::Priority(), 0, true));
    ASSERT_NE(thread.getHThread().getStartGate(), nullptr);
    // Gives a body that wrongly ignores the gate time to run and be noticed.
    HThread::sleepCurrentThread(20);
    EXPECT_FALSE(ran) << "ran before the gate opened";
    thread.getHThread().start();
    thread.join();
    EXPECT_TRUE(ran);
    // The gate serves for one start and is gone once the thread has been joined.
    EXPECT_EQ(thread.getHThread().getStartGate(), nullptr);
}

TEST(Thread, ExecuteWithoutAThreadObjectReturnsMinusOne)
{
    EXPECT_EQ(Thread::execute(nullptr), -1);
}

TEST(Thread, DeleteOnExitDeletesTheObjectWhenRunReturns)
{
    // Shared, because the dying thread may still be inside signal() when the wait returns.
    auto deleted = std::shared_ptr<HEvent>(new HEvent,
                                           [](HEvent* event)
                                           {
                                               event->destroy();
                                               delete event;
                                           });
    deleted->create(false);
    // There is no delete in the test, because the object removes itself when run returns. After
    // start the pointer must not be used again.
    auto* thread = new FunctionThread([] {});
    // The copy of the shared pointer in the callback keeps the event alive until the thread object
    // has let go of it, even if the test has already ended.
    thread->m_onDestroy = [deleted] { deleted->signal(); };
    thread->setDeleteOnExit(true);
    ASSERT_TRUE(thread->start());
    // The limited wait turns an object that is not deleted into a failed check instead of a hang.
    EXPECT_TRUE(deleted->wait(testsupport::kPatienceMs));
}

TEST(HThread, CurrentThreadHandlesCompareByThread)
{
    HThread mine;
    HThread::_getHCurrentThread(mine);
    HThread again;
    HThread::_getHCurrentThread(again);
    // Two separate handle objects are equal if they refer to the same thread.
    EXPECT_TRUE(mine == again);

    HThread other;
    FunctionThread thread([&] { HThread::_getHCurrentThread(other); });
    ASSERT_TRUE(thread.start());
    // The body writes to other on its own thread, so the test may read it after this wait and not
    // earlier. The handle is closed after the comparison, since closing drops the thread it refers
    // to.
    thread.getHThread().waitTermination();
    EXPECT_FALSE(mine == other);
    EXPECT_TRUE(thread.getHThread() == other);
    thread.getHThread().close();
}

TEST(MainThread, StaticInitCreatesOneAndLeavesAnApplicationsOwnAlone)
{
    ASSERT_EQ(Thread::s_pMain, nullptr);
    // With no main thread registered, staticInit makes one and notes it in both s_pMain and
    // s_pDefaultMain. A second call returns false and leaves the object in place.
    EXPECT_TRUE(Thread::staticInit());
    Thread* made = Thread::s_pMain;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Thread::s_pDefaultMain, made);
    EXPECT_FALSE(Thread::staticInit()) << "second start-up";
    EXPECT_EQ(Thread::s_pMain, made);
    HThread here;
    HThread::_getHCurrentThread(here);
    EXPECT_TRUE(made->getHThread() == here);
    Thread::staticDeInit();
    EXPECT_EQ(Thread::s_pMain, nullptr);

    {
        // Constructing a MainThread registers it as s_pMain. staticInit then returns true but
        // creates no replacement, and staticDeInit removes just what staticInit made. The
        // destructor at the end of the block clears the pointer.
        MainThread own;
        EXPECT_EQ(Thread::s_pMain, &own);
        EXPECT_TRUE(Thread::staticInit());
        EXPECT_EQ(Thread::s_pMain, &own);
        Thread::staticDeInit();
        EXPECT_EQ(Thread::s_pMain, &own) << "the application's own main thread stays";
    }
    EXPECT_EQ(Thread::s_pMain, nullptr);
}

namespace
{
// Runs until an abort is requested and records its end and its destruction in flags owned by the
// test. They must lie outside the object, since they are read after it has been deleted.
class Worker : public AbortReadyThread
{
public:
    Worker(std::atomic<bool>& ended, std::atomic<bool>& deleted) : m_ended(ended), m_deleted(deleted) {}
    ~Worker() override { m_deleted = true; }
    void run() override
    {
        while (!isAbortRequested())
            HThread::sleepCurrentThread(1);
        // Announced before m_ended is set, so an abort that returned on this signal alone, without
        // waiting for the thread to end, could be caught by the test.
        setAborted();
        m_ended = true;
    }

private:
    std::atomic<bool>& m_ended;
    std::atomic<bool>& m_deleted;
};
} // namespace

TEST(ThreadPtr, AbortReturnsAfterTheThreadEndedAndIsDeleted)
{
    // Aborting an empty pointer must do nothing and return, rather than wait for a thread that
    // does not exist.
    ThreadPtr<Worker> empty;
    empty.abort();
    EXPECT_FALSE(empty);

    std::atomic<bool> ended{false};
    std::atomic<bool> deleted{false};
    ThreadPtr<Worker> pointer(new Worker(ended, deleted));
    ASSERT_TRUE(pointer->create());
    // Requests the abort, waits for the body to end, deletes the worker and empties the pointer,
    // all before it returns. The flags can therefore be checked at once without a further wait.
    pointer.abort();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(pointer);
}
