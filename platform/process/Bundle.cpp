#include "platform/process/Bundle.h"

#include "platform/process/ProcessPaths.h"

#include <cstdlib>

namespace plat
{

const Bundle* mainBundle()
{
    static const Bundle bundle = []
    {
        Bundle main;
        main.folder = executableFolder();
        if (const char* folder = std::getenv("DISQORA_RESOURCES"); folder != nullptr && *folder != '\0')
            main.resources.folder = folder;
        else if (!main.folder.empty())
            main.resources.folder = main.folder + "/resources";
        return main;
    }();
    return &bundle;
}

} // namespace plat
