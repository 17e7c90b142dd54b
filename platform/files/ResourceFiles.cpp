/*
 * Keeps a mutex-guarded stack of open modules and loads a resource's bytes through a module's
 * lookup function or from a file below its folder. The stack holds bare pointers, so a module must
 * outlive its stay between openResourceModule and closeResourceModule. Without a module argument,
 * loadResource uses the top of the stack.
 */
#include "platform/files/ResourceFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

namespace plat
{

namespace
{

std::mutex s_mutex;
std::vector<const ResourceModule*> s_open; // the last is the current one

} // namespace

void openResourceModule(const ResourceModule* module)
{
    if (!module)
        return;
    std::lock_guard lock(s_mutex);
    s_open.push_back(module);
}

void closeResourceModule(const ResourceModule* module)
{
    std::lock_guard lock(s_mutex);
    // Searching from the top removes the latest entry of a module opened twice. A reverse
    // iterator's base() lies one element further on, hence std::next.
    auto it = std::find(s_open.rbegin(), s_open.rend(), module);
    if (it != s_open.rend())
        s_open.erase(std::next(it).base());
}

bool loadResource(const ResourceModule* module, uint32_t type, int16_t id, std::vector<unsigned char>& data)
{
    data.clear();
    std::string folder;
    ResourceModule::Lookup lookup;
    {
        // Folder and lookup are copied so that the lock is released before the file is read or the
        // lookup runs.
        std::lock_guard lock(s_mutex);
        if (!module && !s_open.empty())
            module = s_open.back();
        if (!module)
            return false;
        folder = module->folder;
        lookup = module->lookup;
    }
    if (lookup)
        return lookup(type, id, data) && !data.empty();
    std::string typeName;
    // Highest byte first: 0x53544142 becomes "STAB".
    for (int shift = 24; shift >= 0; shift -= 8)
        typeName += static_cast<char>((type >> shift) & 0xFF);
    while (!typeName.empty() && typeName.back() == ' ')
        typeName.pop_back();
    // A type made of nothing or of path characters cannot name a folder.
    if (typeName.empty() || typeName.find('/') != std::string::npos ||
        typeName.find('\0') != std::string::npos || typeName == "." || typeName == "..")
        return false;
    std::ifstream in(folder + "/" + typeName + "/" + std::to_string(id), std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace plat
