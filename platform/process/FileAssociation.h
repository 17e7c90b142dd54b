// The desktop's default application for kinds of file, through xdg-mime with argument vectors
// (never a shell): the program's desktop entry, made the default for MIME types, and whether it is
// the default now. xdg-mime offers no way to hand a type back, so giving up a type is the caller's
// record alone; the desktop keeps its default until the user chooses another program.
#pragma once

#include <string>
#include <vector>

namespace plat
{

class FileAssociation
{
public:
    static constexpr const char* kDesktopId = "disqora.desktop";

    // The entry in $XDG_DATA_HOME/applications (~/.local/share/applications by default) that
    // starts the program with the opened files, written atomically. False when the program path
    // cannot be quoted for a desktop entry (a control character) or the file cannot be written.
    static bool writeDesktopEntry(const std::string& programPath, const std::vector<std::string>& mimeTypes);
    // Makes the program's entry the default for the types. False when xdg-mime is missing or
    // fails, or when a type is not of the form "major/minor" (nothing is run then).
    static bool setDefault(const std::vector<std::string>& mimeTypes);
    static bool isDefault(const std::string& mimeType);
    // "major/minor" of letters, digits and ".+-_", neither part empty nor starting with '-'.
    static bool isMimeType(const std::string& text);
    // The Exec line's quoting of one argument (the desktop entry rules), or empty when impossible.
    static std::string quoteExecArgument(const std::string& argument);
};

} // namespace plat
