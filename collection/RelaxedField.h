// A number of a shared record that other threads read without the lock its writers take: loads
// and stores are whole and relaxed (plain moves on x86), which independent numbers need and no
// more. Copies read and store the value, so that records holding them copy field by field.
#pragma once

#include <atomic>

template <class T> class RelaxedField
{
public:
    constexpr RelaxedField(T value = T{}) : m_value(value) {}
    RelaxedField(const RelaxedField& other) : m_value(static_cast<T>(other)) {}
    RelaxedField& operator=(const RelaxedField& other) { return *this = static_cast<T>(other); }
    RelaxedField& operator=(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator T() const { return m_value.load(std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};
