// The collection jobs' tests on real audio files made by sox and flac: the application's file
// types and the tag handlers, so that tracks read and write their files' tags.
#pragma once

#include "audiofiles/TrackTagHandlers.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

class TagFilesApp : public browsertest::CollectionApp
{
public:
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
};

class TagFilesTest : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
    void SetUp() override
    {
        if (!testsupport::haveTool("sox") || !testsupport::haveTool("flac"))
            GTEST_SKIP() << "needs sox and flac";
        TrackTagHandlers::install();
    }
    void TearDown() override { TrackTagHandlers::deInstall(); }
};
