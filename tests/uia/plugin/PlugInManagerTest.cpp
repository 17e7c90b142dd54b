// The plug-in manager against real bundles: folders holding a manifest and the test plug-in's
// shared library (or something that only looks like one), examined, looked up, loaded and
// unloaded for real.
#include "uia/src/plugin/PlugInManager.h"

#include "tests/support/TempFolderTest.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

using QV::UIA::NPH::PlugInInfo;
using QV::UIA::NPH::PlugInManager;
namespace fs = std::filesystem;

const char* const c_pimFlashType = "application/x-shockwave-flash";

// Each test builds its bundles with bundle(), points a manager at plugInFolder() and checks two
// sides of the result: the manager's PlugInInfo entries, and the calls the library itself
// recorded, read through m_full or m_plain.
class PlugInManagerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        fs::create_directories(m_dir.path() / "Plug-Ins");
        // The test's own handle keeps each library resident, so its record of calls outlives the
        // manager's unloads.
        m_full = dlopen(DISQORA_TEST_PLUGIN_FULL, RTLD_NOW | RTLD_LOCAL);
        // RTLD_LOCAL keeps the exports of the two libraries, which share their names, out of the
        // global symbol scope, so each is reached by dlsym on its own handle.
        m_plain = dlopen(DISQORA_TEST_PLUGIN_PLAIN, RTLD_NOW | RTLD_LOCAL);
        // Fatal, because resetCalls below calls straight into the libraries and needs both
        // handles.
        ASSERT_TRUE(m_full && m_plain) << dlerror();
        // The record and the behaviour switches are globals of the library; without a reset, a
        // library that stayed mapped would carry them from one test into the next.
        resetCalls(m_full);
        resetCalls(m_plain);
    }
    void TearDown() override
    {
        // The variable belongs to the whole process. Removing it here also covers a test that
        // stopped at a failed ASSERT before its own unsetenv, so later tests can still start the
        // plug-in.
        unsetenv("DISQORA_TEST_PLUGIN_INIT_ERROR");
        dlclose(m_full);
        dlclose(m_plain);
        TempFolderTest::TearDown();
    }

    static void resetCalls(void* library)
    {
        reinterpret_cast<void (*)()>(dlsym(library, "TestPlugin_Reset"))();
    }
    // Returns a copy, since the library hands out a pointer into its growing record, which the
    // next recorded call may invalidate.
    static std::string calls(void* library)
    {
        return reinterpret_cast<const char* (*)()>(dlsym(library, "TestPlugin_Calls"))();
    }

    // A bundle folder in "Plug-Ins" with the given manifest and, when given, a link to the library
    // (the loader sees the test's own instance of it through the link).
    fs::path bundle(const std::string& name, const std::string& manifest, const char* library = nullptr,
                    const std::string& executable = "plugin.so")
    {
        const fs::path dir = m_dir.path() / "Plug-Ins" / name;
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the manifest is complete on
        // disk before a manager reads it.
        std::ofstream(dir / "Manifest") << manifest;
        // Without a library the executable is left out and the test may write its own.
        // create_symlink throws if the name exists, so a test uses each bundle name once.
        if (library)
            fs::create_symlink(library, dir / executable);
        return dir;
    }

    QV::GP::FileName plugInFolder()
    {
        QV::GP::FileName folder;
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
        // returning void.
        EXPECT_TRUE(folder.setFullFromSystemPath((m_dir.path() / "Plug-Ins").string(), true));
        return folder;
    }

    void* m_full = nullptr;
    void* m_plain = nullptr;
};

