// Names taken without the file system (a collection's tracks) and copies of names: both give the
// parts the file system would, without asking it again.
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QV::GP;
namespace fs = std::filesystem;

namespace
{

class FileNameBulkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        fs::create_directories(m_dir / "Sets");
        testsupport::writeFile(m_dir / "Sets" / "a.b.mp3", "x");
        testsupport::writeFile(m_dir / "Sets" / "notes.qqq", "x");
        m_base = FileName::POSIX2HFSPath(m_dir.path().string()) + ":";
    }
    void TearDown() override { FileTypeManager::deInit(); }

    testsupport::TempDir m_dir;
    std::string m_base;
};

void expectSameParts(const FileName& a, const FileName& b, const std::string& what)
{
    EXPECT_EQ(a.getFull(), b.getFull()) << what;
    EXPECT_EQ(a.getVolume(), b.getVolume()) << what;
    EXPECT_EQ(a.getDir(), b.getDir()) << what;
    EXPECT_EQ(a.getNameBody(), b.getNameBody()) << what;
    EXPECT_EQ(a.getNameExt(), b.getNameExt()) << what;
    EXPECT_EQ(a.getMode(), b.getMode()) << what;
    EXPECT_EQ(a.getType(), b.getType()) << what;
}

} // namespace

TEST_F(FileNameBulkTest, AFileTakenWithoutTheFileSystemSplitsAsAnExistingPlainFile)
{
    // Files that exist, with a known and an unknown extension, and folders: the same as setFull.
    for (const std::string& relative : {"Sets:a.b.mp3", "Sets:notes.qqq", "Sets:"})
    {
        FileName checked;
        checked.setFull(m_base + relative);
        FileName bulk;
        EXPECT_TRUE(bulk.setFullAsFile(m_base + relative));
        expectSameParts(bulk, checked, relative);
    }

    // A missing file gets the parts setFull gives it and the type of its extension.
    FileName missing;
    EXPECT_TRUE(missing.setFullAsFile("Nowhere:Music:House:01 Intro.mp3"));
    EXPECT_EQ(missing.getMode(), FileName::eMODE_FILE);
    EXPECT_EQ(missing.getVolume(), "Nowhere");
    EXPECT_EQ(missing.getDir(), ":Music:House:");
    EXPECT_EQ(missing.getNameBody(), "01 Intro");
    EXPECT_EQ(missing.getNameExt(), ".mp3");
    FileName typed;
    typed.setFull(m_base + "Sets:a.b.mp3");
    EXPECT_EQ(missing.getType(), typed.getType());

    // A name without a volume is left to setFull.
    FileName relative;
    FileName checked;
    relative.setFullAsFile(":Music:a.mp3");
    checked.setFull(":Music:a.mp3");
    expectSameParts(relative, checked, "no volume");
}

TEST_F(FileNameBulkTest, ACopyIsTheSameNameWhateverTheFileSystemSaysSince)
{
    FileName original(m_base + "Later");
    ASSERT_EQ(original.getMode(), FileName::eMODE_FILE);
    fs::create_directories(m_dir / "Later");

    const FileName copy(original);
    expectSameParts(copy, original, "copy");
    FileName assigned(m_base + "Sets:a.b.mp3");
    assigned = original;
    expectSameParts(assigned, original, "assignment");
    // A name made anew from the text still asks the file system.
    EXPECT_EQ(FileName(original.getFull()).getMode(), FileName::eMODE_DIR);
}
