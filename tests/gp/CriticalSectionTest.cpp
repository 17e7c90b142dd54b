/*
 * Tests a re-entrant lock whose state lives in a block taken from a shared pool, along with an
 * atomic counter. Helper threads are needed throughout, because the owner may enter again and so
 * cannot see its own lock as busy. Events put the threads into a known order where a test depends
 * on it. The pool tests compare block counts with a value taken at the start, since other locks in
 * the process may hold blocks as well.
 */
#include "gp/src/CriticalSection.h"
#include "foundation/CriticalSectionAuto.h"
#include "gp/src/AtomicCounter.h"
#include "gp/src/HEvent.h"
#include "tests/gp/FunctionThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace QV::GP;

namespace
{

int blocksInUse()
{
    // The pool is shared by the whole process, so its count is read under the pool's own lock.
    CriticalSection::s_heap.getLock().enter();
    const int inUse = CriticalSection::s_heap.getElementsInUse();
    CriticalSection::s_heap.getLock().leave();
    return inUse;
}

// Reports whether the lock is free for a thread that does not own it. A successful entry is undone
// at once, so the call leaves the lock as it was. The plain bool is enough because join orders the
// write before the read.
bool tryEnterFromAnotherThread(CriticalSection& lock)
{
    bool entered = false;
    FunctionThread other(
        [&]
        {
            entered = lock.tryEnter();
            if (entered)
                lock.leave();
        });
    other.start();
    other.join();
    return entered;
}
} // namespace

TEST(CriticalSection, NestedEntriesHoldTheLockUntilTheLastLeave)
{
    CriticalSection lock;
    ASSERT_TRUE(lock.init());
    lock.enter();
    lock.enter();
    EXPECT_TRUE(lock.tryEnter()) << "the owner re-enters";
    EXPECT_TRUE(lock.isOwnedByCurrentThread());
    // Three levels are held at this point, two from enter and one from tryEnter, so these two
    // calls leave one.
    lock.leave();
    lock.leave();
    EXPECT_FALSE(tryEnterFromAnotherThread(lock)) << "one level is still held";
    EXPECT_TRUE(lock.isOwnedByCurrentThread()) << "a refused tryEnter changes nothing";
    lock.leave();
    EXPECT_FALSE(lock.isOwnedByCurrentThread());
    EXPECT_TRUE(tryEnterFromAnotherThread(lock));
    lock.deInit();
}

TEST(CriticalSection, LeaveHandsTheLockToTheWaitingThread)
{
    CriticalSection lock;
    ASSERT_TRUE(lock.init());
    HEvent waiting, owned, release;
    waiting.create(false);
    owned.create(false);
    release.create(false);
    lock.enter();
    std::atomic<bool> entered{false};
    FunctionThread waiter(
        [&]
        {
            // Signalled before the enter call, as the thread can report nothing once it blocks.
            // The short sleep in the main thread gives it time to get there.
            waiting.signal();
            lock.enter();
            entered = true;
            owned.signal();
            // Keeps the waiter inside the lock until the main thread has seen its own tryEnter
            // refused.
            release.wait();
            lock.leave();
        });
    ASSERT_TRUE(waiter.start());
    ASSERT_TRUE(waiting.wait(testsupport::kPatienceMs));
    HThread::sleepCurrentThread(20);
    EXPECT_FALSE(entered) << "entered a held lock";
    lock.leave();
    ASSERT_TRUE(owned.wait(testsupport::kPatienceMs));
    EXPECT_FALSE(lock.tryEnter()) << "the waiter owns it now";
    release.signal();
    waiter.join();
    EXPECT_TRUE(lock.tryEnter());
    lock.leave();
    lock.deInit();
    // The events go away only after the join, when the waiter can no longer touch them.
    waiting.destroy();
    owned.destroy();
    release.destroy();
}

TEST(CriticalSection, ExcludesOtherThreadsUnderContention)
{
    CriticalSection lock;
    ASSERT_TRUE(lock.init());
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    long shared = 0; // deliberately not atomic: only the lock protects it
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.push_back(std::make_unique<FunctionThread>(
            [&]
            {
                for (int n = 0; n < kRounds; ++n)
                {
                    // Entering twice per round puts the nesting count under contention too. If the
                    // inner leave released the lock, increments would get lost and the sum would
                    // miss 80000.
                    lock.enter();
                    lock.enter();
                    ++shared;
                    lock.leave();
                    lock.leave();
                }
            }));
        ASSERT_TRUE(threads.back()->start());
    }
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(shared, long{kThreads} * kRounds);
    lock.deInit();
}

TEST(CriticalSection, StateBlocksComeFromAndReturnToThePool)
{
    CriticalSection lock;
    // Read after the lock was constructed, so the difference of one below comes from init alone.
    const int before = blocksInUse();
    ASSERT_TRUE(lock.init());
    ASSERT_TRUE(lock.init()) << "a second init keeps the first block";
    EXPECT_EQ(blocksInUse(), before + 1);
    lock.deInit();
    // A repeated deInit must not return the block twice, or the count would fall below its
    // starting value.
    lock.deInit();
    EXPECT_EQ(blocksInUse(), before);
    EXPECT_FALSE(lock.isInitialised());

    {
        CriticalSection forgotten;
        ASSERT_TRUE(forgotten.init());
    }
    EXPECT_EQ(blocksInUse(), before) << "a lock its owner forgot gives its block back";

    {
        CriticalSectionAuto automatic;
        // Entered without an init call: this type sets itself up and gives its block back at the
        // end of the scope.
        automatic.enter();
        EXPECT_TRUE(automatic.isOwnedByCurrentThread());
        automatic.leave();
        EXPECT_EQ(blocksInUse(), before + 1);
    }
    EXPECT_EQ(blocksInUse(), before);
}

TEST(CriticalSection, ManyLocksGrowThePool)
{
    std::vector<CriticalSection> locks(1000);
    // All 1000 locks hold a block at the same time, because the first deInit comes after this loop
    // has finished.
    for (auto& lock : locks)
        ASSERT_TRUE(lock.init());
    for (auto& lock : locks)
    {
        lock.enter();
        lock.leave();
        lock.deInit();
    }
}

TEST(AtomicCounter, CountsAcrossThreads)
{
    AtomicCounter counter(5);
    EXPECT_EQ(counter.increment(), 6);
    EXPECT_EQ(counter.decrement(), 5);
    EXPECT_EQ(counter.add(10), 15);
    // Unlike the calls above, which return the new value, exchange returns the one it replaced.
    EXPECT_EQ(counter.exchange(2), 15);
    EXPECT_EQ(counter.get(), 2);

    constexpr int kRounds = 50000;
    FunctionThread up(
        [&]
        {
            for (int n = 0; n < kRounds; ++n)
                counter.increment();
        });
    FunctionThread down(
        [&]
        {
            for (int n = 0; n < kRounds; ++n)
                counter.decrement();
        });
    ASSERT_TRUE(up.start());
    ASSERT_TRUE(down.start());
    up.join();
    down.join();
    // Equal numbers of steps up and down cancel out, so any lost update would move the counter
    // away from 2.
    EXPECT_EQ(counter.get(), 2);
}
