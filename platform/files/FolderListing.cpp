#include "platform/files/FolderListing.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace plat
{

bool listFolder(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    // std::string compares as unsigned bytes, which is the order of the UTF-8 code points.
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace plat
