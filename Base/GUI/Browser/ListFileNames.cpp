/*
 * Checks and converts the names and addresses used for list files. playlistFileName accepts only
 * what isPlainFileName lets through, and pathFromFileURI undoes the escaping of fileURI. The
 * functions keep no changing state, and the two that can refuse their input return an empty
 * optional.
 */
#include "Base/GUI/Browser/ListFileNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Base::GUI::Browser
{

bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 3 keeps the NUL in the set; without it the string would end after the
    // colon.
    return name.find_first_of(std::string("/:\0", 3)) == std::string::npos;
}

std::optional<std::string> playlistFileName(const std::string& typed)
{
    if (!isPlainFileName(typed))
        return std::nullopt;
    static const std::string kExtension = ".qrb";
    // "Set.QRB" stays as typed and "Set" becomes "Set.qrb". A name shorter than the extension gets
    // an empty tail, so "qrb" becomes "qrb.qrb".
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
            // High half first: a blank, 0x20, becomes "%20".
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

std::optional<std::string> pathFromFileURI(const std::string& uri)
{
    static const std::string kScheme = "file://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0 || uri.size() <= kScheme.size() || uri[kScheme.size()] != '/')
        return std::nullopt;
    std::string path;
    for (size_t i = kScheme.size(); i < uri.size(); ++i)
    {
        if (uri[i] != '%')
        {
            path += uri[i];
            continue;
        }
        // Both digits must exist, so a text ending in "%4" is refused.
        if (i + 2 >= uri.size() || !std::isxdigit(static_cast<unsigned char>(uri[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(uri[i + 2])))
            return std::nullopt;
        const char digits[3] = {uri[i + 1], uri[i + 2], 0};
        const char c = char(std::strtol(digits, nullptr, 16));
        if (c == 0)
            return std::nullopt;
        path += c;
        // Skips the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return path;
}

} // namespace Base::GUI::Browser
