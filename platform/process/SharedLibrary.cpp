/*
 * Wraps dlopen, dlsym and dlclose so that a null handle from a failed open can go on to lookup and
 * closing without reaching the loader.
 */
#include "platform/process/SharedLibrary.h"

#include <dlfcn.h>

namespace plat
{

void* openSharedLibrary(const std::string& path, std::string& reason)
{
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
    {
        // dlerror clears its message when read, so one call's result is kept.
        const char* error = dlerror();
        reason = error ? error : "";
    }
    return library;
}

void* sharedLibrarySymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void closeSharedLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

} // namespace plat
