/*
 * Exercises ReadWriteLock and its scoped sections with several threads. The tests before the last
 * park a helper thread in a read or write section and check whether another thread gets in beside
 * it. Getting in is proved by a bounded wait on an event; staying out is read from a flag after a
 * short sleep. The last test instead runs writers and readers without pause and looks for torn or
 * lost updates.
 */
#include "foundation/ReadWriteLock.h"
#include "gp/src/HEvent.h"
#include "tests/gp/FunctionThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using QV::GP::HEvent;
using QV::GP::HThread;

namespace
{

// A thread that enters one section of a lock, reports it, and leaves when told.
class Holder
{
public:
    // The thread body captures this and uses both events, so it is started only after they are
    // created. The caller gets the object back at once, whether or not the lock let the thread in;
    // waitEntered() tells.
    Holder(ReadWriteLock& lock, ReadWriteLock::eBlockWhat what)
        : m_thread(
              [this, &lock, what]
              {
                  lock.enterCriticalSection(what);
                  // Set before the signal, so once waitEntered() has succeeded isInside() is
                  // already true.
                  m_bInside = true;
                  m_entered.signal();
                  m_release.wait();
                  // Cleared while the section is still held: were it cleared after leaving, the
                  // flag could claim this thread is inside when the next one has already entered.
                  m_bInside = false;
                  lock.leaveCriticalSection(what);
              })
    {
        m_entered.create(false);
        m_release.create(false);
        m_thread.start();
    }
    // Signals before joining, since the thread sits in m_release.wait() until told. The events go
    // last because the thread uses them until it ends. After an earlier release() the signal and
    // the join simply happen a second time.
    ~Holder()
    {
        m_release.signal();
        m_thread.join();
        m_entered.destroy();
        m_release.destroy();
    }

    // The wait is bounded, so a thread that is kept out gives a failed expectation here and not an
    // endless wait.
    bool waitEntered() { return m_entered.wait(testsupport::kPatienceMs); }
    bool isInside() const { return m_bInside; }
    // Returns only when the thread has left its section and ended, so the caller may rely on that
    // hold being gone.
    void release()
    {
        m_release.signal();
        m_thread.join();
    }

private:
    HEvent m_entered;
    HEvent m_release;
    std::atomic<bool> m_bInside{false};
    // Declared last, so the events and the flag its body uses are built before it and destroyed
    // after it.
    FunctionThread m_thread;
};

void settle()
{
    // Gives a thread that should stay blocked the chance to run; the tests only assert that it
    // did not get in, so a slow machine cannot make them fail.
    HThread::sleepCurrentThread(30);
}
} // namespace

TEST(ReadWriteLock, ManyReadersShareTheLock)
{
    ReadWriteLock lock;
    constexpr int kReaders = 6;
    // Held by pointer because a Holder cannot be moved: its thread keeps the address, and the
    // atomic flag has no move.
    std::vector<std::unique_ptr<Holder>> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.push_back(std::make_unique<Holder>(lock, ReadWriteLock::eRead));
    // No reader is released before all six have reported, so they are inside together and not one
    // after another.
    for (auto& reader : readers)
        EXPECT_TRUE(reader->waitEntered()) << "a reader was kept out by other readers";
    for (auto& reader : readers)
        EXPECT_TRUE(reader->isInside());
}

TEST(ReadWriteLock, WriterWaitsForReadersToDrainAndKeepsLateReadersOut)
{
    ReadWriteLock lock;
    Holder first(lock, ReadWriteLock::eRead);
    ASSERT_TRUE(first.waitEntered());

    Holder writer(lock, ReadWriteLock::eWrite);
    settle();
    EXPECT_FALSE(writer.isInside()) << "the writer went in beside a reader";

    // A waiting writer does not close the lock to new readers. The writer therefore needs a moment
    // with no reader at all: with first gone and second still inside, it stays out.
    Holder second(lock, ReadWriteLock::eRead);
    EXPECT_TRUE(second.waitEntered()) << "a reader arriving while the writer waits still enters";

    first.release();
    settle();
    EXPECT_FALSE(writer.isInside());
    second.release();
    ASSERT_TRUE(writer.waitEntered()) << "the writer enters once both readers left";

    Holder late(lock, ReadWriteLock::eRead);
    settle();
    EXPECT_FALSE(late.isInside()) << "a reader went in beside the writer";
    writer.release();
    EXPECT_TRUE(late.waitEntered());
}

// Write entries are counted per level, and the writer may also read inside its section. After two
// write entries and one read entry, leaving the read and one write still leaves one level, so the
// other writer gets in only on the last leave.
TEST(ReadWriteLock, TheWriterReentersAndReadsInsideItsSection)
{
    ReadWriteLock lock;
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eRead));

    Holder other(lock, ReadWriteLock::eWrite);
    lock.leaveCriticalSection(ReadWriteLock::eRead);
    lock.leaveCriticalSection(ReadWriteLock::eWrite);
    settle();
    EXPECT_FALSE(other.isInside()) << "one write level is still held";
    lock.leaveCriticalSection(ReadWriteLock::eWrite);
    EXPECT_TRUE(other.waitEntered());
}

