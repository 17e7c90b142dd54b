// The real-time guard of the audio thread.
#pragma once

#include <cstdint>

namespace QV
{

// While a RealTimeScope is alive on a thread, that thread is inside an audio process call and
// may not wait, allocate, log or open files. The calls that can do so (global operator new and
// delete in every form, CriticalSection and ReadWriteLock entries, event waits, the log, file
// opens) call guard() with their name first. Test and sanitizer builds also guard what other
// code reaches past those: every C allocation and release ("malloc", "free": the sanitizer
// runtime's allocation hooks) and, but under ThreadSanitizer, every pthread_mutex_lock, which
// std::mutex and its kin call ("pthread_mutex_lock": the program defines it and hands on to the C
// library's). A guarded call inside a scope aborts with its name on stderr in debug, test and
// sanitizer builds; in release builds it is counted with one relaxed increment and a non-audio
// thread reports it through reportFaults(). Outside a scope guard() is one thread-local test.
// Try-locks and event polls never wait and are not guarded. Scopes nest; construct and destroy one
// on the same thread.
class RealTimeScope
{
public:
    RealTimeScope() noexcept { ++t_depth; }
    ~RealTimeScope() { --t_depth; }
    RealTimeScope(const RealTimeScope&) = delete;
    RealTimeScope& operator=(const RealTimeScope&) = delete;

    static bool isInside() noexcept { return t_depth != 0; }

    // call: a string literal naming the guarded call, e.g. "operator new".
    static void guard(const char* call) noexcept
    {
        if (t_depth != 0) [[unlikely]]
            fault(call);
    }

    // Any thread but an audio thread: logs one warning naming the last faulting call when
    // faults were counted since the last report, and returns how many. Always 0 in the builds
    // that abort.
    static uint32_t reportFaults();

    // For the guard's own tests: while alive on a thread, faults on that thread are counted
    // here instead of aborting or reaching the release count.
    class FaultCatcher
    {
    public:
        FaultCatcher() noexcept;
        ~FaultCatcher();
        FaultCatcher(const FaultCatcher&) = delete;
        FaultCatcher& operator=(const FaultCatcher&) = delete;

        uint32_t getCount() const { return m_uCount; }
        // The name of the first fault caught; null when none was.
        const char* getFirstCall() const { return m_pFirstCall; }

    private:
        friend class RealTimeScope;
        FaultCatcher* m_pOuter;
        uint32_t m_uCount = 0;
        const char* m_pFirstCall = nullptr;
    };

private:
    static void fault(const char* call) noexcept;

    static constinit inline thread_local int t_depth = 0;
};

} // namespace QV
