// Faults met on the audio thread, where nothing may be logged: counted there without a
// lock, and reported to the log from another thread.
#pragma once

#include <atomic>
#include <cstdint>

class AudioFaultCounter
{
public:
    // Audio thread: one relaxed atomic increment.
    void record() { m_uCount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getCount() const { return m_uCount.load(std::memory_order_relaxed); }

    // Any thread but the audio thread: logs a warning naming pWhat when faults were
    // recorded since the last report, and returns how many.
    uint32_t report(const char* pWhat);

private:
    std::atomic<uint32_t> m_uCount{0};
    std::atomic<uint32_t> m_uReported{0};
};
