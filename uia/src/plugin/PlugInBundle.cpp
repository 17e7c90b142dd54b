#include "uia/src/plugin/PlugInBundle.h"

#include "foundation/Log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace QV::UIA::NPH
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

bool PlugInBundle::read(const std::string& bundlePath)
{
    std::error_code error;
    if (!std::filesystem::is_directory(bundlePath, error))
        return false;
    const std::filesystem::path manifest = std::filesystem::path(bundlePath) / c_manifestName;
    if (!std::filesystem::is_regular_file(manifest, error))
        return false;
    std::ifstream in(manifest);
    if (!in)
    {
        Log::warnf("Plug-in bundle %s: the manifest cannot be read", bundlePath.c_str());
        return false;
    }
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() > c_maxManifestLine)
        {
            Log::warnf("Plug-in bundle %s: a manifest line is too long", bundlePath.c_str());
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
        if (key == "package")
            m_packageType = value;
        else if (key == "executable")
        {
            if (!isPlainName(value))
            {
                Log::warnf("Plug-in bundle %s: the executable \"%s\" is not a name inside the bundle",
                           bundlePath.c_str(), value.c_str());
                return false;
            }
            m_executablePath = (std::filesystem::path(bundlePath) / value).string();
        }
        else if (key == "mime")
        {
            const std::string type = value.substr(0, value.find_first_of(" \t"));
            if (!type.empty())
                m_mimeTypes.push_back(type);
        }
    }
    return true;
}

bool PlugInBundle::isPlugInPackage() const
{
    return m_packageType == "BRPL" || m_packageType == "IEPL" || m_packageType == "NSPL";
}

bool IsLoadablePlugin(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[6] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // ELF magic, class 2 (64-bit), data 1 (little-endian).
    return got == sizeof head && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' &&
           head[4] == 2 && head[5] == 1;
}

} // namespace QV::UIA::NPH