TEST(ReadWriteLock, UnknownKindDoesNothing)
{
    ReadWriteLock lock;
    EXPECT_FALSE(lock.enterCriticalSection(static_cast<ReadWriteLock::eBlockWhat>(3)));
    // A writer needs the lock to itself, so its entry shows that the rejected call left nothing
    // held. The unknown kind is then also left while this writer is inside, which must not disturb
    // its section.
    Holder writer(lock, ReadWriteLock::eWrite);
    EXPECT_TRUE(writer.waitEntered());
    lock.leaveCriticalSection(static_cast<ReadWriteLock::eBlockWhat>(3));
}

// A writer waits until all readers are gone. A thread that reads and asks to write would be
// waiting for its own read section, so the entry returns false at once. Callers may still pair it
// with a leave, which the lock has to recognise as belonging to a refused entry.
TEST(ReadWriteLock, AReaderAskingToWriteIsRefusedInsteadOfWaitingForItself)
{
    ReadWriteLock lock;
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eRead));
    EXPECT_FALSE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    lock.leaveCriticalSection(ReadWriteLock::eWrite); // paired with the refused entry: ignored
    lock.leaveCriticalSection(ReadWriteLock::eRead);

    // The lock is whole again: another thread writes, and this one may write after it.
    {
        // The inner block ends this thread's hold before the test thread asks to write below.
        Holder writer(lock, ReadWriteLock::eWrite);
        EXPECT_TRUE(writer.waitEntered());
    }
    EXPECT_TRUE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    lock.leaveCriticalSection(ReadWriteLock::eWrite);

    // A real write section entered inside a refused one leaves first, and really leaves.
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eRead));
    // Refused, and its leave is held back until the end of the test. The write entry after the
    // read section is left does succeed, so the next write leave must count for that real entry
    // and not for the refused one.
    EXPECT_FALSE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    lock.leaveCriticalSection(ReadWriteLock::eRead);
    ASSERT_TRUE(lock.enterCriticalSection(ReadWriteLock::eWrite));
    lock.leaveCriticalSection(ReadWriteLock::eWrite);
    Holder reader(lock, ReadWriteLock::eRead);
    EXPECT_TRUE(reader.waitEntered()) << "the write section was not left";
    // This leave pairs with the refused entry. Another thread is reading by now, and its section
    // must stay untouched.
    lock.leaveCriticalSection(ReadWriteLock::eWrite);
}

namespace
{
class Guarded : public RWLockBase
{
};
} // namespace

TEST(ReadWriteLock, ScopedSectionsLockTheirOwner)
{
    Guarded guarded;
    {
        // A read section accepts a const owner, so const methods can lock for reading.
        const Guarded& reader = guarded;
        RWLockBase::ReadLockSection read(&reader);
        EXPECT_TRUE(read.isLocked());
        RWLockBase::WriteLockSection write(&guarded);
        EXPECT_FALSE(write.isLocked()) << "refused: this thread reads";
    }
    // Declared outside the block so that it outlives the write section. Inside the block it would
    // be destroyed first, and its destructor would join a thread that the write section still
    // keeps out.
    std::unique_ptr<Holder> reader;
    {
        RWLockBase::WriteLockSection write(&guarded);
        ASSERT_TRUE(write.isLocked());
        reader = std::make_unique<Holder>(guarded.getReadWriteLock(), ReadWriteLock::eRead);
        settle();
        EXPECT_FALSE(reader->isInside()) << "a reader went in beside the write section";
    }
    EXPECT_TRUE(reader->waitEntered()) << "the section's end lets the reader in";
}

TEST(ReadWriteLock, ReadersNeverSeeAHalfWrittenState)
{
    // Writers update two fields in two steps; readers check they agree. Any reader admitted
    // beside a writer, or two writers at once, shows up as a mismatch or a lost increment.
    ReadWriteLock lock;
    // Plain fields on purpose: only the lock keeps them consistent.
    long first = 0, second = 0;
    // Atomic because readers are inside together and may count at the same time.
    std::atomic<int> mismatches{0};
    constexpr int kWriters = 2, kReaders = 3, kRounds = 3000;
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.push_back(std::make_unique<FunctionThread>(
            [&]
            {
                for (int n = 0; n < kRounds; ++n)
                {
                    lock.enterCriticalSection(ReadWriteLock::eWrite);
                    ++first;
                    // The second level covers re-entry under load: leaving it must not open the
                    // lock while the first level is held.
                    lock.enterCriticalSection(ReadWriteLock::eWrite);
                    // Gives the processor away while first is one ahead of second, which makes a
                    // wrongly admitted thread likely to notice.
                    HThread::yieldCurrentThread();
                    ++second;
                    lock.leaveCriticalSection(ReadWriteLock::eWrite);
                    lock.leaveCriticalSection(ReadWriteLock::eWrite);
                }
            }));
    for (int i = 0; i < kReaders; ++i)
        threads.push_back(std::make_unique<FunctionThread>(
            [&]
            {
                for (int n = 0; n < kRounds; ++n)
                {
                    lock.enterCriticalSection(ReadWriteLock::eRead);
                    if (first != second)
                        ++mismatches;
                    lock.leaveCriticalSection(ReadWriteLock::eRead);
                }
            }));
    for (auto& thread : threads)
        ASSERT_TRUE(thread->start());
    for (auto& thread : threads)
        thread->join();
    EXPECT_EQ(mismatches, 0);
    // Two writers of 3000 rounds each make 6000; two writers inside at once could lose an
    // increment and end lower.
    EXPECT_EQ(first, long{kWriters} * kRounds);
    EXPECT_EQ(second, first);
}
