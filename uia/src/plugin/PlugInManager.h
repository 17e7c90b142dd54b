// Finds browser plug-in bundles in a folder, records the MIME types each one handles, and loads
// and unloads a plug-in's library. Knows nothing of instances, windows or streams. Main thread
// only; records stay valid while the manager lives.
#pragma once

#include "gp/src/FileName.h"
#include "uia/src/plugin/NPAPI.h"
#include "uia/src/plugin/PlugInInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace QV::UIA::NPH
{

// The one browser function table every loaded plug-in receives; filled once.
extern NPNetscapeFuncs s_NPNFuncs;

class PlugInManager
{
public:
    PlugInManager() = default;
    // Deletes the records but unloads nothing: a client unloads what it loaded first.
    ~PlugInManager() = default;
    PlugInManager(const PlugInManager&) = delete;
    PlugInManager& operator=(const PlugInManager&) = delete;

    // The application's plug-in folder: $XDG_DATA_HOME/disqora/browser-plugins
    // (~/.local/share/... without it); empty without either.
    static std::string defaultPlugInFolder();

    // Examines the items of a folder (not recursively), or the one item a file-kind name names,
    // and appends a record for each plug-in bundle.
    void CreatePluginListFrom(const QV::GP::FileName& place);
    PlugInInfo* FindPluginByContentType(const std::string& contentType) const;
    // Finds, then loads with local security left on; the record found whatever the load gave.
    PlugInInfo* LoadPluginByContentType(const std::string& contentType);
    PlugInInfo* LoadPlugin(const QV::GP::FileName& place, const std::string& contentType);
    // Lists the place and loads its "application/x-shockwave-flash" plug-in; a record whose load
    // failed has a null m_library.
    PlugInInfo* LoadFlashPlugin(const QV::GP::FileName& place, bool disableLocalSecurity);

    // Loads the plug-in, or counts one more load of a loaded one. False (logged) when the library
    // does not load, lacks its entry points or reports an error from NP_Initialize.
    static bool LoadPlugin(PlugInInfo& info, bool disableLocalSecurity);
    // Counts one unload; the last shuts the plug-in down. Null does nothing.
    static void UnloadPlugin(PlugInInfo* info);
    // Examines the record's bundle: sets m_executablePath and m_mimeTypes; true for a plug-in
    // whose types could be asked.
    static bool GetMimeType(PlugInInfo& info);
    static void InitPluginCallbacks();

    const std::vector<std::unique_ptr<PlugInInfo>>& getPlugins() const { return m_plugins; }

private:
    std::vector<std::unique_ptr<PlugInInfo>> m_plugins;
};

} // namespace QV::UIA::NPH
