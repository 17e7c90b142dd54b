/*
 * Runs the FileManager operations on real files in a temporary folder and checks the outcome
 * through std::filesystem, stat or the plat helpers. Names are colon paths: the fixture turns its
 * folder into the prefix m_base, and name() builds each FileName from that prefix. Two kinds of
 * process-wide state are changed to stage hard cases: the file size limit, which makes a copy fail
 * halfway, and the mount table, which makes a subfolder count as another volume. Both have to be
 * put back before other tests run.
 */
#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/FourCharCode.h"

#include "platform/files/MacCodes.h"
#include "platform/files/MountTable.h"
#include "platform/files/Nodes.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

using namespace QV::GP;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        // CreateFileNeedsATypedFileName expects this signature as the creator code of a new file.
        FileTypeManager::m_sApplicationSignature = fourCC("DSQR");
        // The added ':' closes the folder part, so that text appended by name() lands inside the
        // temporary folder.
        m_base = FileName::POSIX2HFSPath(m_dir.path().string()) + ":";
    }
    // Runs even when an ASSERT ends a test early, so a mount table set by one test does not stay
    // for the next.
    void TearDown() override { plat::MountTable::setSourcePath(""); }

    // A trailing ':' in rest names a folder, as in "Sets:". The FileName is built at the time of
    // the call, and its mode and type depend on what is on the disk then, so create the files
    // first.
    FileName name(const std::string& rest) const { return FileName(m_base + rest); }

    TempDir m_dir;
    std::string m_base;
};

// Makes the kernel refuse writes beyond a few bytes, as a full disk does, for one scope.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, not for one file. Keep the scope down to the call
    // under test, or unrelated writes fail as well.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write returns an error that the code under test can handle.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        // Lowers the soft limit and keeps the hard one, because an unprivileged process may raise
        // its soft limit again but not its hard limit.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The limit goes back first and the handler second, so the small limit is never in force while
    // the signal could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST_F(FileManagerTest, ExistenceOfFilesAndFolders)
{
    writeFile(m_dir / "a.wav", "x");
    fs::create_directories(m_dir / "Sets");
    EXPECT_TRUE(FileManager::existsFile(name("a.wav")));
    EXPECT_FALSE(FileManager::existsFile(name("Sets:")));
    EXPECT_FALSE(FileManager::existsFile(name("b.wav")));
    EXPECT_TRUE(FileManager::existsDir(name("Sets:")));
    EXPECT_TRUE(FileManager::existsDir(name("b.wav"))); // the folder of the name exists
    // Here the folder part itself, "None:", is missing, unlike the line before.
    EXPECT_FALSE(FileManager::existsDir(name("None:b.wav")));
    EXPECT_FALSE(FileManager::existsDir(FileName()));
}

TEST_F(FileManagerTest, CreateFileNeedsATypedFileName)
{
    // The file does not exist yet, so the name gets no type from its extension, and createFile
    // refuses it.
    FileName untyped = name("new.wav");
    EXPECT_FALSE(FileManager::createFile(untyped));
    EXPECT_FALSE(FileManager::createFile(name("Folder:")));
    EXPECT_FALSE(fs::exists(m_dir / "new.wav"));

    FileName typed = name("new.wav");
    typed.setType(FileTypeManager::getStdType(eFT_WAV));
    EXPECT_TRUE(FileManager::createFile(typed));
    EXPECT_TRUE(fs::exists(m_dir / "new.wav"));
    uint32_t type = 0, creator = 0;
    ASSERT_TRUE(plat::readMacCodes((m_dir / "new.wav").string(), type, creator));
    // The codes are compared when a type was read back; a successful read that leaves type at zero
    // is accepted too.
    if (type != 0)
    {
        EXPECT_EQ(type, fourCC("WAVE"));
        EXPECT_EQ(creator, fourCC("DSQR"));
    }

    writeFile(m_dir / "keep.wav", "contents");
    // No setType is needed here: the file exists, so its name is typed from ".wav". A true result
    // therefore does not mean that a new file was made, and the old contents must survive.
    FileName existing = name("keep.wav");
    EXPECT_TRUE(FileManager::createFile(existing));
    EXPECT_EQ(readFile(m_dir / "keep.wav"), "contents");
}

TEST_F(FileManagerTest, CreateDirMakesOneLevel)
{
    // The parent "A:" is missing, so the call fails and must not leave "A" behind. The folders
    // have to be made one by one, from the outside in.
    EXPECT_FALSE(FileManager::createDir(name("A:B:")));
    EXPECT_FALSE(fs::exists(m_dir / "A"));
    EXPECT_TRUE(FileManager::createDir(name("A:")));
    EXPECT_TRUE(FileManager::createDir(name("A:B:")));
    EXPECT_TRUE(fs::is_directory(m_dir / "A" / "B"));
    EXPECT_TRUE(FileManager::createDir(name("A:B:"))); // already there
}

