/*
 * Gives the program and its loadable modules the same shape: a folder, a place for resources and a
 * library handle. mainBundle builds its one object on first use, while openBundle checks the
 * manifest, loads the library and hands a new object to the caller. A bundle from openBundle must
 * end in closeBundle, after which its symbols may no longer be used.
 */
#include "platform/process/Bundle.h"

#include "platform/process/BundleManifest.h"
#include "platform/process/ProcessPaths.h"
#include "platform/process/SharedLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace plat
{

const Bundle* mainBundle()
{
    // Built once, even when threads race for the first call; later changes to the environment have
    // no effect.
    static const Bundle bundle = []
    {
        Bundle main;
        main.folder = executableFolder();
        if (const char* folder = std::getenv("DISQORA_RESOURCES"); folder != nullptr && *folder != '\0')
            main.resources.folder = folder;
        else if (!main.folder.empty())
            main.resources.folder = main.folder + "/resources";
        main.library = dlopen(nullptr, RTLD_LAZY);
        return main;
    }();
    return &bundle;
}

const Bundle* openBundle(const std::string& folder, std::string& reason)
{
    if (folder.empty() || folder[0] != '/')
    {
        reason = "the path names no folder";
        return nullptr;
    }
    BundleManifest manifest;
    if (!readBundleManifest(folder, manifest, reason))
    {
        // readBundleManifest leaves the reason empty when the folder or its manifest is absent, so
        // the words are supplied here.
        if (reason.empty())
            reason = "no bundle folder with a manifest";
        return nullptr;
    }
    if (manifest.packageType != "BNDL")
    {
        reason = "the package type is \"" + manifest.packageType + "\", not BNDL";
        return nullptr;
    }
    if (manifest.executablePath.empty())
    {
        reason = "the manifest names no executable";
        return nullptr;
    }
    auto bundle = std::make_unique<Bundle>();
    bundle->library = openSharedLibrary(manifest.executablePath, reason);
    if (bundle->library == nullptr)
        return nullptr;
    bundle->folder = folder;
    bundle->resources.folder = folder + "/resources";
    return bundle.release();
}

// Must not be given the result of mainBundle, which is a static object and cannot be deleted.
void closeBundle(const Bundle* bundle)
{
    if (bundle == nullptr)
        return;
    closeSharedLibrary(bundle->library);
    delete bundle;
}

void* bundleSymbol(const Bundle* bundle, const char* name)
{
    return bundle != nullptr ? sharedLibrarySymbol(bundle->library, name) : nullptr;
}

} // namespace plat
