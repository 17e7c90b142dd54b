/*
 * Formats a message into a 512-byte stack buffer, where vsnprintf cuts longer text, and sends it
 * to stdout.
 */
#include "gp/src/DebugTrace.h"

#include <cstdarg>
#include <cstdio>

namespace QV::GP
{

void DebugTrace::outputString(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::fputs(buffer, stdout);
}

} // namespace QV::GP
