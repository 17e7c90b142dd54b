#include "uia/src/draw/ResourceMapModule.h"

#include "uia/src/draw/ResourceMap.h"

namespace QV::UIA
{

plat::ResourceModule makeResourceMapModule()
{
    plat::ResourceModule module;
    module.lookup = [](uint32_t type, int16_t id, std::vector<unsigned char>& data)
    {
        // Module resource ids are 16-bit; the map files them by their unsigned value.
        const ResourceMap::ResEntry* entry = s_theResourceMap.find(type, uint32_t(uint16_t(id)));
        if (entry == nullptr)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(entry->data);
        data.assign(bytes, bytes + entry->size);
        return true;
    };
    return module;
}

} // namespace QV::UIA
