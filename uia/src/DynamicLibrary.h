// Loading shared libraries (the browser plug-in host's plug-ins). Only a path that names its
// folder is loaded: a bare name would make the loader search the library path, the run path and
// the working folder. Main thread.
#pragma once

namespace QV::UIA
{

// Opens the library at an absolute path with lazy binding; null (logged) when the path is
// relative or the library cannot be loaded.
void* LoadDLL(const char* path);
// The address of a symbol of a loaded library; null when it has none.
void* GetProcAddress(void* handle, const char* name);
void UnloadDLL(void* handle);

} // namespace QV::UIA
