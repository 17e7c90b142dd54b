// Tests on real files: the file types known and the settings' defaults registered once per suite,
// and an application with its own settings that hands out the real file types.
#pragma once

#include "TestApp.h"

#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"

#include <gtest/gtest.h>

class FileTypesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        Settings::initSettings();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
};

class SettingsApp : public TestApp
{
public:
    Settings* getSettings() override { return &m_settings; }
    DisqoraFileTypes* getFileTypes() override
    {
        return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
    }
    Settings m_settings;
};
