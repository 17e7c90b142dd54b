// The names in one folder, in byte order of their UTF-8 names.
#pragma once

#include <string>
#include <vector>

namespace plat
{

// Every name except "." and "..", sorted; false when the folder cannot be read.
bool listFolder(const std::string& path, std::vector<std::string>& names);

} // namespace plat
