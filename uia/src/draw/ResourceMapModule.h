// A module whose resources are the entries of the process-wide resource map, for readers that
// take a module (the string tables): a resource of type and id is a copy of the map's entry.
#pragma once

#include "platform/files/ResourceFiles.h"

namespace QV::UIA
{

// The module reads the map when asked, so containers registered later are found too. The map is
// filled at start-up and only read afterwards (see ResourceMap).
plat::ResourceModule makeResourceMapModule();

} // namespace QV::UIA
