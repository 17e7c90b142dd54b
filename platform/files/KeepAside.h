// A file that cannot be read is moved aside rather than written over: the user may still rescue
// it, and a later damaged start never replaces an earlier kept copy.
#pragma once

#include <string>

namespace plat
{

// Renames the file to "<path>.bad" (or ".bad2", ".bad3", ... when that is taken), never over an
// existing file. The name it got, or empty when it could not be moved.
std::string keepAside(const std::string& path);

} // namespace plat
