// Flushes denormal floats to zero on the calling thread while alive, and restores the thread's
// previous mode afterwards. The filters and reverbs of the mixer decay into denormals in
// silence, which costs the audio thread a hundred times the work of a normal float.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace engine
{

class DenormalGuard
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR.
    static constexpr unsigned c_uFlushBits = 0x8040;
    DenormalGuard() : m_uSaved(_mm_getcsr()) { _mm_setcsr(m_uSaved | c_uFlushBits); }
    ~DenormalGuard() { _mm_setcsr(m_uSaved); }
#elif defined(__aarch64__)
    // Flush-to-zero (bit 24) of FPCR.
    DenormalGuard()
    {
        __asm__ volatile("mrs %0, fpcr" : "=r"(m_uSaved));
        const unsigned long flushing = m_uSaved | (1ul << 24);
        __asm__ volatile("msr fpcr, %0" : : "r"(flushing));
    }
    ~DenormalGuard() { __asm__ volatile("msr fpcr, %0" : : "r"(m_uSaved)); }
#else
    DenormalGuard() = default;
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    unsigned m_uSaved;
#elif defined(__aarch64__)
    unsigned long m_uSaved;
#endif
};

} // namespace engine
