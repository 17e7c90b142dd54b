/*
 * Registers the program as a handler for file types on a freedesktop desktop. writeDesktopEntry
 * puts an entry file into the user's applications folder, and setDefault and isDefault then run
 * xdg-mime to set or ask for the default handler. All three identify the program by kDesktopId, so
 * the entry should be written before it is made the default.
 */
#include "platform/process/FileAssociation.h"

#include "platform/process/Launch.h"
#include "platform/process/ProcessPaths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace plat
{

namespace
{

std::filesystem::path applicationsFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path base =
        data != nullptr && data[0] == '/' ? std::filesystem::path(data)
                                          : std::filesystem::path(userHomeFolder()) / ".local" / "share";
    return base / "applications";
}

bool isMimePart(const std::string& part)
{
    // A leading hyphen is refused because the type becomes an argument of xdg-mime, which could
    // take it for an option. The character set below also keeps out the semicolon that separates
    // types in the entry.
    if (part.empty() || part[0] == '-')
        return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
              c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

bool FileAssociation::isMimeType(const std::string& text)
{
    const size_t slash = text.find('/');
    // A second slash lands in the second part and is refused there, so "a/b/c" is no type.
    return slash != std::string::npos && isMimePart(text.substr(0, slash)) && isMimePart(text.substr(slash + 1));
}

std::string FileAssociation::quoteExecArgument(const std::string& argument)
{
    // Inside double quotes a desktop entry escapes '"', '`', '$' and '\' with a backslash; the
    // key-file reading then doubles every backslash once more. '%' stands for itself as "%%".
    std::string quoted = "\"";
    // A dollar sign comes out with two backslashes before it, one backslash becomes four, and
    // "50%" becomes "50%%".
    for (char c : argument)
    {
        // The empty result means failure; an empty argument gives a pair of quotes instead, which
        // is why writeDesktopEntry tests for an empty path separately.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        else if (c == '\\')
            quoted += "\\\\\\";
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

bool FileAssociation::writeDesktopEntry(const std::string& programPath, const std::vector<std::string>& mimeTypes)
{
    const std::string exec = quoteExecArgument(programPath);
    if (exec.empty() || programPath.empty())
        return false;
    std::string types;
    // Malformed types are left out here, whereas setDefault refuses the whole list for one of
    // them.
    for (const std::string& type : mimeTypes)
        if (isMimeType(type))
            types += type + ";";
    std::error_code error;
    const std::filesystem::path folder = applicationsFolder();
    // A failure here shows up below, when the temporary file cannot be opened.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path file = folder / kDesktopId;
    const std::filesystem::path temporary = folder / (std::string(kDesktopId) + ".new");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=Disqora DJ Studio\nExec=" << exec
            << " %F\nTerminal=false\nCategories=AudioVideo;Audio;\nMimeType=" << types << "\n";
        out.flush();
        // Tested after the flush, so that a full disk is noticed before the old entry is replaced.
        if (!out)
            return false;
    }
    // The block above has closed the stream, so the finished file takes the name in one step and
    // readers find the old entry or the new one.
    std::filesystem::rename(temporary, file, error);
    return !error;
}

bool FileAssociation::setDefault(const std::vector<std::string>& mimeTypes)
{
    if (mimeTypes.empty())
        return false;
    std::vector<std::string> argv = {"xdg-mime", "default", kDesktopId};
    for (const std::string& type : mimeTypes)
    {
        // Checked before anything is run, so one bad type leaves the defaults as they were.
        if (!isMimeType(type))
            return false;
        argv.push_back(type);
    }
    int status = -1;
    return Launch::run(argv, status) && status == 0;
}

bool FileAssociation::isDefault(const std::string& mimeType)
{
    if (!isMimeType(mimeType))
        return false;
    std::string output;
    int status = -1;
    if (!Launch::runCapture({"xdg-mime", "query", "default", mimeType}, output, status) || status != 0)
        return false;
    // The tool ends its answer with a newline, which would make the comparison below fail.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output == kDesktopId;
}

} // namespace plat
