/*
 * Turns plug-in folders into records of loadable bundles with the MIME types they handle, then
 * opens a record's library on request and counts its loads. Listing runs from CreatePluginListFrom
 * to GetMimeType, which opens a candidate briefly to ask its types; the finders search those
 * records and LoadPlugin starts the library found. The table s_NPNFuncs is shared between plug-ins
 * and filled before NP_Initialize receives it. Each successful LoadPlugin needs one matching
 * UnloadPlugin, since the last of these runs NP_Shutdown and closes the library.
 */
#include "uia/src/plugin/PlugInManager.h"

#include "foundation/Log.h"
#include "uia/src/DynamicLibrary.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/PlugInBundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace QV::UIA::NPH
{

std::string PlugInManager::defaultPlugInFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative or empty XDG_DATA_HOME is ignored and HOME is tried instead; "/data" gives
    // "/data/disqora/browser-plugins".
    if (data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"))
        base = std::string(home) + "/.local/share";
    return base.empty() ? std::string() : base + "/disqora/browser-plugins";
}

NPNetscapeFuncs s_NPNFuncs;

namespace
{

bool sCallbacksSet = false;

template <typename Function> Function lookUp(void* library, const char* name)
{
    return reinterpret_cast<Function>(QV::UIA::GetProcAddress(library, name));
}

} // namespace

void PlugInManager::InitPluginCallbacks()
{
    if (sCallbacksSet)
        return;
    s_NPNFuncs = NPNetscapeFuncs{};
    s_NPNFuncs.size = sizeof(NPNetscapeFuncs);
    s_NPNFuncs.version = c_NPVersMinor;
    fillBrowserFunctions(s_NPNFuncs);
    sCallbacksSet = true;
}

bool PlugInManager::GetMimeType(PlugInInfo& info)
{
    const std::string bundlePath = info.m_fileName.getSystemPath(true);
    PlugInBundle bundle;
    if (bundlePath.empty() || !bundle.read(bundlePath) || !bundle.isPlugInPackage() ||
        bundle.m_executablePath.empty() || !IsLoadablePlugin(bundle.m_executablePath))
        return false;
    info.m_executablePath = bundle.m_executablePath;

    bool described = false;
    if (void* library = QV::UIA::LoadDLL(info.m_executablePath.c_str()))
    {
        auto describe = lookUp<NP_GetMIMEDescriptionFunc>(library, "NP_GetMIMEDescription");
        if (!describe)
            describe = lookUp<NP_GetMIMEDescriptionFunc>(library, "NP_GetMIMEDescriptionRD");
        if (describe)
        {
            const char* text = describe();
            // Copied while the library is still open, because the text may lie in its memory. A
            // null answer still counts as described, so the manifest's types are not consulted.
            info.m_mimeTypes = text ? text : "";
            described = true;
        }
        QV::UIA::UnloadDLL(library);
    }
    else
        return false;
    if (described)
        return true;

    // The manifest's type list stands in for the types a library cannot describe.
    for (const std::string& type : bundle.m_mimeTypes)
        info.m_mimeTypes += type + "|";
    return !bundle.m_mimeTypes.empty();
}

void PlugInManager::CreatePluginListFrom(const QV::GP::FileName& place)
{
    std::vector<std::string> items;
    const std::string path = place.getSystemPath(true);
    if (path.empty())
        return;
    if (place.getMode() == QV::GP::FileName::eMODE_DIR)
    {
        // With an error code the iterator does not throw for an unreadable folder: the loop ends
        // and the items read so far are kept.
        std::error_code error;
        for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            items.push_back(it->path().string());
        // The directory's own order differs between file systems: examine in name order.
        std::sort(items.begin(), items.end());
    }
    else
        items.push_back(path);

    for (const std::string& item : items)
    {
        auto info = std::make_unique<PlugInInfo>();
        if (!info->m_fileName.setFullFromSystemPath(item, true))
            continue;
        // The vector holds pointers, so a record handed out earlier keeps its address when later
        // listings grow the list.
        if (GetMimeType(*info))
            m_plugins.push_back(std::move(info));
    }
}

PlugInInfo* PlugInManager::FindPluginByContentType(const std::string& contentType) const
{
    for (const auto& info : m_plugins)
    {
        size_t at = 0;
        const std::string& text = info->m_mimeTypes;
        // Compares the type with the start of each entry between bars, case-sensitively. For "c/d"
        // in "a/b:x|c/d|", position 0 fails, the bar at 5 moves the search to 6, and that matches.
        // The subtraction cannot wrap, as a bar's index plus one is at most the size. The earliest
        // record listed wins.
        while (text.size() - at >= contentType.size())
        {
            if (text.compare(at, contentType.size(), contentType) == 0)
                return info.get();
            const size_t bar = text.find('|', at);
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
    }
    return nullptr;
}

PlugInInfo* PlugInManager::LoadPluginByContentType(const std::string& contentType)
{
    PlugInInfo* info = FindPluginByContentType(contentType);
    if (info)
        LoadPlugin(*info, false);
    return info;
}

PlugInInfo* PlugInManager::LoadPlugin(const QV::GP::FileName& place, const std::string& contentType)
{
    CreatePluginListFrom(place);
    return LoadPluginByContentType(contentType);
}

PlugInInfo* PlugInManager::LoadFlashPlugin(const QV::GP::FileName& place, bool disableLocalSecurity)
{
    CreatePluginListFrom(place);
    PlugInInfo* info = FindPluginByContentType(c_flashType);
    if (info)
        LoadPlugin(*info, disableLocalSecurity);
    return info;
}

bool PlugInManager::LoadPlugin(PlugInInfo& info, bool disableLocalSecurity)
{
    // A running plug-in is not initialized again, so disableLocalSecurity has no effect here.
    if (info.m_library)
    {
        ++info.m_loadCount;
        return true;
    }
    void* library = QV::UIA::LoadDLL(info.m_executablePath.c_str());
    if (!library)
        return false;
    InitPluginCallbacks();
    if (disableLocalSecurity)
    {
        // Called before NP_Initialize; a library without this export is loaded all the same.
        if (auto disable = lookUp<Flash_DisableLocalSecurityFunc>(library, "Flash_DisableLocalSecurity"))
            disable();
    }
    // The Unix entry: one call hands over the browser's table and takes the plug-in's.
    auto initialize = lookUp<NP_InitializeFunc>(library, "NP_Initialize");
    if (!initialize)
    {
        Log::warnf("Plug-in %s: no NP_Initialize", info.m_executablePath.c_str());
        QV::UIA::UnloadDLL(library);
        return false;
    }
    info.m_pluginFuncs = NPPluginFuncs{};
    info.m_pluginFuncs.size = sizeof(NPPluginFuncs);
    const NPError result = initialize(&s_NPNFuncs, &info.m_pluginFuncs);
    if (result != NPERR_NO_ERROR)
    {
        // A plug-in that failed to start is not running: it is neither counted nor shut down.
        Log::warnf("Plug-in %s: NP_Initialize reported error %d", info.m_executablePath.c_str(), result);
        info.m_pluginFuncs = NPPluginFuncs{};
        QV::UIA::UnloadDLL(library);
        return false;
    }
    // Set only after a successful start, so a failed load leaves the record unloaded and a later
    // call can try again.
    info.m_library = library;
    info.m_loadCount = 1;
    return true;
}

void PlugInManager::UnloadPlugin(PlugInInfo* info)
{
    if (!info || info->m_loadCount <= 0)
        return;
    // After two loads the first unload leaves 1 and returns; the second reaches 0 and goes on to
    // shut down.
    if (--info->m_loadCount != 0)
        return;
    // Must run before the library closes, since the function's code lives in it.
    if (auto shutdown = lookUp<NP_ShutdownFunc>(info->m_library, "NP_Shutdown"))
        shutdown();
    QV::UIA::UnloadDLL(info->m_library);
    info->m_library = nullptr;
    // The table's pointers lead into the closed library, so they are cleared with the handle.
    info->m_pluginFuncs = NPPluginFuncs{};
}

} // namespace QV::UIA::NPH
