// The program's bundle: the folder the program was installed in, with its resources (the folder
// "resources" beside the program, or $DISQORA_RESOURCES; one file per resource in the layout of
// ResourceFiles.h). Its version resource ('vers' 1) is written by the build.
#pragma once

#include "platform/files/ResourceFiles.h"

#include <string>

namespace plat
{

struct Bundle
{
    std::string folder;        // POSIX path of the bundle's location
    ResourceModule resources;  // where its resources are read
};

// The program's own bundle, found once; it lives as long as the process.
const Bundle* mainBundle();

} // namespace plat