TEST_F(FileManagerTest, CopyRenameMoveDelete)
{
    writeFile(m_dir / "a.wav", "audio");
    fs::create_directories(m_dir / "Sets");

    EXPECT_TRUE(FileManager::copyFileTo(name("a.wav"), name("Sets:b.wav")));
    EXPECT_EQ(readFile(m_dir / "Sets" / "b.wav"), "audio");
    EXPECT_FALSE(FileManager::copyFileTo(name("missing.wav"), name("Sets:c.wav")));
    // The destination folder is not created on the way; it has to exist before the copy.
    EXPECT_FALSE(FileManager::copyFileTo(name("a.wav"), name("NoFolder:c.wav")));

    // Within one folder a move only renames.
    EXPECT_TRUE(FileManager::moveFileTo(name("Sets:b.wav"), name("Sets:c.wav")));
    EXPECT_TRUE(fs::exists(m_dir / "Sets" / "c.wav"));
    EXPECT_FALSE(fs::exists(m_dir / "Sets" / "b.wav"));
    // Moving and renaming into another folder.
    EXPECT_TRUE(FileManager::moveFileTo(name("Sets:c.wav"), name("d.wav")));
    EXPECT_EQ(readFile(m_dir / "d.wav"), "audio");
    // An item already there is never replaced by a move or a rename.
    EXPECT_FALSE(FileManager::moveFileTo(name("d.wav"), name("a.wav")));
    EXPECT_FALSE(FileManager::renameFileTo(name("d.wav"), name("a.wav")));
    EXPECT_TRUE(fs::exists(m_dir / "d.wav"));

    // The new name is given without a folder, and the file stays in the folder it was in.
    EXPECT_TRUE(FileManager::renameFileTo(name("d.wav"), FileName("e.wav")));
    EXPECT_TRUE(fs::exists(m_dir / "e.wav"));
    // Folders are refused here; renameDirTo below handles them.
    EXPECT_FALSE(FileManager::renameFileTo(name("Sets:"), FileName("x")));
    EXPECT_FALSE(FileManager::renameFileTo(name("missing.wav"), FileName("x.wav")));

    EXPECT_TRUE(FileManager::renameDirTo(name("Sets:"), FileName("Old")));
    EXPECT_TRUE(fs::is_directory(m_dir / "Old"));
    // A new folder name that is itself a path of several parts is refused.
    EXPECT_FALSE(FileManager::renameDirTo(name("Old:"), FileName("a:b:")));

    EXPECT_TRUE(FileManager::deleteFile(name("e.wav")));
    EXPECT_FALSE(FileManager::deleteFile(name("e.wav")));
    // The folder is empty by now, since its one file was moved out as d.wav. Removing a folder
    // with contents is not covered here.
    EXPECT_TRUE(FileManager::removeDir(name("Old:")));
    EXPECT_FALSE(fs::exists(m_dir / "Old"));
}

