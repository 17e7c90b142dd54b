/*
 * Turns the running fault count into log warnings: each report stores the current total and logs
 * the difference, so 7 after 5 gives 2.
 */
#include "dsp/src/AudioFaultCounter.h"

#include "foundation/Log.h"

#include <cstdio>

uint32_t AudioFaultCounter::report(const char* pWhat)
{
    const uint32_t uCount = getCount();
    const uint32_t uNew = uCount - m_uReported.exchange(uCount);
    if (uNew != 0)
    {
        char text[256];
        std::snprintf(text, sizeof(text), "%s: %u audio block faults handled without stopping (%u in all)",
                      pWhat, uNew, uCount);
        Log::log(Log::eWarning, String(text));
    }
    return uNew;
}
