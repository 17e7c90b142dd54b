// The application's texts by string-table key, with the English text the program carries for a
// key the loaded tables do not hold (a missing resource never shows the user "???").
#pragma once

#include <string>

class UserTexts
{
public:
    // Any thread, while the string table does not change.
    static std::string text(const char* key, const char* fallback);
    // The text with every "%1%" replaced by the argument.
    static std::string format(const char* key, const char* fallback, const std::string& argument);
};
