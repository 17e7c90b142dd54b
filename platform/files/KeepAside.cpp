/*
 * Renames a file to the first free ".bad" name, trying up to 99 of them.
 */
#include "platform/files/KeepAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace plat
{

std::string keepAside(const std::string& path)
{
    for (int attempt = 1; attempt < 100; ++attempt)
    {
        const std::string target = path + ".bad" + (attempt > 1 ? std::to_string(attempt) : std::string());
        struct stat info;
        // lstat, so that even a dangling link counts as taken.
        if (::lstat(target.c_str(), &info) == 0)
            continue;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        // EEXIST means the name was taken after the lstat, so the next one is tried; other errors
        // would only repeat.
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

} // namespace plat
