// Resources of a module (string tables, forms, pictures), looked up by four-character type and
// numeric identifier. A module's resources are the files of its resource folder: the resource of
// type 'STAB' and identifier 128 is the file "<folder>/STAB/128" (trailing blanks of the type
// dropped, the identifier as its signed 16-bit decimal value).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat
{

struct ResourceModule
{
    using Lookup = std::function<bool(uint32_t type, int16_t id, std::vector<unsigned char>& data)>;

    std::string folder; // POSIX path of the module's resource folder
    // When set, the module's resources come from it (a resource container already in memory)
    // instead of the folder. Called on the thread that loads; it must not open the module again.
    Lookup lookup;
};

// The module that lookups without a module use (the most recently opened one). Thread-safe.
void openResourceModule(const ResourceModule* module);
void closeResourceModule(const ResourceModule* module);

// Reads the whole resource; false when the module has no such resource.
bool loadResource(const ResourceModule* module, uint32_t type, int16_t id, std::vector<unsigned char>& data);

} // namespace plat
