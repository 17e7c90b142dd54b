// How the mapping files are named to the file system and in log lines.
#pragma once

#include "gp/src/FileName.h"

#include <string>

namespace mapping
{

// The file's system path; its stored form where it has none (a name not yet resolved).
inline std::string mappingFilePath(const QV::GP::FileName& file)
{
    const std::string path = file.getSystemPath(false);
    return path.empty() ? file.getFull() : path;
}

} // namespace mapping
