// Flushes denormal floats to zero on the calling thread while alive, and restores the thread's
// previous mode afterwards. The filters and reverbs of the mixer decay into denormals in
// silence, which costs the audio thread a hundred times the work of a normal float.
//
// floatMode and setFloatMode carry a thread's whole float mode (flushing and rounding) to another
// thread, so that work handed to a helper computes the same floats as on the thread it came from.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace QV::DSP
{

class DenormalGuard
{
public:
    using FloatMode = unsigned long;

#if defined(__SSE__) || defined(__x86_64__)
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR.
    static constexpr FloatMode c_uFlushBits = 0x8040;
    static FloatMode floatMode()
    {
        return _mm_getcsr();
    }
    static void setFloatMode(FloatMode mode)
    {
        _mm_setcsr(static_cast<unsigned>(mode));
    }
#elif defined(__aarch64__)
    // Flush-to-zero (bit 24) of FPCR.
    static constexpr FloatMode c_uFlushBits = 1ul << 24;
    static FloatMode floatMode()
    {
        FloatMode mode;
        __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
        return mode;
    }
    static void setFloatMode(FloatMode mode)
    {
        __asm__ volatile("msr fpcr, %0" : : "r"(mode));
    }
#else
    static constexpr FloatMode c_uFlushBits = 0;
    static FloatMode floatMode()
    {
        return 0;
    }
    static void setFloatMode(FloatMode) {}
#endif

    DenormalGuard() : m_uSaved(floatMode())
    {
        setFloatMode(m_uSaved | c_uFlushBits);
    }
    ~DenormalGuard()
    {
        setFloatMode(m_uSaved);
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    FloatMode m_uSaved;
};

} // namespace QV::DSP
