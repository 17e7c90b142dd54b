// Colon paths (volume name, then components separated by ':') over POSIX paths.
#pragma once

#include <string>

namespace plat
{

// A ':' inside a POSIX file name is shown as '/' in its colon form and back: lossless.
std::string componentToColon(std::string component);
std::string componentToPosix(std::string component);

// True when the absolute POSIX path is the mount point itself or lies below it.
bool pathIsBelow(const std::string& path, const std::string& mountPoint);

// The colon path of an absolute POSIX path, on the deepest volume containing it; no trailing
// ':' (a volume's own mount point gives the bare volume name). "" for a relative or empty path.
std::string posixToColon(const std::string& posix);

// The POSIX path of a colon path. "" when the volume is unknown or a component would step out
// of its folder ("." or ".."), so that no name can reach outside the volume it names.
std::string colonToPosix(const std::string& colon);

} // namespace plat
