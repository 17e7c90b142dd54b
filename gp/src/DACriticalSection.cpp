/*
 * Builds a recursive lock from an atomic count of the threads that hold or want it, plus a
 * semaphore used only under contention. The thread that raises the count from 0 takes the lock at
 * once; later ones sleep until leave() posts for one of them. enter(), tryEnter() and leave()
 * change the owner and the depth only while they hold the lock.
 */
#include "gp/src/DACriticalSection.h"

#include "foundation/RealTimeScope.h"

#include <cerrno>

namespace QV::GP::DA
{

bool CriticalSection::init()
{
    if (m_bInitialised)
        return true;
    if (sem_init(&m_semaphore, 0, 0) != 0)
        return false;
    m_owner.store(0, std::memory_order_relaxed);
    m_recursion = 0;
    m_contention.store(0, std::memory_order_relaxed);
    m_bInitialised = true;
    return true;
}

void CriticalSection::deInit()
{
    if (!m_bInitialised)
        return;
    sem_destroy(&m_semaphore);
    m_bInitialised = false;
}

void CriticalSection::enter()
{
    RealTimeScope::guard("CriticalSection::enter");
    const pthread_t self = pthread_self();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    if (m_contention.fetch_add(1, std::memory_order_acquire) > 0)
    {
        while (sem_wait(&m_semaphore) != 0 && errno == EINTR)
        {
        }
    }
    m_recursion = 1;
    m_owner.store(self, std::memory_order_relaxed);
}

void CriticalSection::leave()
{
    if (m_recursion > 1)
    {
        --m_recursion;
        return;
    }
    // Cleared before the count drops: after the fetch_sub another thread may own the lock and have
    // stored its own values here.
    m_owner.store(0, std::memory_order_relaxed);
    m_recursion = 0;
    if (m_contention.fetch_sub(1, std::memory_order_release) >= 2)
        sem_post(&m_semaphore); // hands the lock to one waiter
}

bool CriticalSection::tryEnter()
{
    const pthread_t self = pthread_self();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return true;
    }
    int32_t expected = 0;
    if (!m_contention.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return false;
    m_recursion = 1;
    m_owner.store(self, std::memory_order_relaxed);
    return true;
}

} // namespace QV::GP::DA
