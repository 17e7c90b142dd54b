#include "controls/ControlsLog.h"

#include <cstdio>

namespace controls
{

// Standard error until the application log is started; the line carries the log's prefix.
void logError(const String& message)
{
    std::fprintf(stderr, "ERROR: %s\n", static_cast<const char*>(message));
}

void logWarning(const String& message)
{
    std::fprintf(stderr, "WARNING: %s\n", static_cast<const char*>(message));
}

} // namespace controls
