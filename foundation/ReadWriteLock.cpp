#include "foundation/ReadWriteLock.h"

#include "foundation/RealTimeScope.h"
#include "gp/src/Thread.h"

namespace
{

// The read-write locks the calling thread holds, so that a reader asking to write is refused
// instead of waiting for itself. Plain data in static thread storage: no allocation.
struct Holding
{
    const ReadWriteLock* lock;
    int32_t reads;
    int32_t writes;
    int32_t refusedWrites;
};

constexpr int kHoldings = 16;
thread_local Holding t_holdings[kHoldings] = {};

Holding* findHolding(const ReadWriteLock* lock, bool create)
{
    Holding* freeSlot = nullptr;
    for (Holding& holding : t_holdings)
    {
        if (holding.lock == lock)
            return &holding;
        if (holding.lock == nullptr && freeSlot == nullptr)
            freeSlot = &holding;
    }
    if (!create || freeSlot == nullptr)
        return nullptr;
    *freeSlot = Holding{lock, 0, 0, 0};
    return freeSlot;
}

void dropIfIdle(Holding* holding)
{
    if (holding->reads == 0 && holding->writes == 0 && holding->refusedWrites == 0)
        holding->lock = nullptr;
}

} // namespace

ReadWriteLock::ReadWriteLock()
{
    m_writerLock.init();
    m_stateLock.init();
    m_readersGone.create(false);
}

ReadWriteLock::~ReadWriteLock()
{
    if (m_readersGone.isCreated())
        m_readersGone.destroy();
    m_stateLock.deInit();
    m_writerLock.deInit();
}

bool ReadWriteLock::enterCriticalSection(eBlockWhat what)
{
    QV::RealTimeScope::guard("ReadWriteLock::enterCriticalSection");
    if (what == eRead)
    {
        enterRead();
        if (Holding* holding = findHolding(this, true))
            ++holding->reads;
        return true;
    }
    if (what == eWrite)
    {
        Holding* holding = findHolding(this, true);
        if (holding != nullptr && holding->reads > 0 && holding->writes == 0)
        {
            ++holding->refusedWrites;
            return false;
        }
        enterWrite();
        if (holding != nullptr)
            ++holding->writes;
        return true;
    }
    return false;
}

void ReadWriteLock::leaveCriticalSection(eBlockWhat what)
{
    Holding* holding = findHolding(this, false);
    if (what == eRead)
    {
        leaveRead();
        if (holding != nullptr && holding->reads > 0)
        {
            --holding->reads;
            dropIfIdle(holding);
        }
    }
    else if (what == eWrite)
    {
        // A refused entry can only happen while the thread holds no write level, so real write
        // levels entered after it nest inside it and leave first.
        if (holding != nullptr && holding->writes == 0 && holding->refusedWrites > 0)
        {
            --holding->refusedWrites;
            dropIfIdle(holding);
            return;
        }
        leaveWrite();
        if (holding != nullptr && holding->writes > 0)
        {
            --holding->writes;
            dropIfIdle(holding);
        }
    }
}

void ReadWriteLock::enterRead()
{
    m_stateLock.enter();
    // Between the last reader's signal and the writer's admission nobody may slip in.
    while (m_bReadersDrained.load())
        QV::GP::HThread::yieldCurrentThread();
    bool holdsWriterLock = false;
    if (m_writerCount.load() > 0)
    {
        // Waits until the writer has left; the writing thread itself passes at once.
        m_stateLock.leave();
        m_writerLock.enter();
        m_stateLock.enter();
        holdsWriterLock = true;
    }
    ++m_readerCount;
    m_stateLock.leave();
    if (holdsWriterLock)
        m_writerLock.leave();
}

void ReadWriteLock::leaveRead()
{
    m_stateLock.enter();
    --m_readerCount;
    if (m_readerCount == 0 && m_bWriterWaiting.load())
    {
        m_bReadersDrained.store(true);
        m_readersGone.signal();
    }
    m_stateLock.leave();
}

bool ReadWriteLock::enterWrite()
{
    m_writerLock.enter();
    m_stateLock.enter();
    if (m_readerCount == 0 || m_writerCount.load() > 0)
    {
        m_writerCount.fetch_add(1);
        m_stateLock.leave();
        return true;
    }
    m_bWriterWaiting.store(true);
    m_stateLock.leave();
    m_readersGone.wait();
    // The count goes up before the drained flag clears, so that a reader let go from its wait
    // sees the writer and queues on the writer lock.
    m_writerCount.fetch_add(1);
    m_bWriterWaiting.store(false);
    m_bReadersDrained.store(false);
    return true;
}

void ReadWriteLock::leaveWrite()
{
    m_stateLock.enter();
    m_writerCount.fetch_sub(1);
    m_stateLock.leave();
    m_writerLock.leave();
}

RWLockBase::LockSection::LockSection(RWLockBase* owner, ReadWriteLock::eBlockWhat what)
    : LockSection(static_cast<const RWLockBase*>(owner), what)
{
}

RWLockBase::LockSection::LockSection(const RWLockBase* owner, ReadWriteLock::eBlockWhat what)
    : m_pOwner(owner), m_what(what), m_bLocked(owner->getReadWriteLock().enterCriticalSection(what))
{
}

RWLockBase::LockSection::~LockSection()
{
    // Also after a refusal: the lock pairs it with the refused entry.
    m_pOwner->getReadWriteLock().leaveCriticalSection(m_what);
}
