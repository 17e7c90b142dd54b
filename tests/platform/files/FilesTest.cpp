/*
 * Exercises the file helpers on real files in temporary folders: type and creator codes, links,
 * listings, atomic replacement and the music folder. The atomic writes share one pattern: open,
 * write, commit, then a look at the target and often at the whole folder, so that a leftover
 * working file would show. Tests that change the umask, a resource limit or the environment put it
 * back, because these belong to the whole process.
 */
#include "platform/files/AtomicFile.h"
#include "platform/files/FolderListing.h"
#include "platform/files/MacCodes.h"
#include "platform/files/Nodes.h"
#include "platform/files/StandardFolders.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

using namespace plat;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

TEST(MacCodes, RoundTripThroughAttributes)
{
    TempDir dir;
    std::string path = dir / "a.wav";
    writeFile(path, "x");
    ASSERT_TRUE(writeMacCodes(path, 0x57415645 /* WAVE */, 0x44535152 /* DSQR */));
    // Both start at 1 so that a zero afterwards must come from the read, which succeeds with type
    // 0 where no codes were kept.
    uint32_t type = 1, creator = 1;
    ASSERT_TRUE(readMacCodes(path, type, creator));
    if (type == 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    EXPECT_EQ(type, 0x57415645u);
    EXPECT_EQ(creator, 0x44535152u);
    EXPECT_FALSE(readMacCodes(dir / "missing", type, creator));
    EXPECT_FALSE(writeMacCodes(dir / "missing", 1, 2));
}

TEST(Nodes, KindsAndLinks)
{
    TempDir dir;
    writeFile(dir / "f", "x");
    fs::create_directory(dir / "d");
    ASSERT_TRUE(createLink((dir / "d").string(), dir / "link"));
    // chain points to link, which points to d, so resolving it takes two steps.
    ASSERT_TRUE(createLink((dir / "link").string(), dir / "chain"));
    // A link may be made to a target that does not exist.
    ASSERT_TRUE(createLink((dir / "gone").string(), dir / "dangling"));

    EXPECT_EQ(nodeKind(dir / "f"), NodeKind::File);
    EXPECT_EQ(nodeKind(dir / "d"), NodeKind::Folder);
    EXPECT_EQ(nodeKind(dir / "missing"), NodeKind::None);
    EXPECT_EQ(nodeKind(dir / "link"), NodeKind::Folder);
    // With false the link itself is judged instead of what it leads to.
    EXPECT_EQ(nodeKind(dir / "link", false), NodeKind::Other);
    // Other, not None: the name is taken even though nothing is behind it.
    EXPECT_EQ(nodeKind(dir / "dangling"), NodeKind::Other);
    EXPECT_TRUE(isLink(dir / "chain"));
    EXPECT_FALSE(isLink(dir / "f"));

    std::string target;
    ASSERT_TRUE(resolveLink(dir / "chain", target));
    // Compared in canonical form, because the temporary folder's own path may run through a link.
    EXPECT_EQ(target, fs::canonical(dir / "d").string());
    EXPECT_FALSE(resolveLink(dir / "dangling", target));
}

TEST(FolderListing, SortedByByteOrderOfTheName)
{
    TempDir dir;
    // Byte order puts "." (0x2E) before "B" (0x42), capitals before "a" (0x61), and the accented
    // name last, as its first byte 0xC3 must count as unsigned.
    for (const char* n : {"b", "\xc3\xa9t\xc3\xa9", "B", "a", "Z", ".hidden"})
        writeFile(dir / n, "");
    std::vector<std::string> names;
    ASSERT_TRUE(listFolder(dir.path(), names));
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "Z", "a", "b", "\xc3\xa9t\xc3\xa9"}));
    EXPECT_FALSE(listFolder(dir / "missing", names));
}

TEST(AtomicFile, CommitReplacesAndKeepsPermissions)
{
    TempDir dir;
    std::string path = dir / "collection.qrb";
    writeFile(path, "old contents");
    ::chmod(path.c_str(), 0640);

    AtomicFile f;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_EQ(readFile(path), "old contents"); // untouched until the commit
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(readFile(path), "new");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::vector<std::string> names;
    listFolder(dir.path(), names);
    // Only the target remains: the commit leaves no second file in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"collection.qrb"});
}

