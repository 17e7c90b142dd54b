#include "uia/src/DynamicLibrary.h"

#include "foundation/Log.h"

#include <dlfcn.h>

#include <string>

namespace QV::UIA
{

void* LoadDLL(const char* path)
{
    if (path == nullptr || path[0] != '/')
    {
        std::string line =
            std::string("Library ") + (path ? path : "(none)") + ": not loaded, the path names no folder";
        Log::log(Log::eError, String(line.c_str()));
        return nullptr;
    }
    void* handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        std::string line = std::string("Library ") + path + ": not loaded: " + (reason ? reason : "");
        Log::log(Log::eError, String(line.c_str()));
    }
    return handle;
}

void* GetProcAddress(void* handle, const char* name)
{
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(handle, name);
}

void UnloadDLL(void* handle)
{
    if (handle != nullptr)
        dlclose(handle);
}

} // namespace QV::UIA
