// Loading module bundles: a folder with its manifest, a library the build made and a version
// resource, loaded through the program module's list with its use count, its functions and its
// version; and the folders that are refused.
#include "gp/src/FileName.h"
#include "uia/src/AppModule.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Supplies the required overrides with no work of its own, so that creating and destroying it
// exercises the base class alone.
struct BundleHostModule : QV::UIA::AppModule
{
    bool init() override { return true; }
    void deInit(bool) override {}
};

class ModuleListTest : public ::testing::Test
{
protected:
    // A bundle folder: the manifest, the test library under its own name, and a version resource
    // of those bytes (none when empty).
    std::filesystem::path makeBundle(const std::string& name, const std::string& manifest,
                                     const std::vector<unsigned char>& version = {})
    {
        const std::filesystem::path folder = m_dir / name;
        std::filesystem::create_directories(folder);
        testsupport::writeFile(folder / "Manifest", manifest);
        // Each bundle gets its own copy of the library. The loader therefore treats them as
        // separate libraries, and one bundle's open state says nothing about another's.
        std::filesystem::copy_file(DISQORA_TEST_MODULE, folder / "libeffect.so",
                                   std::filesystem::copy_options::overwrite_existing);
        if (!version.empty())
        {
            std::filesystem::create_directories(folder / "resources" / "vers");
            testsupport::writeFile(folder / "resources" / "vers" / "1", std::string(version.begin(), version.end()));
        }
        return folder;
    }
    static QV::GP::FileName nameOf(const std::filesystem::path& folder)
    {
        QV::GP::FileName name;
        name.setFullFromSystemPath(folder.string(), false);
        return name;
    }
    // Whether the dynamic loader still has the bundle's library open.
    static bool libraryOpen(const std::filesystem::path& folder)
    {
        // RTLD_NOLOAD returns a handle only if the library is already loaded, but that handle adds
        // a reference. Without the dlclose the check itself would keep the library open.
        void* handle = dlopen((folder / "libeffect.so").c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    }
    std::vector<QV::UIA::OSModule*> list() const
    {
        std::vector<QV::UIA::OSModule*> modules;
        for (QV::UIA::OSModule* module = m_module.getFirstModule(); module; module = module->getNextModule())
            modules.push_back(module);
        return modules;
    }

    // Declared before the module, so it is destroyed after it and the bundle folders still exist
    // while the module goes away.
    testsupport::TempDir m_dir;
    BundleHostModule m_module;
};

TEST_F(ModuleListTest, ABundleIsLoadedOnceAndGoesWithItsLastUnload)
{
    const auto folder = makeBundle("Effect.bundle", "package=BNDL\nexecutable=libeffect.so\n", {0x03, 0x12, 0x80, 0x00});
    ASSERT_TRUE(m_module.create());
    EXPECT_EQ(list(), std::vector<QV::UIA::OSModule*>{&m_module}) << "the program module comes first";

    QV::UIA::OSModule* loaded = m_module.loadModule(nameOf(folder));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getUseCount(), 1);
    // The same folder a second time gives the same object with a higher use count, and the list
    // does not grow.
    EXPECT_EQ(m_module.loadModule(nameOf(folder)), loaded);
    EXPECT_EQ(loaded->getUseCount(), 2);
    EXPECT_EQ(list(), (std::vector<QV::UIA::OSModule*>{&m_module, loaded}));

