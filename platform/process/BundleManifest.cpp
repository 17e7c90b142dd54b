/*
 * Reads a bundle's manifest line by line into a BundleManifest. Each line is checked for length,
 * trimmed, split at its first equals sign and matched against the known keys; unknown keys and
 * lines without an equals sign are passed over. The result is added to what the caller passes in,
 * so the caller should start with a fresh object.
 */
#include "platform/process/BundleManifest.h"

#include <filesystem>
#include <fstream>

namespace plat
{

namespace
{

constexpr const char* c_manifestName = "Manifest";
constexpr size_t c_maxManifestLine = 1024;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    // For two spaces, "a b" and one space, first is 2 and the last match 4, so 3 characters are
    // kept. The last match exists because the first one does.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A library name from a manifest must stay inside its bundle: no folders, no parent, no hidden
// control characters.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

} // namespace

bool readBundleManifest(const std::string& folder, BundleManifest& manifest, std::string& reason)
{
    reason.clear();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return false;
    const std::filesystem::path path = std::filesystem::path(folder) / c_manifestName;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream in(path);
    if (!in)
    {
        reason = "the manifest cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(in, line))
    {
        // Measured before trimming, so blanks count towards the limit.
        if (line.size() > c_maxManifestLine)
        {
            reason = "a manifest line is too long";
            return false;
        }
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        // A repeated package or executable line replaces the earlier one, while mime lines add up.
        if (key == "package")
            manifest.packageType = value;
        else if (key == "executable")
        {
            if (!isPlainName(value))
            {
                reason = "the executable \"" + value + "\" is not a name inside the bundle";
                return false;
            }
            manifest.executablePath = (std::filesystem::path(folder) / value).string();
        }
        else if (key == "mime")
        {
            // Only the type is kept: "audio/x-a xa" gives "audio/x-a". Without a blank the search
            // finds nothing and substr takes the whole value.
            const std::string type = value.substr(0, value.find_first_of(" \t"));
            if (!type.empty())
                manifest.mimeTypes.push_back(type);
        }
    }
    return true;
}

} // namespace plat
