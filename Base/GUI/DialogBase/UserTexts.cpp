/*
 * Looks up texts by key and falls back to the caller's text.
 */
#include "Base/GUI/DialogBase/UserTexts.h"

#include "foundation/StringTable.h"

std::string UserTexts::text(const char* key, const char* fallback)
{
    if (!StringTable::exists(key))
        return fallback;
    return std::string(static_cast<const char*>(StringTable::get(key)));
}

std::string UserTexts::format(const char* key, const char* fallback, const std::string& argument)
{
    std::string result = text(key, fallback);
    // The search resumes behind the inserted argument, so an argument that itself contains "%1%"
    // is not expanded again.
    for (std::size_t at = result.find("%1%"); at != std::string::npos; at = result.find("%1%", at + argument.size()))
        result.replace(at, 3, argument);
    return result;
}
