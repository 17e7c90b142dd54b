#include "Base/GUI/Browser/ListFileNames.h"

#include <algorithm>
#include <cctype>

namespace Base::GUI::Browser
{

bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string("/:\0", 3)) == std::string::npos;
}

std::optional<std::string> playlistFileName(const std::string& typed)
{
    if (!isPlainFileName(typed))
        return std::nullopt;
    static const std::string kExtension = ".qrb";
    std::string tail = typed.size() >= kExtension.size() ? typed.substr(typed.size() - kExtension.size()) : "";
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (tail == kExtension)
        return typed;
    return typed + kExtension;
}

std::string printTitle(const std::string& nameBody)
{
    std::string title = nameBody;
    for (char& c : title)
    {
        if (c == '*' || c == '/' || c == '?' || c == '\\')
            c = '-';
        else if (c == ':')
            c = '.';
    }
    return title;
}

std::string fileURI(const std::string& posixPath)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : posixPath)
    {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            uri += char(c);
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

} // namespace Base::GUI::Browser
