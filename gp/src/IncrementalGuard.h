// A plain re-entrancy counter with a scoped holder. Not thread-safe: it counts nesting on one thread.
#pragma once

#include <cstdint>

namespace QV::PAT
{

class IncrementalGuard
{
public:
    void lock() { ++m_count; }
    void unlock() { --m_count; }
    int32_t getCount() const { return m_count; }
    bool isLocked() const { return m_count > 0; }

private:
    int32_t m_count = 0;
};

class IncrementalGuardLock
{
public:
    explicit IncrementalGuardLock(IncrementalGuard* guard) : m_pGuard(guard)
    {
        if (m_pGuard != nullptr)
            m_pGuard->lock();
    }
    ~IncrementalGuardLock()
    {
        if (m_pGuard != nullptr)
            m_pGuard->unlock();
    }
    IncrementalGuardLock(const IncrementalGuardLock&) = delete;
    IncrementalGuardLock& operator=(const IncrementalGuardLock&) = delete;

private:
    IncrementalGuard* m_pGuard;
};

} // namespace QV::PAT
