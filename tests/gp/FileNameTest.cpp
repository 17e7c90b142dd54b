/*
 * Checks how FileName splits a colon path into volume, folder, name body and extension, and how
 * the setters put these parts together again. The split asks the file system, so the fixture
 * creates its files and folders before a name is built: the same kind of text becomes a folder or
 * a file depending on what exists. Further tests climb to parent folders, walk the folder parts by
 * position, and follow links to their targets.
 */
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include "platform/files/MountTable.h"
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

class FileNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        fs::create_directories(m_dir / "Sets");
        writeFile(m_dir / "Sets" / "a.b.mp3", "x");
        writeFile(m_dir / "Sets" / ".hidden", "x");
        writeFile(m_dir / "Sets" / "name.", "x");
        // A ':' is legal in a POSIX file name but separates folders in a colon path, so this file
        // appears there as "with/colon.wav".
        writeFile(m_dir / "with:colon.wav", "x");
        fs::create_directories(m_dir / "Caf\xc3\xa9");
        // The literals are split because a hex escape takes in as many hex digits as follow:
        // joined, "\x9c" would swallow the "be" of "ber".
        writeFile(m_dir / "Caf\xc3\xa9" /
                      "\xc3\x9c"
                      "ber.aiff",
                  "x");
        m_base = FileName::POSIX2HFSPath(m_dir.path().string()) + ":";
        // The prefix must hold more than the ':' added above; otherwise the names in the tests
        // would not point into the temporary folder.
        ASSERT_GT(m_base.size(), 1u);
    }

    TempDir m_dir;
    std::string m_base; // colon path of the temporary folder, with its trailing ':'
};

} // namespace

TEST_F(FileNameTest, SplitsAgainstTheFileSystem)
{
    // Drops the volume and keeps the first ':', so "Root:tmp:x:" would give ":tmp:x:", the form
    // that getDir returns.
    const std::string dirOfBase = m_base.substr(m_base.find(':'));
    FileTypeHandle folder = FileTypeManager::getStdType(eFT_DIRECTORY);
    // "Sets" exists as a folder and gains a trailing ':', while the missing "New" stays a file
    // unless its ':' is given. The extension starts at the last dot and includes it: "a.b.mp3"
    // gives "a.b" and ".mp3", ".hidden" has an empty body, and "name." has the extension ".".
    struct Case
    {
        std::string given, full;
        FileName::eMode mode;
        std::string dir, body, ext;
    } cases[] = {
        {m_base + "Sets", m_base + "Sets:", FileName::eMODE_DIR, dirOfBase + "Sets:", "", ""},
        {m_base + "Sets:a.b.mp3", m_base + "Sets:a.b.mp3", FileName::eMODE_FILE, dirOfBase + "Sets:", "a.b",
         ".mp3"},
        {m_base + "Sets:.hidden", m_base + "Sets:.hidden", FileName::eMODE_FILE, dirOfBase + "Sets:", "",
         ".hidden"},
        {m_base + "Sets:name.", m_base + "Sets:name.", FileName::eMODE_FILE, dirOfBase + "Sets:", "name",
         "."},
        {m_base + "New:", m_base + "New:", FileName::eMODE_DIR, dirOfBase + "New:", "", ""},
        {m_base + "New", m_base + "New", FileName::eMODE_FILE, dirOfBase, "New", ""},
        {m_base + "with/colon.wav", m_base + "with/colon.wav", FileName::eMODE_FILE, dirOfBase, "with/colon",
         ".wav"},
        {m_base + "Caf\xc3\xa9:\xc3\x9c"
                  "ber.aiff",
         m_base + "Caf\xc3\xa9:\xc3\x9c"
                  "ber.aiff",
         FileName::eMODE_FILE, dirOfBase + "Caf\xc3\xa9:",
         "\xc3\x9c"
         "ber",
         ".aiff"},
        {"Notes", "Notes", FileName::eMODE_FILE, ":", "Notes", ""},
        {"Root", "Root", FileName::eMODE_VOLUME, ":", "", ""},
        {"Root:", "Root:", FileName::eMODE_DIR, ":", "", ""},
    };
    for (const Case& c : cases)
    {
        FileName n(c.given);
        EXPECT_EQ(n.getFull(), c.full) << c.given;
        EXPECT_EQ(n.getMode(), c.mode) << c.given;
        EXPECT_EQ(n.getDir(), c.dir) << c.given;
        EXPECT_EQ(n.getNameBody(), c.body) << c.given;
        EXPECT_EQ(n.getNameExt(), c.ext) << c.given;
        if (c.mode == FileName::eMODE_DIR)
        {
            EXPECT_EQ(n.getType(), folder) << c.given;
        }
    }
    // Text without a ':' fills the volume part too, even though "Notes" is no known volume and its
    // mode is that of a file.
    EXPECT_EQ(FileName("Notes").getVolume(), "Notes");
    EXPECT_EQ(FileName(m_base + "Sets").getVolume(), "Root");

    // Existing files are typed from their extension; names of files to come stay untyped.
    EXPECT_EQ(FileName(m_base + "with/colon.wav").getType(), FileTypeManager::getStdType(eFT_WAV));
    EXPECT_EQ(FileName(m_base + "Caf\xc3\xa9:\xc3\x9c"
                                "ber.aiff")
                  .getType(),
              FileTypeManager::getStdType(eFT_AIFF));
    // The extension is a known one, but without a file on the disk the type stays null.
    EXPECT_EQ(FileName(m_base + "New.wav").getType(), nullptr);

    FileName empty("");
    EXPECT_EQ(empty.getMode(), FileName::eMODE_NONE);
    EXPECT_TRUE(empty.getVolume().empty() && empty.getDir().empty());
}

