// Showing a file, selected, in the desktop's file manager: the freedesktop file manager's
// ShowItems over the session bus, and when no file manager answers there, the file's folder opened
// through the desktop's opener.
#pragma once

#include <string>

namespace plat
{

class RevealFile
{
public:
    // path: an absolute POSIX path. False when neither way could be started.
    static bool show(const std::string& path);
    // The file URI of an absolute path, every byte outside the unreserved set and "/" written as
    // %XX, so neither the bus tool nor the opener can read any part of a name as syntax.
    static std::string fileURI(const std::string& path);
    // The program that sends the call ("dbus-send" unless set otherwise).
    static void setBusTool(const std::string& program);
};

} // namespace plat
