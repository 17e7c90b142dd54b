// Bundles: the program's own, the folder the program was installed in, with its resources (the
// folder "resources" beside the program, or $DISQORA_RESOURCES; one file per resource in the
// layout of ResourceFiles.h; its version resource ('vers' 1) is written by the build); and module
// bundles loaded later, folders whose manifest (BundleManifest.h) names the package type BNDL and
// a shared library, with their resources in the folder's "resources".
#pragma once

#include "platform/files/ResourceFiles.h"

#include <string>

namespace plat
{

struct Bundle
{
    std::string folder;        // POSIX path of the bundle's location
    ResourceModule resources;  // where its resources are read
    void* library = nullptr;   // its executable as the dynamic loader opened it
};

// The program's own bundle, found once; it lives as long as the process. Its executable is the
// program.
const Bundle* mainBundle();

// Opens the module bundle at an absolute POSIX path and loads its executable (lazy binding, its
// symbols kept to itself); null with the reason in words when the folder is no bundle of type
// BNDL or its executable cannot be loaded. Main thread.
const Bundle* openBundle(const std::string& folder, std::string& reason);
// Unloads the executable of a bundle from openBundle and frees it.
void closeBundle(const Bundle* bundle);
// The address of a symbol of the bundle's executable; null when it has none.
void* bundleSymbol(const Bundle* bundle, const char* name);

} // namespace plat
