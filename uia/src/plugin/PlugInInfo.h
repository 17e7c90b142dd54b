// One plug-in bundle the manager found. Main thread only.
#pragma once

#include "gp/src/FileName.h"
#include "uia/src/plugin/NPAPI.h"

#include <string>

namespace QV::UIA::NPH
{

// The content type of the plug-in that the host treats apart.
constexpr const char* c_flashType = "application/x-shockwave-flash";

struct PlugInInfo
{
    QV::GP::FileName m_fileName;  // the bundle as it was found
    std::string m_executablePath; // POSIX path of the bundle's executable
    std::string m_mimeTypes;      // the plug-in's MIME description, or each manifest type followed by "|"
    int m_loadCount = 0;          // loads not yet matched by an unload
    void* m_library = nullptr;    // null while not loaded
    NPPluginFuncs m_pluginFuncs{};
};

} // namespace QV::UIA::NPH
