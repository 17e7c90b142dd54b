// The state block of a recursive lock: an atomic contention counter plus a semaphore. Code takes
// the pooled lock QV::GP::CriticalSection (gp/src/CriticalSection.h), whose blocks are these; only
// the pools (which cannot take a block from themselves) and the volume manager's static lists
// embed a block directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <semaphore.h>

namespace QV::GP::DA
{

// Uncontended enter and leave are one atomic instruction each and no system call; only
// contention reaches the semaphore. leave() must be called by the thread that entered.
class CriticalSection
{
public:
    constexpr CriticalSection() {}
    // Gives the semaphore back when the owner has not called deInit.
    ~CriticalSection() { deInit(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    bool init();
    void deInit();
    bool isInitialised() const { return m_bInitialised; }

    void enter();
    void leave();
    bool tryEnter();

    // For tests and assertions: whether the calling thread holds the lock, and how deep.
    bool isOwnedByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == pthread_self(); }
    int32_t getRecursionCount() const { return m_recursion; }

private:
    sem_t m_semaphore{};
    // Read without a lock by other threads, which only compare it with their own identity;
    // 0 is never the identity of a live thread.
    std::atomic<pthread_t> m_owner{0};
    int32_t m_recursion = 0;
    // Threads that hold or want the lock; the holder counts 1.
    std::atomic<int32_t> m_contention{0};
    bool m_bInitialised = false;
};

} // namespace QV::GP::DA
