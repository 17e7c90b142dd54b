#pragma once

// A test with the file types known and a temporary folder, whose files it names by colon path.
// Header only: the test program links gp, testsupport does not.
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::FileTypeManager::init(); }
    void TearDown() override { QV::GP::FileTypeManager::deInit(); }

    QV::GP::FileName name(const std::string& file) const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":" + file);
    }

    testsupport::TempDir m_dir;
};