    auto* answer = reinterpret_cast<int (*)()>(loaded->getEntryPoint("disqoraTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(loaded->getEntryPoint("noSuchFunction"), nullptr);
    // An unknown name and a null name both give a null pointer.
    EXPECT_EQ(loaded->getEntryPoint(nullptr), nullptr);
    // The first byte goes to bits 16 and up and the second to the lowest byte: 0x03 and 0x12 give
    // 0x030012. The two bytes after them play no part.
    EXPECT_EQ(loaded->getVersion(), 0x030012);

    // The return value is the use count that remains. The library stays open at 1 and is closed at
    // 0, after which the pointer must not be used.
    EXPECT_EQ(m_module.unloadModule(loaded), 1);
    EXPECT_TRUE(libraryOpen(folder));
    EXPECT_EQ(m_module.unloadModule(loaded), 0);
    EXPECT_FALSE(libraryOpen(folder));
    EXPECT_EQ(list(), std::vector<QV::UIA::OSModule*>{&m_module});

    // Loaded again after its last unload: a new module over a freshly loaded library.
    loaded = m_module.loadModule(nameOf(folder));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getUseCount(), 1);
    // Destroying the program module does not unload the others: the bundle stays listed with its
    // use count and still needs its own unload.
    m_module.destroy();
    EXPECT_EQ(list(), std::vector<QV::UIA::OSModule*>{loaded}) << "the program module leaves its list";
    EXPECT_EQ(m_module.unloadModule(loaded), 0);
    EXPECT_TRUE(list().empty());
}

TEST_F(ModuleListTest, OnlyBundlesOfTypeBNDLWithALoadableLibraryAreLoaded)
{
    struct Case
    {
        const char* name;
        const char* manifest; // null: no manifest
    };
    // Each row breaks one condition: a package type other than BNDL, no type, no executable, a
    // file that does not exist, a path leading out of the folder, a file that is not a library,
    // and no manifest.
    const Case cases[] = {
        {"Plugin.bundle", "package=NSPL\nexecutable=libeffect.so\n"},
        {"NoType.bundle", "executable=libeffect.so\n"},
        {"NoExecutable.bundle", "package=BNDL\n"},
        {"Missing.bundle", "package=BNDL\nexecutable=libmissing.so\n"},
        {"Outside.bundle", "package=BNDL\nexecutable=../libeffect.so\n"},
        {"Text.bundle", "package=BNDL\nexecutable=Manifest\n"},
        {"Bare.bundle", nullptr},
    };
    for (const Case& c : cases)
    {
        std::filesystem::path folder = makeBundle(c.name, c.manifest ? c.manifest : "");
        // makeBundle writes a manifest in any case, so it is removed afterwards to tell a missing
        // one from an empty one.
        if (c.manifest == nullptr)
            std::filesystem::remove(folder / "Manifest");
        EXPECT_EQ(m_module.loadModule(nameOf(folder)), nullptr) << c.name;
    }
    EXPECT_EQ(m_module.loadModule(nameOf(m_dir / "absent.bundle")), nullptr);
    EXPECT_EQ(m_module.loadModule(QV::GP::FileName()), nullptr);
    // The program module was never created in this test, so it is not listed either, and refused
    // folders leave no entry behind.
    EXPECT_TRUE(list().empty());
    int outside = 0;
    // The address is that of an int, so the list has to be searched by pointer before anything is
    // read through it. Not found gives 0.
    EXPECT_EQ(m_module.unloadModule(reinterpret_cast<QV::UIA::OSModule*>(&outside)), 0) << "not in the list";
}

TEST_F(ModuleListTest, TheVersionNumberTakesTheResourcesFirstTwoBytes)
{
    // Two bytes are enough, and the second one may be zero. A single byte gives 0, as does an
    // empty list, for which makeBundle writes no resource at all.
    const std::pair<std::vector<unsigned char>, int> cases[] = {
        {{0x02, 0x04, 0x80, 0x00, 0x00, 0x00}, 0x020004},
        {{0x07, 0x00}, 0x070000},
        {{0x07}, 0},
        {{}, 0},
    };
    int index = 0;
    for (const auto& [bytes, expected] : cases)
    {
        // Each case gets its own folder, so no version resource is left over from the one before.
        // The index has already moved on when a failure prints it: the first case shows as 1.
        const auto folder = makeBundle("V" + std::to_string(index++) + ".bundle", "package=BNDL\nexecutable=libeffect.so\n", bytes);
        QV::UIA::OSModule* loaded = m_module.loadModule(nameOf(folder));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getVersion(), expected) << index;
        // The only use is given back, so no module stays loaded into the next case.
        m_module.unloadModule(loaded);
    }
}

} // namespace
