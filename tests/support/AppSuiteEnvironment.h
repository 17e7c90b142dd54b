// What a running application needs of its process, made once per test suite: HOME, the XDG
// folders and the all-users preferences inside the suite's temporary folder, a JACK server name
// nobody serves (so audio falls back to the Null device), the registry, the log, the XML library
// and the file types. Suites that need more (string tables, a log verbosity) add it around these.
#pragma once

#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/Registry.h"
#include "qvxml/src/Init_XML.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport
{

// Before the log starts, so that a suite may set the registry's "Log.Verbosity" in between.
inline void openAppSuiteFolders(const std::filesystem::path& root)
{
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("DISQORA_PREFS_ALL_USERS_DIR", (root / "etc").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
    std::filesystem::create_directories(root / "home");
    QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
}

inline void openAppSuiteLibraries()
{
    Log::initSinkCS();
    QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    QV::GP::FileTypeManager::init();
    DisqoraFileTypes::staticInit();
}

inline void openAppSuite(const std::filesystem::path& root)
{
    openAppSuiteFolders(root);
    openAppSuiteLibraries();
}

inline void closeAppSuite()
{
    DisqoraFileTypes::staticDeinit();
    QV::GP::FileTypeManager::deInit();
    QV::XML::Lib::deInit();
    Log::deInitSinkCS();
    QV::GP::Registry::removeAll();
    QV::GP::Registry::deInit();
}

} // namespace testsupport
