// The shapes of the movie's calls: its first argument as text, a boolean answer, and the
// addresses the store fetches.
#pragma once

#include "uia/src/plugin/NPAPI.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace store::DETAIL
{

inline NPVariant boolVariant(bool value)
{
    NPVariant result{};
    result.type = NPVariantType_Bool;
    result.value.boolValue = value;
    return result;
}

// The movie's first argument as text, up to its first zero byte; present is false when it is no
// string.
inline std::string argumentText(const NPVariant* args, uint32_t count, bool& present)
{
    present = args && count >= 1 && args[0].type == NPVariantType_String &&
              args[0].value.stringValue.UTF8Characters;
    if (!present)
        return {};
    const NPString& text = args[0].value.stringValue;
    return std::string(text.UTF8Characters, strnlen(text.UTF8Characters, text.UTF8Length));
}

// An http or https address of at most 2,048 bytes without blanks or control characters.
inline bool isWebAddress(const std::string& url)
{
    if (url.size() > 2048 || (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0))
        return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

} // namespace store::DETAIL