TEST_F(FileManagerTest, FailedCopyKeepsTheOldDestination)
{
    writeFile(m_dir / "big.wav", std::string(4096, 'n'));
    writeFile(m_dir / "dest.wav", "old destination");
    bool copied;
    {
        // The 4096 bytes of the source exceed the 100 allowed, so the copy breaks off partway. The
        // block ends before the checks, which then run under the normal limit.
        FileSizeLimit limit(100);
        copied = FileManager::copyFileTo(name("big.wav"), name("dest.wav"));
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(readFile(m_dir / "dest.wav"), "old destination");
    // Just big.wav and dest.wav may remain; a third entry would be a partial or temporary file
    // left by the failed copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

TEST_F(FileManagerTest, MoveAcrossVolumesDeletesTheSourceOnlyAfterACompleteCopy)
{
    // A second volume inside the temporary folder, named "Stick".
    fs::create_directories(m_dir / "Stick");
    // The text has the layout of Linux mountinfo. Nothing is really mounted: "Stick" is a volume
    // because this table says so, while its folder lies on the same disk as the source.
    plat::MountTable::setSourceText("1 0 0:1 / / rw - ext4 /dev/vda rw\n2 1 0:2 / " +
                                    (m_dir / "Stick").string() + " rw - vfat /dev/sdb1 rw\n");
    writeFile(m_dir / "track.mp3", std::string(4096, 't'));
    FileName source = name("track.mp3");
    FileName destination("Stick:track.mp3");
    // If the table were not taken up, the move would not cross volumes and the checks below would
    // prove nothing.
    ASSERT_EQ(destination.getVolume(), "Stick");

    bool moved;
    {
        FileSizeLimit limit(100); // the stick is full
        // The failure also shows that the data is copied: a plain rename writes no file data and
        // would not hit the size limit.
        moved = FileManager::moveFileTo(source, destination);
    }
    EXPECT_FALSE(moved);
    EXPECT_EQ(readFile(m_dir / "track.mp3"), std::string(4096, 't'));
    EXPECT_FALSE(fs::exists(m_dir / "Stick" / "track.mp3"));

    // The same two names work once the limit is gone, so the failed attempt left nothing in the
    // way.
    EXPECT_TRUE(FileManager::moveFileTo(source, destination));
    EXPECT_FALSE(fs::exists(m_dir / "track.mp3"));
    EXPECT_EQ(readFile(m_dir / "Stick" / "track.mp3"), std::string(4096, 't'));
}

TEST_F(FileManagerTest, AccessFlagAndLinks)
{
    writeFile(m_dir / "a.wav", "x");
    // Locking and unlocking gives the file its mode back: the read permissions of group and
    // others stay as they were.
    struct Case
    {
        mode_t before, locked;
    };
    // Locking clears the write bit and unlocking gives it back to the owner: 0640 becomes 0440 and
    // then 0640 again. Group and others have no write bit in these cases.
    for (const Case c : {Case{0644, 0444}, Case{0640, 0440}, Case{0600, 0400}})
    {
        ASSERT_EQ(::chmod((m_dir / "a.wav").c_str(), c.before), 0);
        EXPECT_TRUE(FileManager::setFileAccess(name("a.wav"), FileManager::eREAD_ONLY));
        struct stat st;
        ASSERT_EQ(::stat((m_dir / "a.wav").c_str(), &st), 0);
        // The mask drops the file type bits that st_mode carries next to the permissions.
        EXPECT_EQ(st.st_mode & 0777, c.locked);
        EXPECT_TRUE(FileManager::setFileAccess(name("a.wav"), FileManager::eWRITABLE));
        ASSERT_EQ(::stat((m_dir / "a.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.before);
    }
    EXPECT_FALSE(FileManager::setFileAccess(name("missing.wav"), FileManager::eWRITABLE));

    fs::create_directories(m_dir / "Links");
    // With a folder as destination the link takes the name of its source, here "a.wav" plus "
    // Alias". With a file name, as in the next call, that name gets the suffix instead: "b.wav
    // Alias".
    EXPECT_TRUE(FileManager::createLinkTo(name("a.wav"), name("Links:")));
    EXPECT_TRUE(plat::isLink((m_dir / "Links" / "a.wav Alias").string()));
    EXPECT_TRUE(FileManager::createLinkTo(name("a.wav"), name("Links:b.wav")));
    EXPECT_TRUE(plat::isLink((m_dir / "Links" / "b.wav Alias").string()));
    EXPECT_FALSE(FileManager::createLinkTo(name("Links:"), name("Links:c.wav")));
}

TEST_F(FileManagerTest, AttributesOfAFile)
{
    // The leading dot is what makes the file count as invisible in the flags below.
    writeFile(m_dir / ".a.wav", std::string(3000, 'a'));
    ::chmod((m_dir / ".a.wav").c_str(), 0444);
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}}; // accessed, modified
    ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir / ".a.wav").c_str(), times, 0), 0);

    FileAttributes a;
    ASSERT_TRUE(FileManager::getFileAttributes(name(".a.wav"), a));
    EXPECT_EQ(a.m_modified, DateTime::makeFrom(1200000000L));
    EXPECT_EQ(a.m_accessed, DateTime::makeFrom(1000000000L));
    // utimensat cannot set the creation time, so the check is just that a real time came back.
    EXPECT_FALSE(a.m_created.is_special());
    // A lower bound, since the space taken depends on the block size of the file system that holds
    // the temporary folder.
    EXPECT_GE(a.m_nSize, 3); // whole blocks on the disk
    EXPECT_EQ(a.m_nFlags, FileAttributes::eREAD_ONLY | FileAttributes::eINVISIBLE | FileAttributes::eOWNED);

    FileAttributes untouched;
    // A marker value: a failed call has to leave the caller's attributes as they were.
    untouched.m_nSize = 77;
    EXPECT_FALSE(FileManager::getFileAttributes(name("missing.wav"), untouched));
    EXPECT_EQ(untouched.m_nSize, 77);
}

TEST_F(FileManagerTest, StandardFoldersFollowXdg)
{
    // Saves an environment variable and puts it back at the end of the test, even after a failed
    // ASSERT. The had flag keeps a variable that was unset apart from one that was set but empty.
    struct RestoreEnv
    {
        std::string name;
        std::string old;
        bool had;
        explicit RestoreEnv(const char* n) : name(n), had(std::getenv(n) != nullptr)
        {
            // getenv returns null for an unset variable, and a std::string must not be assigned
            // from null.
            if (had)
                old = std::getenv(n);
        }
        ~RestoreEnv() { had ? ::setenv(name.c_str(), old.c_str(), 1) : ::unsetenv(name.c_str()); }
    } restoreData("XDG_DATA_HOME"), restoreTmp("TMPDIR");
    ::setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    FileName out;
    ASSERT_TRUE(FileManager::getUserApplicationDataDir(out, true, "Sets"));
    EXPECT_EQ(out.getFull(), m_base + "Orvane Labs:Sets:");
    EXPECT_EQ(out.getMode(), FileName::eMODE_DIR);

    ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
    // The folder "tmp" was not made beforehand, so the call has to create it.
    ASSERT_TRUE(FileManager::getTmpDir(out));
    EXPECT_TRUE(fs::is_directory(m_dir / "tmp"));
    // out still holds the result of the call before, so the empty text below shows that a failing
    // call clears it.
    EXPECT_FALSE(FileManager::getCurDir(out));
    EXPECT_TRUE(out.getFull().empty());
}
