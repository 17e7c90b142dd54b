/*
 * Runs FileSearch over a small tree and compares what it finds, in order, with the expected names.
 * The fixture registers an MP3 type for use as a filter, and run() drains one search into
 * "name@depth" strings, where depth 0 is the start folder's own level. Links, empty or missing
 * start folders and very deep trees have tests of their own.
 */
#include "gp/src/FileSearch.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include "platform/files/Nodes.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QV::GP;
namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class FileSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        // Registration has to sit between beginRegister and endRegister, which takes back what the
        // first returned.
        auto reg = FileTypeManager::beginRegister();
        m_mp3 = FileTypeManager::registerType("MP3", "MP3s", "mp3", 0x4D503320);
        FileTypeManager::endRegister(reg);
        writeFile(m_dir / "a.mp3", "x");
        // Never appears in the expected lists, not even when the filter lets the other files
        // through.
        writeFile(m_dir / ".DS_Store", "x");
        fs::create_directories(m_dir / "Sets");
        writeFile(m_dir / "Sets" / "b.mp3", "x");
        writeFile(m_dir / "Sets" / "c.wav", "x");
        m_start = FileName(FileName::POSIX2HFSPath(m_dir.path().string()) + ":");
    }
    void TearDown() override { FileTypeManager::deInit(); }

    // Names relative to the start folder, with their depth.
    std::vector<std::string> run(FileTypeHandle filter, unsigned flags)
    {
        std::vector<std::string> found;
        FileSearch search(filter, m_start, flags);
        FileName item;
        int depth = -1;
        while (search.findNext(item, &depth))
            found.push_back(item.getFull().substr(m_start.getFull().size()) + "@" + std::to_string(depth));
        // Asking again after the end must give false once more, with item reset and not left at
        // the last find.
        EXPECT_FALSE(search.findNext(item, &depth));
        EXPECT_EQ(item.getMode(), FileName::eMODE_NONE);
        return found;
    }

    TempDir m_dir;
    FileName m_start;
    FileTypeHandle m_mp3 = nullptr;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(FileSearchTest, DepthFirstWithTypeFilters)
{
    FileTypeHandle any = FileTypeManager::getStdType(eFT_UNKNOWN);
    FileTypeHandle folder = FileTypeManager::getStdType(eFT_DIRECTORY);
    // A folder comes before its contents, and its contents come before the next item of the level
    // above.
    EXPECT_EQ(run(any, FileSearch::eRECURSIVE),
              (Names{"Sets:@0", "Sets:b.mp3@1", "Sets:c.wav@1", "a.mp3@0"}));
    EXPECT_EQ(run(any, 0), (Names{"Sets:@0", "a.mp3@0"}));
    EXPECT_EQ(run(folder, FileSearch::eRECURSIVE), (Names{"Sets:@0"}));
    // The filter decides what is reported, not where the search goes: "Sets:" is not listed, yet
    // b.mp3 inside it is found.
    EXPECT_EQ(run(m_mp3, FileSearch::eRECURSIVE), (Names{"Sets:b.mp3@1", "a.mp3@0"}));
    EXPECT_EQ(run(FileTypeManager::getStdType(eFT_WAV), FileSearch::eRECURSIVE), (Names{"Sets:c.wav@1"}));
}

TEST_F(FileSearchTest, LinksOnlyWhenResolved)
{
    ASSERT_TRUE(plat::createLink((m_dir / "Sets" / "b.mp3").string(), m_dir / "z.mp3"));
    EXPECT_EQ(run(m_mp3, 0), (Names{"a.mp3@0"}));
    // The link z.mp3 is reported under the name of its target but with its own depth, 0 and not 1.
    EXPECT_EQ(run(m_mp3, FileSearch::eRESOLVE_ALIASES), (Names{"a.mp3@0", "Sets:b.mp3@0"}));
}

TEST_F(FileSearchTest, EmptyOrMissingStartFolder)
{
    TempDir empty;
    FileSearch search(FileTypeManager::getStdType(eFT_UNKNOWN),
                      FileName(FileName::POSIX2HFSPath(empty.path().string()) + ":"), FileSearch::eRECURSIVE);
    FileName item;
    EXPECT_FALSE(search.findNext(item));
    EXPECT_FALSE(search.findNext(item));
    // A missing start folder simply ends the search, just as an empty one does.
    FileSearch missing(FileTypeManager::getStdType(eFT_UNKNOWN), FileName("Nowhere:at:all:"), 0);
    EXPECT_FALSE(missing.findNext(item));
}

TEST_F(FileSearchTest, DeepTreesStopAtTheLevelLimit)
{
    fs::path p = m_dir.path();
    // Builds five levels more than the search may enter, so the limit ends the descent and not the
    // tree.
    for (int i = 0; i < FileSearch::cMAX_LEVELS + 5; ++i)
        p /= "d";
    fs::create_directories(p);
    int deepest = 0;
    FileSearch search(FileTypeManager::getStdType(eFT_DIRECTORY), m_start, FileSearch::eRECURSIVE);
    FileName item;
    int depth = 0;
    while (search.findNext(item, &depth))
        deepest = std::max(deepest, depth);
    // Depth counts from 0, so the last of cMAX_LEVELS levels has the depth cMAX_LEVELS - 1.
    EXPECT_EQ(deepest, FileSearch::cMAX_LEVELS - 1);
}