TEST_F(FileNameTest, ColonInAPosixNameRoundTrips)
{
    FileName n(m_base + "with/colon.wav");
    // The way back to a system path turns '/' into ':' again, so the name reaches the real file.
    EXPECT_EQ(n.getSystemPath(false), (m_dir / "with:colon.wav").string());
    EXPECT_EQ(FileName::POSIX2HFSPath((m_dir / "with:colon.wav").string()), m_base + "with/colon.wav");
    // A name cannot climb out of its volume.
    EXPECT_EQ(FileName(m_base + "..:..:etc:passwd").getSystemPath(false), "");
}

TEST_F(FileNameTest, CompletenessCheck)
{
    FileName n;
    EXPECT_TRUE(n.trySetFull(m_base + "Sets:a.b.mp3"));
    // ".hidden" has an extension but no name body, which makes the name incomplete. A folder or a
    // bare volume counts as complete without one.
    EXPECT_FALSE(n.trySetFull(m_base + "Sets:.hidden"));
    EXPECT_TRUE(n.trySetFull(m_base + "Sets:"));
    EXPECT_TRUE(n.trySetFull("Root"));
}

TEST_F(FileNameTest, SettersRebuildAndResplit)
{
    FileName n(m_base + "Sets:");
    ASSERT_EQ(n.getMode(), FileName::eMODE_DIR);
    // On a folder name, setName adds a file to the folder instead of replacing the last folder.
    n.setName("intro.mp3"); // a file inside the folder
    EXPECT_EQ(n.getFull(), m_base + "Sets:intro.mp3");
    EXPECT_EQ(n.getMode(), FileName::eMODE_FILE);
    // intro.mp3 was never written to the disk, so the name has no type.
    EXPECT_EQ(n.getType(), nullptr);

    n.setNameBody("outro");
    EXPECT_EQ(n.getName(), "outro.mp3");
    // The extension may come without its dot, and it replaces the old one.
    n.setNameExt("wav", false);
    EXPECT_EQ(n.getName(), "outro.wav");
    // Appending keeps the old extension, which becomes part of the body: "outro" and ".wav" turn
    // into "outro.wav" and ".bak".
    n.appendNameExt(".bak", true);
    EXPECT_EQ(n.getNameBody(), "outro.wav");
    EXPECT_EQ(n.getNameExt(), ".bak");

    FileName dotted(m_base + "Sets:name.");
    dotted.setType(FileTypeManager::getStdType(eFT_AIFF));
    // The lone "." counts as the extension and is replaced, giving "name.aif" and not "name..aif".
    // The second call finds nothing to change and returns false.
    EXPECT_TRUE(dotted.setExtFromType(false));
    EXPECT_EQ(dotted.getName(), "name.aif");
    EXPECT_FALSE(dotted.setExtFromType(false));
    EXPECT_EQ(dotted.getName(), "name.aif");

    FileName file(m_base + "Sets:a.b.mp3");
    // Building from another name with a mode cuts it down to that level: the folder of the file
    // here, its volume below.
    FileName folder(file, FileName::eMODE_DIR);
    EXPECT_EQ(folder.getFull(), m_base + "Sets:");
    FileName volume(file, FileName::eMODE_VOLUME);
    EXPECT_EQ(volume.getFull(), "Root");
    // Empty here, whereas the name "Root" parsed from text has ":" as its folder part.
    EXPECT_EQ(volume.getDir(), "");
    EXPECT_EQ(volume.getType(), FileTypeManager::getStdType(eFT_VOLUME));

    // The result tells whether the type changed, so setting the same type again gives false.
    EXPECT_TRUE(n.setType(FileTypeManager::getStdType(eFT_WAV)));
    EXPECT_FALSE(n.setType(FileTypeManager::getStdType(eFT_WAV)));
    n.reset();
    EXPECT_EQ(n.getMode(), FileName::eMODE_NONE);
    EXPECT_EQ(n.getType(), nullptr);
}

