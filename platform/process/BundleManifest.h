// A bundle folder's package information on this platform: a text file "Manifest" in the folder,
// of "key=value" lines:
//   package=BNDL              the package type (four characters)
//   executable=libeffect.so   the bundle's shared library, a name inside the folder
//   mime=<type> <extensions>  one line per handled type (browser plug-ins)
// Lines starting with "#" and blank lines are ignored.
#pragma once

#include <string>
#include <vector>

namespace plat
{

struct BundleManifest
{
    std::string packageType;
    std::string executablePath; // absolute, inside the folder; empty when the manifest names none
    std::vector<std::string> mimeTypes;
};

// Reads the manifest of the folder at an absolute POSIX path. False when the item is not a folder
// with a manifest (reason left empty), or, with the reason in words, when the manifest cannot be
// read, holds a line of more than 1024 characters or names an executable outside the folder.
bool readBundleManifest(const std::string& folder, BundleManifest& manifest, std::string& reason);

} // namespace plat
