// Resource containers: open a file, map its resources and read every one.
#include "fuzz/FuzzInput.h"

#include "uia/src/draw/ResourceContainer.h"
#include "uia/src/draw/ResourceMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::File file(data, size, ".vrc");
    // Containers are found by name in the resource folder: the input's own folder here.
    ::setenv("DISQORA_RESOURCES", file.folder().c_str(), 1);
    const std::string name = "input";
    QV::UIA::ResourceContainer container;
    if (!container.openRead(name.c_str()))
        return 0;
    QV::UIA::ResourceMap map;
    container.mapResources(map);
    for (uint32_t type : {0u, 1u, 0x50494354u, 0x54455854u})
        for (uint32_t id = 0; id < 4; ++id)
        {
            const void* bytes = nullptr;
            uint32_t length = 0;
            bool found = false;
            if (container.getResource(type, id, bytes, length, found) && found && length)
            {
                volatile uint8_t sum = 0;
                for (uint32_t i = 0; i < length; ++i)
                    sum = sum + static_cast<const uint8_t*>(bytes)[i];
            }
            if (const auto* entry = map.find(type, id); entry && entry->size)
                (void)static_cast<const volatile uint8_t*>(entry->data)[entry->size - 1];
        }
    container.close();
    return 0;
}