TEST(AtomicFile, NewFileGetsTheUsualPermissions)
{
    TempDir dir;
    // A new file usually asks for 0666; the mask 027 takes away group write and all rights of
    // others, which leaves 0640.
    mode_t old = ::umask(027);
    AtomicFile f;
    // The outcome is kept in a variable so that the old mask is back before an assertion can leave
    // the test.
    bool ok = f.open(dir / "new.qks") && f.write("x", 1) && f.commit();
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(::stat((dir / "new.qks").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, WritesThroughALinkAndKeepsTheLink)
{
    TempDir dir;
    writeFile(dir / "real.xml", "old");
    ASSERT_TRUE(createLink((dir / "real.xml").string(), dir / "settings.xml"));
    AtomicFile f;
    ASSERT_TRUE(f.open(dir / "settings.xml"));
    f.write("new", 3);
    ASSERT_TRUE(f.commit());
    // Replacing the name settings.xml itself would have turned the link into a plain file and left
    // real.xml old.
    EXPECT_TRUE(isLink(dir / "settings.xml"));
    EXPECT_EQ(readFile(dir / "real.xml"), "new");
}

TEST(AtomicFile, FailedWriteOrDiscardLeavesTheOldFile)
{
    TempDir dir;
    std::string path = dir / "settings.xml";
    writeFile(path, "old contents");
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(path));
        f.write("half", 4);
    } // destroyed without commit
    EXPECT_EQ(readFile(path), "old contents");

    // A file-size limit makes the kernel refuse the write, as a full disk does.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, so it can be raised again afterwards. The 1000 bytes written
    // below go well past 16.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    AtomicFile f;
    bool opened = f.open(path);
    std::string big(1000, 'x');
    bool written = opened && f.write(big.data(), big.size());
    // Commit is tried even after the failed write: it must refuse, or a cut-off file would replace
    // the old one.
    bool committed = opened && f.commit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(written);
    EXPECT_FALSE(committed);
    EXPECT_EQ(readFile(path), "old contents");
    std::vector<std::string> names;
    listFolder(dir.path(), names);
    EXPECT_EQ(names, std::vector<std::string>{"settings.xml"});
}

TEST(AtomicFile, MissingFolderFailsToOpen)
{
    TempDir dir;
    AtomicFile f;
    EXPECT_FALSE(f.open(dir / "no" / "file"));
    // Commit on a file that never opened reports failure too.
    EXPECT_FALSE(f.commit());
}

// The music folder as xdg-user-dirs names it, else ~/Music.
TEST(StandardFolders, MusicFollowsTheUserDirsFile)
{
    TempDir dir;
    const std::string home = dir / "home";
    const std::string config = dir / "config";
    fs::create_directories(config);
    const char* names[] = {"HOME", "XDG_CONFIG_HOME"};
    std::string old[2];
    // Tells a variable that was unset from one that was empty, so that each can be restored as it
    // was.
    bool had[2];
    for (int i = 0; i < 2; ++i)
    {
        had[i] = std::getenv(names[i]) != nullptr;
        old[i] = had[i] ? std::getenv(names[i]) : "";
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    struct Case
    {
        const char* file; // null: no user-dirs.dirs
        std::string music;
    };
    // A usable entry is absolute or starts with $HOME and a slash, and loses its trailing slash.
    // An entry naming the home folder itself, a relative one, or $HOMEWORK, which merely begins
    // like $HOME, falls back to Music. The home folder is never created, so the path is given
    // without the folder having to exist.
    const Case cases[] = {
        {nullptr, home + "/Music"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n", home + "/Musik"},
        {"# comment\nXDG_MUSIC_DIR=\"/srv/dj music/\"\n", "/srv/dj music"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", home + "/Music"},
        {"XDG_MUSIC_DIR=\"relative\"\n", home + "/Music"},
        {"XDG_MUSIC_DIR=\"$HOMEWORK/x\"\n", home + "/Music"},
    };
    for (const Case& c : cases)
    {
        fs::remove(config + "/user-dirs.dirs");
        if (c.file)
            writeFile(config + "/user-dirs.dirs", c.file);
        // EXPECT rather than ASSERT, so that a mismatch still reaches the loop that restores the
        // environment.
        EXPECT_EQ(standardFolderPath(StandardFolder::Music), c.music) << (c.file ? c.file : "no file");
    }
    for (int i = 0; i < 2; ++i)
        had[i] ? ::setenv(names[i], old[i].c_str(), 1) : ::unsetenv(names[i]);
}
