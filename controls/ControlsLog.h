// Where the settings code reports failures: the application log.
#pragma once

#include "foundation/String.h"

namespace controls
{

void logError(const String& message);
void logWarning(const String& message);

} // namespace controls
