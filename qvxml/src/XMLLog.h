// Where the XML wrapper reports what went wrong: the application log.
#pragma once

#include <string>

namespace QV::XML
{

void logError(const std::string& message);
void logWarning(const std::string& message);

} // namespace QV::XML
