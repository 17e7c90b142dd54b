/*
 * Formats a printf-style message and logs it as one warning, cut after 1023 characters; does
 * nothing when warnings are off.
 */
#include "uia/src/net/NetLog.h"

#include "foundation/Log.h"

#include <cstdarg>
#include <cstdio>

void logNetProblem(const char* format, ...)
{
    if (!Log::isWritten(Log::eWarning))
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Log::log(Log::eWarning, String(line));
}
