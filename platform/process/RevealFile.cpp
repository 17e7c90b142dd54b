/*
 * Asks the file manager over the session bus to select a file, and otherwise opens the folder
 * around it with Launch::runOpener. Both routes pass their path through fileURI first. Each waits
 * for its program to end and counts as successful only when the exit status is 0.
 */
#include "platform/process/RevealFile.h"

#include "platform/process/Launch.h"

#include <cstdio>

namespace plat
{

namespace
{

std::string s_busTool = "dbus-send";

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

} // namespace

std::string RevealFile::fileURI(const std::string& path)
{
    std::string uri = "file://";
    // The bytes must be unsigned: a negative char would be widened and print as FFFFFFC3 instead
    // of C3. An "é" in UTF-8 becomes %C3%A9.
    for (unsigned char c : path)
    {
        if (unreserved(c))
            uri += char(c);
        else
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

bool RevealFile::show(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    int status = -1;
    // dbus-send splits an array argument at commas; the URI holds none, as fileURI escapes them.
    const std::vector<std::string> call = {s_busTool,
                                           "--session",
                                           "--print-reply",
                                           "--reply-timeout=2000",
                                           "--dest=org.freedesktop.FileManager1",
                                           "--type=method_call",
                                           "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1.ShowItems",
                                           "array:string:" + fileURI(path),
                                           "string:"};
    if (Launch::run(call, status) && status == 0)
        return true;
    const std::string::size_type slash = path.find_last_of('/');
    // "/home/u/a.txt" gives "/home/u". For "/a.txt" the slash is at 0 and substr would give an
    // empty folder, so the root is named outright.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    return Launch::runOpener(fileURI(folder), status) && status == 0;
}

void RevealFile::setBusTool(const std::string& program)
{
    s_busTool = program;
}

} // namespace plat
