// The system's dynamic loader: shared libraries opened by absolute path, their symbols, closing.
// Main thread.
#pragma once

#include <string>

namespace plat
{

// Opens the library with lazy binding and its symbols kept to itself; null with the loader's
// reason in `reason` when it cannot be loaded.
void* openSharedLibrary(const std::string& path, std::string& reason);
// The address of a symbol of an open library; null when it has none.
void* sharedLibrarySymbol(void* library, const char* name);
void closeSharedLibrary(void* library);

} // namespace plat
