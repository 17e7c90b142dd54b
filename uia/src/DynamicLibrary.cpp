/*
 * Wraps the platform's shared library calls: LoadDLL gives a handle that GetProcAddress and
 * UnloadDLL then take, and logs the reason when it cannot.
 */
#include "uia/src/DynamicLibrary.h"

#include "foundation/Log.h"
#include "platform/process/SharedLibrary.h"

#include <string>

namespace QV::UIA
{

void* LoadDLL(const char* path)
{
    // The null test must come first, as the next one reads the path; an empty path and "lib.so"
    // fail the second.
    if (path == nullptr || path[0] != '/')
    {
        std::string line =
            std::string("Library ") + (path ? path : "(none)") + ": not loaded, the path names no folder";
        Log::log(Log::eError, String(line.c_str()));
        return nullptr;
    }
    std::string reason;
    void* handle = plat::openSharedLibrary(path, reason);
    if (handle == nullptr)
    {
        std::string line = std::string("Library ") + path + ": not loaded: " + reason;
        Log::log(Log::eError, String(line.c_str()));
    }
    return handle;
}

void* GetProcAddress(void* handle, const char* name)
{
    return plat::sharedLibrarySymbol(handle, name);
}

void UnloadDLL(void* handle)
{
    plat::closeSharedLibrary(handle);
}

} // namespace QV::UIA