TEST_F(PlugInManagerTest, AFolderListsOnlyItsPlugInBundles)
{
    bundle("Player.plugin", "package=NSPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_FULL);
    std::ofstream(m_dir.path() / "Plug-Ins" / "readme.txt") << "not a plug-in";
    fs::create_directories(m_dir.path() / "Plug-Ins" / "Ordinary folder");
    // Not plug-ins: an application package, an executable that is no 64-bit ELF object, and a
    // manifest naming a library outside its bundle.
    bundle("App.plugin", "package=APPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_FULL);
    // No library is passed, so plugin.so does not exist yet and the next line creates a plain
    // file. Through a link the text would be written into the real test library.
    const fs::path script = bundle("Script.plugin", "package=NSPL\nexecutable=plugin.so\n");
    std::ofstream(script / "plugin.so") << "#!/bin/sh\n";
    // The path leads to Player's working library, so only the rule against leaving the bundle can
    // keep this one out.
    bundle("Escape.plugin", "package=NSPL\nexecutable=../Player.plugin/plugin.so\n");

    PlugInManager manager;
    manager.CreatePluginListFrom(plugInFolder());
    ASSERT_EQ(manager.getPlugins().size(), 1u);
    const PlugInInfo& info = *manager.getPlugins()[0];
    EXPECT_NE(info.m_fileName.getFull().find("Player.plugin"), std::string::npos);
    // The path is the one inside the bundle, not the target of the link.
    EXPECT_EQ(info.m_executablePath, (m_dir.path() / "Plug-Ins" / "Player.plugin" / "plugin.so").string());
    // rfind with position 0 can match only at the start, so this asks whether the list begins with
    // the type.
    EXPECT_EQ(info.m_mimeTypes.rfind(c_pimFlashType, 0), 0u);
    // The library had to be opened to read its types, yet listing leaves the entry unloaded, with
    // no load counted.
    EXPECT_EQ(info.m_loadCount, 0);
    EXPECT_EQ(info.m_library, nullptr);
}

TEST_F(PlugInManagerTest, LookupMatchesTheDescriptionsFirstEntryAndEveryManifestType)
{
    bundle("Described.plugin", "package=NSPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_FULL);
    bundle("Listed.plugin",
           "package=BRPL\nexecutable=plugin.so\nmime=application/x-disqora-one one\n"
           "mime=application/x-disqora-two two\n",
           DISQORA_TEST_PLUGIN_PLAIN);
    bundle("Untyped.plugin", "package=IEPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_PLAIN);

    PlugInManager manager;
    manager.CreatePluginListFrom(plugInFolder());
    ASSERT_EQ(manager.getPlugins().size(), 2u); // the plug-in with no types is skipped
    // The indexes rely on the manager listing Described before Listed.
    const PlugInInfo* described = manager.getPlugins()[0].get();
    const PlugInInfo* listed = manager.getPlugins()[1].get();
    // Each manifest type is kept up to its blank and closed with a bar: "application/x-disqora-one
    // one" becomes "application/x-disqora-one|".
    EXPECT_EQ(listed->m_mimeTypes, "application/x-disqora-one|application/x-disqora-two|");

    const std::pair<const char*, const PlugInInfo*> cases[] = {
        {c_pimFlashType, described},
        {"application/x-disqora-second", nullptr}, // a description's later entries are not matched
        {"application/x-disqora-one", listed},
        {"application/x-disqora-two", listed},
        {"application/x-disqora-three", nullptr},
    };
    // Compares pointers: a lookup must return the manager's own entry, not an equal one.
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(manager.FindPluginByContentType(type), expected) << type;
    EXPECT_EQ(calls(m_full), "NP_GetMIMEDescription\n"); // examined, not started
}

TEST_F(PlugInManagerTest, LoadsCountAndTheLastUnloadShutsDownOnce)
{
    bundle("Player.plugin", "package=NSPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_FULL);
    PlugInManager manager;
    // No list was made beforehand: LoadFlashPlugin examines the folder itself, then loads the
    // match.
    PlugInInfo* info = manager.LoadFlashPlugin(plugInFolder(), true);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->m_library, nullptr);
    EXPECT_EQ(info->m_loadCount, 1);
    // The second load only raises the count from 1 to 2; the record below still holds a single
    // NP_Initialize.
    EXPECT_TRUE(PlugInManager::LoadPlugin(*info, false));
    EXPECT_EQ(info->m_loadCount, 2);

    // The line the plug-in writes on NP_Initialize, which shows that the browser table arrived
    // with its full size, its version and a memory allocator.
    const std::string table = "NP_Initialize size=" + std::to_string(sizeof(NPNetscapeFuncs)) +
                              " version=" + std::to_string(c_NPVersMinor) + " memalloc=set\n";
    EXPECT_EQ(calls(m_full), "NP_GetMIMEDescription\nFlash_DisableLocalSecurity\n" + table);

    // The count goes from 2 to 1 and the library stays; the next unload takes it to 0, calls
    // NP_Shutdown and clears the handle.
    PlugInManager::UnloadPlugin(info);
    EXPECT_EQ(info->m_loadCount, 1);
    EXPECT_NE(info->m_library, nullptr);
    PlugInManager::UnloadPlugin(info);
    PlugInManager::UnloadPlugin(info); // one unload too many changes nothing
    PlugInManager::UnloadPlugin(nullptr);
    EXPECT_EQ(info->m_loadCount, 0);
    EXPECT_EQ(info->m_library, nullptr);
    // Comparing the whole record, not searching it, proves that the surplus unloads caused no
    // second NP_Shutdown.
    EXPECT_EQ(calls(m_full), "NP_GetMIMEDescription\nFlash_DisableLocalSecurity\n" + table + "NP_Shutdown\n");
}

TEST_F(PlugInManagerTest, APlugInThatFailsToStartIsNotLoaded)
{
    bundle("Player.plugin", "package=NSPL\nexecutable=plugin.so\n", DISQORA_TEST_PLUGIN_FULL);
    // NP_Initialize still records its call, then returns 1 as its error before it fills in the
    // function table.
    setenv("DISQORA_TEST_PLUGIN_INIT_ERROR", "1", 1);
    PlugInManager manager;
    // A failed start still returns the entry that matched, so success shows in m_library and not
    // in the pointer.
    PlugInInfo* info = manager.LoadPlugin(plugInFolder(), c_pimFlashType);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_library, nullptr);
    EXPECT_EQ(info->m_loadCount, 0);
    // A failed start must leave the function table cleared, so that a later attempt begins with a
    // fresh one.
    EXPECT_EQ(info->m_pluginFuncs.size, 0u);
    // NP_Shutdown pairs with a successful NP_Initialize only.
    EXPECT_EQ(calls(m_full).find("NP_Shutdown"), std::string::npos);

    // Once it starts, it loads from scratch.
    unsetenv("DISQORA_TEST_PLUGIN_INIT_ERROR");
    EXPECT_TRUE(PlugInManager::LoadPlugin(*info, false));
    EXPECT_EQ(info->m_loadCount, 1);
    PlugInManager::UnloadPlugin(info);
}

TEST_F(PlugInManagerTest, NoFlashPlugInLoadsNothing)
{
    // The manifest gives this plug-in one type, which is not the Flash type, so it is listed but
    // cannot match.
    bundle("Listed.plugin", "package=NSPL\nexecutable=plugin.so\nmime=application/x-disqora-one one\n",
           DISQORA_TEST_PLUGIN_PLAIN);
    PlugInManager manager;
    EXPECT_EQ(manager.LoadFlashPlugin(plugInFolder(), true), nullptr);
    EXPECT_EQ(calls(m_plain).find("NP_Initialize"), std::string::npos);
    // The search still filled the list; the entry that did not match stays in it, unloaded.
    ASSERT_EQ(manager.getPlugins().size(), 1u);
    EXPECT_EQ(manager.getPlugins()[0]->m_library, nullptr);
}

} // namespace
