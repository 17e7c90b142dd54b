// The atomic integer under reference counts and lock-free positions.
#pragma once

#include <atomic>
#include <cstdint>

namespace QV::GP
{

// Safe from any thread, including the audio thread: every operation is one locked instruction.
class AtomicCounter
{
public:
    AtomicCounter() = default;
    explicit AtomicCounter(int32_t value) : m_value(value) {}
    AtomicCounter(const AtomicCounter&) = delete;
    AtomicCounter& operator=(const AtomicCounter&) = delete;

    // Both return the new value.
    int32_t increment() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t decrement() { return m_value.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    // Returns the new value.
    int32_t add(int32_t delta) { return m_value.fetch_add(delta, std::memory_order_acq_rel) + delta; }
    // Returns the old value.
    int32_t exchange(int32_t value) { return m_value.exchange(value, std::memory_order_acq_rel); }

    int32_t get() const { return m_value.load(std::memory_order_acquire); }
    operator int32_t() const { return get(); }

private:
    std::atomic<int32_t> m_value{0};
};

} // namespace QV::GP
