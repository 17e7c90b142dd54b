// Four-character type and creator codes kept in extended attributes.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{

// The attributes hold the four characters, first character first. Absent codes read as 0.
// False when the file cannot be asked at all (it does not exist).
bool readMacCodes(const std::string& path, uint32_t& type, uint32_t& creator);

// Writes both codes. A file system that takes no user attributes is skipped silently
// (true); false only when the file cannot be reached.
bool writeMacCodes(const std::string& path, uint32_t type, uint32_t creator);

} // namespace plat