TEST_F(FileNameTest, ParentsClimbToTheVolume)
{
    // Adds a volume "Music" next to the root, so that the climb has a known volume to end at.
    plat::MountTable::setSourceText("1 0 0:1 / / rw - ext4 /dev/vda rw\n"
                                    "2 1 0:2 / /srv/Music rw - ext4 /dev/vdb rw\n");
    FileName n("Music:Sets:Old:intro.mp3");
    std::vector<std::string> chain;
    FileName parent;
    // Each round goes up one level, from the file through its folders to "Music:" and then to the
    // bare volume "Music". That has no parent, so the call returns false and leaves parent at its
    // last value.
    while (n.getParent(parent))
    {
        chain.push_back(parent.getFull());
        n = parent;
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"Music:Sets:Old:", "Music:Sets:", "Music:", "Music"}));
    EXPECT_EQ(parent.getFull(), "Music");
    EXPECT_FALSE(FileName().getParent(parent));
    // This fixture has no TearDown, so the test itself has to put the mount table back.
    plat::MountTable::setSourcePath("");
}

TEST_F(FileNameTest, DirectoryPartsBothWays)
{
    FileName n("Music:Sets:Old:");
    ASSERT_EQ(n.getDir(), ":Sets:Old:");
    std::string part;
    // The position is the index of a ':' in ":Sets:Old:", where they stand at 0, 5 and 9. Going
    // forward, the call returns the ':' after the part, which is passed in again for the next one;
    // from the last ':' it returns -1.
    EXPECT_EQ(n.getDirPart(0, part, false), 5);
    EXPECT_EQ(part, "Sets");
    EXPECT_EQ(n.getDirPart(5, part, false), 9);
    EXPECT_EQ(part, "Old");
    EXPECT_EQ(n.getDirPart(9, part, false), -1);

    // Going backward, -1 means starting from the end, and the result is the ':' before the part: 5
    // for "Old", 0 for "Sets", then -1.
    EXPECT_EQ(n.getDirPart(-1, part, true), 5);
    EXPECT_EQ(part, "Old");
    EXPECT_EQ(n.getDirPart(5, part, true), 0);
    EXPECT_EQ(part, "Sets");
    EXPECT_EQ(n.getDirPart(0, part, true), -1);
}

TEST_F(FileNameTest, LinksResolveToTheirTargetAndCompareEqual)
{
    ASSERT_TRUE(plat::createLink((m_dir / "Sets" / "a.b.mp3").string(), m_dir / "link.mp3"));
    FileName viaLink(m_base + "link.mp3");
    FileName real(m_base + "Sets:a.b.mp3");
    // The two texts differ, so equality has to look at the file that a name leads to.
    EXPECT_TRUE(viaLink == real);
    EXPECT_FALSE(FileName(m_base + "Sets:name.") == real);

    FileName resolved;
    ASSERT_TRUE(resolved.setFullFromSystemPath((m_dir / "link.mp3").string(), true));
    EXPECT_EQ(resolved.getFull(), m_base + "Sets:a.b.mp3");
    // After resolving, the name is that of the target, and the link it came from is kept as the
    // alias origin. A copy has to carry that origin along.
    ASSERT_NE(resolved.getAliasOrigin(), nullptr);
    EXPECT_EQ(resolved.getAliasOrigin()->getFull(), m_base + "link.mp3");
    FileName copy(resolved);
    ASSERT_NE(copy.getAliasOrigin(), nullptr);

    FileName missing;
    EXPECT_FALSE(missing.setFullFromSystemPath((m_dir / "nothing").string(), false));
    EXPECT_EQ(missing.getMode(), FileName::eMODE_NONE);
}

TEST_F(FileNameTest, PackagesAreNamedAsFiles)
{
    fs::create_directories(m_dir / "Tool.app" / "Contents");
    // An ordinary folder such as "Sets" would become a folder name with a trailing ':'; the ".app"
    // folder is split into body and extension like a file.
    FileName n(m_base + "Tool.app");
    EXPECT_EQ(n.getMode(), FileName::eMODE_FILE);
    EXPECT_EQ(n.getNameBody(), "Tool");
    EXPECT_EQ(n.getType(), FileTypeManager::getStdType(eFT_APPLICATION));
}

TEST(FileNameCompare, IgnoresLetterCase)
{
    // The calls mix C strings and std::string to cover the overloads. As with strcmp, just the
    // sign of the result counts.
    EXPECT_EQ(FileName::compFileStr("abc", "ABC"), 0);
    EXPECT_LT(FileName::compFileStr(std::string("abc"), "ABD"), 0);
    EXPECT_GT(FileName::compFileStr("abcd", std::string("ABC")), 0);
}
