// A value written by one thread and read by others without a lock: loads and stores are whole
// and relaxed, which is all the deck's flags, counters and positions need.
#pragma once

#include <atomic>

namespace engine::deck
{

template <class T> class Relaxed
{
public:
    constexpr Relaxed(T value = T{}) : m_value(value) {}
    Relaxed(const Relaxed&) = delete;
    operator T() const { return m_value.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> m_value;
};

} // namespace engine::deck
