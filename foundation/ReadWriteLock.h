// Shared readers and one re-entrant writer.
#pragma once

#include "gp/src/CriticalSection.h"
#include "gp/src/HEvent.h"

#include <atomic>
#include <cstdint>

// Many readers, or one writer that waits for the readers to drain and may re-enter its own
// write section and enter read sections inside it. A steady stream of readers keeps a waiting
// writer out.
//
// A thread that holds a read section (and not the write section) of a lock and asks for the
// write section of the same lock would wait for itself forever. The request is refused instead:
// enterCriticalSection answers false and the thread does not hold the write section; the
// matching leaveCriticalSection is then ignored, so enter and leave stay paired. Callers leave
// their read section before they ask to write. Each thread tracks the locks it holds in a small
// fixed table (16 locks at once); reads beyond it go untracked.
class ReadWriteLock
{
public:
    enum eBlockWhat : int32_t
    {
        eRead = 1,
        eWrite = 2
    };

    ReadWriteLock();
    virtual ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    // False when the section was not entered: another kind than 1 or 2, or a write request from
    // a thread that holds a read section of this lock.
    bool enterCriticalSection(eBlockWhat what);
    void leaveCriticalSection(eBlockWhat what);

private:
    void enterRead();
    void leaveRead();
    bool enterWrite();
    void leaveWrite();

    QV::GP::CriticalSection m_writerLock; // held by the writing thread for the whole write section
    QV::GP::CriticalSection m_stateLock;  // guards the reader count; taken after the writer lock
    QV::GP::HEvent m_readersGone;         // signalled by the last reader leaving while a writer waits
    int32_t m_readerCount = 0;
    // Atomic: the admitted writer updates these without the state lock, while readers spin on
    // the drained flag holding it.
    std::atomic<int32_t> m_writerCount{0};
    std::atomic<bool> m_bReadersDrained{false};
    std::atomic<bool> m_bWriterWaiting{false};
};

// Holds a section of a lock from construction to release() or the end of the scope.
class ReadWriteLockScope
{
public:
    ReadWriteLockScope(ReadWriteLock& lock, ReadWriteLock::eBlockWhat what) : m_lock(lock), m_what(what)
    {
        m_lock.enterCriticalSection(m_what);
    }
    ~ReadWriteLockScope() { release(); }
    ReadWriteLockScope(const ReadWriteLockScope&) = delete;
    ReadWriteLockScope& operator=(const ReadWriteLockScope&) = delete;

    void release()
    {
        if (m_bHeld)
            m_lock.leaveCriticalSection(m_what);
        m_bHeld = false;
    }

private:
    ReadWriteLock& m_lock;
    ReadWriteLock::eBlockWhat m_what;
    bool m_bHeld = true;
};

// Base of classes that hold a read-write lock; locks it through the scoped sections.
class RWLockBase
{
public:
    class LockSection
    {
    public:
        LockSection(RWLockBase* owner, ReadWriteLock::eBlockWhat what);
        LockSection(const RWLockBase* owner, ReadWriteLock::eBlockWhat what);
        virtual ~LockSection();
        LockSection(const LockSection&) = delete;
        LockSection& operator=(const LockSection&) = delete;

        // False when the lock refused the section (see ReadWriteLock); the destructor leaves
        // in either case, which the lock pairs with the refused entry.
        bool isLocked() const { return m_bLocked; }

    private:
        const RWLockBase* m_pOwner;
        ReadWriteLock::eBlockWhat m_what;
        bool m_bLocked;
    };

    class ReadLockSection : public LockSection
    {
    public:
        explicit ReadLockSection(RWLockBase* owner) : LockSection(owner, ReadWriteLock::eRead) {}
        explicit ReadLockSection(const RWLockBase* owner) : LockSection(owner, ReadWriteLock::eRead) {}
    };

    class WriteLockSection : public LockSection
    {
    public:
        explicit WriteLockSection(RWLockBase* owner) : LockSection(owner, ReadWriteLock::eWrite) {}
        explicit WriteLockSection(const RWLockBase* owner) : LockSection(owner, ReadWriteLock::eWrite) {}
    };

    ReadWriteLock& getReadWriteLock() const { return m_readWriteLock; }

private:
    // Const readers of an owner lock it too.
    mutable ReadWriteLock m_readWriteLock;
};
