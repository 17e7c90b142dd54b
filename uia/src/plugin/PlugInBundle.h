// A plug-in bundle on this platform: a folder holding the plug-in's shared library and its manifest
// (platform/process/BundleManifest.h), whose package type is BRPL, IEPL or NSPL and whose "mime"
// lines stand in for the types a library cannot describe.
#pragma once

#include <string>
#include <vector>

namespace QV::UIA::NPH
{

struct PlugInBundle
{
    std::string m_packageType;
    std::string m_executablePath; // absolute, inside the bundle; empty when the manifest names none
    std::vector<std::string> m_mimeTypes;

    // Reads the manifest of the bundle folder at an absolute POSIX path; false (logged) when the
    // item is not a folder with a readable manifest, or the executable it names leaves the folder.
    bool read(const std::string& bundlePath);
    // A package type of a browser plug-in.
    bool isPlugInPackage() const;
};

// True when the file at path begins with the ELF magic and is a 64-bit little-endian object, the
// only kind this process can load.
bool IsLoadablePlugin(const std::string& path);

} // namespace QV::UIA::NPH
