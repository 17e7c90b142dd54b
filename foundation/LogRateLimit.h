// A warning that outside input can repeat at will (a flood of datagrams) is written at most once
// per interval; the occurrences held back meanwhile are counted and named on the next line, so
// the log shows how much happened without growing with it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class LogRateLimit
{
public:
    explicit LogRateLimit(std::chrono::milliseconds interval = std::chrono::seconds(10)) : m_interval(interval) {}

    // True when a line may be written now; held then gets the number held back before it.
    bool admit(uint64_t& held)
    {
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        int64_t due = m_due.load(std::memory_order_relaxed);
        if (now < due || !m_due.compare_exchange_strong(due, now + m_interval.count(), std::memory_order_relaxed))
        {
            m_held.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        held = m_held.exchange(0, std::memory_order_relaxed);
        return true;
    }

private:
    const std::chrono::milliseconds m_interval;
    std::atomic<int64_t> m_due{0};
    std::atomic<uint64_t> m_held{0};
};
