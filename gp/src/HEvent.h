// The one wait object of the system: an auto-reset event.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore.h>

namespace QV::GP
{

// Auto-reset event on a counting semaphore. Signals given before a wait collapse into one:
// the semaphore never holds more than one count. signal() may be called from any thread,
// including the audio thread (it never blocks); wait() belongs to one waiting thread at a time.
class HEvent
{
public:
    HEvent() = default;
    ~HEvent() = default;
    HEvent(const HEvent&) = delete;
    HEvent& operator=(const HEvent&) = delete;

    // The argument is ignored: every event starts unsignalled and resets itself on wait.
    bool create(bool initialState = false);
    void destroy();
    bool isCreated() const { return m_bCreated; }

    void signal();
    void wait();
    // -1 waits without limit (and answers true), 0 polls; false on time-out.
    bool wait(int milliseconds);
    // Nothing to do: a pending signal stays pending.
    void reset() {}

private:
    sem_t m_semaphore{};
    bool m_bCreated = false;
    // signal() calls in progress; only the signaller that raised it from 0 touches the semaphore.
    std::atomic<int32_t> m_pending{0};
};

} // namespace QV::GP
