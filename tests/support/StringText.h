// The text of a String as a std::string, for comparisons and failure messages.
#pragma once

#include "foundation/String.h"

#include <string>

namespace testsupport
{

inline std::string narrow(const String& text)
{
    return static_cast<const char*>(text);
}

} // namespace testsupport
