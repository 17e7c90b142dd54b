/*
 * Converts each message to String and passes it to Log at error or warning level.
 */
#include "qvxml/src/XMLLog.h"

#include "foundation/Log.h"

namespace QV::XML
{

void logError(const std::string& message)
{
    Log::log(Log::eError, String(message.c_str()));
}

void logWarning(const std::string& message)
{
    Log::log(Log::eWarning, String(message.c_str()));
}

} // namespace QV::XML
