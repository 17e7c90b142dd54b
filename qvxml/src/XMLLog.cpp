#include "qvxml/src/XMLLog.h"

#include <cstdio>

namespace QV::XML
{

void logError(const std::string& message)
{
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
}

void logWarning(const std::string& message)
{
    std::fprintf(stderr, "WARNING: %s\n", message.c_str());
}

} // namespace QV::XML
