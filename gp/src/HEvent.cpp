#include "gp/src/HEvent.h"

#include "foundation/RealTimeScope.h"

#include <cerrno>
#include <ctime>

namespace QV::GP
{

bool HEvent::create(bool)
{
    m_pending.store(0);
    if (m_bCreated)
        destroy();
    m_bCreated = sem_init(&m_semaphore, 0, 0) == 0;
    return m_bCreated;
}

void HEvent::destroy()
{
    if (m_bCreated)
        sem_destroy(&m_semaphore);
    m_bCreated = false;
    m_pending.store(0);
}

void HEvent::signal()
{
    if (m_pending.fetch_add(1, std::memory_order_acq_rel) > 0)
        return; // the signaller at work covers this one
    int32_t left;
    do
    {
        // Leave exactly one count: drop a count already there, then give one.
        while (sem_trywait(&m_semaphore) != 0 && errno == EINTR)
        {
        }
        sem_post(&m_semaphore);
        left = m_pending.fetch_sub(1, std::memory_order_acq_rel) - 1;
    } while (left > 0);
}

void HEvent::wait()
{
    RealTimeScope::guard("HEvent::wait");
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR)
    {
    }
}

bool HEvent::wait(int milliseconds)
{
    if (milliseconds == -1)
    {
        wait();
        return true;
    }
    if (milliseconds <= 0)
    {
        while (sem_trywait(&m_semaphore) != 0)
        {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
    RealTimeScope::guard("HEvent::wait");
    // The monotonic clock, so that a change of the wall clock neither shortens nor stretches the wait.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline) != 0)
    {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace QV::GP
