// Fixtures of the skin tests: the libraries the builder and the forms need, the container the
// build made (registered with a module of the test), and the skin's sources in the source tree.
#pragma once

#include "gp/src/Region.h"
#include "kgl/src/Lib_KGL.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XMLEnvironment.h"
#include "tools/FormSource.h"
#include "tools/SkinXML.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace skintest
{

inline const std::string c_strSourceFolder = std::string(DISQORA_SOURCE_DIR) + "/resources";

class SkinModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

// The forms of resources/forms and its audio-host folder, read from their sources, each with the
// resource type it is stored under.
inline std::vector<tools::FormSource> sourceForms()
{
    std::vector<tools::FormSource> forms;
    tools::Palette palette;
    std::string error;
    EXPECT_TRUE(palette.readSkin(c_strSourceFolder + "/skin.xml", error)) << error;
    for (const tools::FormFolder& set : tools::c_formFolders)
    {
        std::vector<std::filesystem::path> files;
        for (const auto& item : std::filesystem::directory_iterator(c_strSourceFolder + "/" + set.folder))
            if (item.path().extension() == ".xml")
                files.push_back(item.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            tools::FormSource form;
            EXPECT_TRUE(tools::readForm(file.string(), palette, form, error)) << error;
            form.type = set.type;
            forms.push_back(form);
        }
    }
    return forms;
}

class SkinTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        QV::GP::Region::init();
        QV::UIA::s_theResourceMap.clear();
        ASSERT_EQ(QV::UIA::AppModule::getCurrentModule(), &m_module);
    }
    void TearDown() override
    {
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::GP::Region::deInit();
        TempFolderTest::TearDown();
    }
    // The container the build wrote beside the program.
    void registerBuiltContainer()
    {
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        ASSERT_TRUE(m_module.registerResourceContainer("DisqoraStudio"))
            << DISQORA_RESOURCE_FOLDER << "/DisqoraStudio.vrc was not built";
    }

    SkinModule m_module;
};

} // namespace skintest
