// Where the running program lives and whose home folder it runs in.
#pragma once

#include <string>

namespace plat
{

// The folder holding the program's executable (/proc/self/exe), without a trailing '/'; empty
// when the kernel does not tell.
std::string executableFolder();
// $HOME when set and not empty, else the user database's home folder of the real user; empty
// when neither knows one.
std::string userHomeFolder();

} // namespace plat
