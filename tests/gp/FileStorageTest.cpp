/*
 * Opens, reads, writes and replaces real files in a temporary directory, and compares the
 * storage's own state and position with what a plain read of the file finds afterwards. The
 * fixture turns the directory into a colon-separated base path, to which each test appends a file
 * name. The stored form of a file name is also checked on memory streams, without the disk. The
 * last two tests cover a stream whose output reaches the target name only on commit.
 */
#include "gp/src/FileStorage.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileName.h"
#include "gp/src/FileStream.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStream.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

using namespace QV::GP;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class FileStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        // The trailing colon closes the folder part, so a plain "a.wav" or a path such as
        // "NoFolder:x.qrb" can be appended.
        m_base = FileName::POSIX2HFSPath(m_dir.path().string()) + ":";
    }

    // Sets the type by hand, because a FileStorage refuses to create a file for a name without
    // one.
    FileName typed(const std::string& rest) const
    {
        FileName n(m_base + rest);
        n.setType(FileTypeManager::getStdType(eFT_WAV));
        return n;
    }

    TempDir m_dir;
    std::string m_base;
};

} // namespace

TEST_F(FileStorageTest, WriteReplacesReadWriteKeeps)
{
    writeFile(m_dir / "a.wav", "0123456789");
    FileStorage s;
    ASSERT_TRUE(s.open(typed("a.wav"), IStorage::eAccessReadWrite));
    // Read and write access keeps the ten bytes and starts in front of them.
    EXPECT_EQ(s.getPos(), 0);
    char buf[4] = {};
    EXPECT_EQ(s.read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    s.close();
    EXPECT_EQ(s.getState(), IStorage::eStateClosed);
    EXPECT_EQ(s.getPos(), -1);

    ASSERT_TRUE(s.open(typed("a.wav"), IStorage::eAccessWrite));
    EXPECT_EQ(s.write("new", 3), 3u);
    s.close();
    // Had the old content stayed, this would be "new3456789".
    EXPECT_EQ(readFile(m_dir / "a.wav"), "new");

    // Write mode needs a typed file name; read and write creates only typed names.
    EXPECT_FALSE(s.open(FileName(m_base + "b.wav"), IStorage::eAccessWrite));
    // The two refusals end differently: write access leaves the storage closed, read and write
    // access leaves it in the error state.
    EXPECT_EQ(s.getState(), IStorage::eStateClosed);
    EXPECT_FALSE(s.open(FileName(m_base + "c.wav"), IStorage::eAccessReadWrite));
    EXPECT_EQ(s.getState(), IStorage::eStateError);
    EXPECT_FALSE(fs::exists(m_dir / "c.wav"));
    EXPECT_TRUE(s.open(typed("c.wav"), IStorage::eAccessReadWrite));
    EXPECT_TRUE(fs::exists(m_dir / "c.wav"));
}

TEST_F(FileStorageTest, ShortReadIsAnErrorUntilAnAbsoluteSeek)
{
    writeFile(m_dir / "a.wav", std::string(100, 'x'));
    FileStorage s;
    ASSERT_TRUE(s.open(FileName(m_base + "a.wav"), IStorage::eAccessRead));
    s.seek(-40, IStorage::eSeekFromEnd);
    char buf[100];
    // The seek went to 100 - 40 = 60, so 40 of the 100 bytes asked for are there. They are
    // delivered, and the shortfall sets the error.
    EXPECT_EQ(s.read(buf, 100), 40u);
    EXPECT_EQ(s.getState(), IStorage::eStateError);
    EXPECT_EQ(s.read(buf, 1), 0u);
    s.seek(10, IStorage::eSeekFromCurrent); // refused in the error state
    s.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(s.getState(), IStorage::eStateOk);
    EXPECT_EQ(s.read(buf, 100), 100u);
    EXPECT_FALSE(s.open(FileName(m_base + "missing.wav"), IStorage::eAccessRead));
    // The failed open replaces the state of the file that was open before.
    EXPECT_EQ(s.getState(), IStorage::eStateError);
}

TEST_F(FileStorageTest, FileStreamRoundTripsValuesAndNames)
{
    FileName target = typed("values.wav");
    // The Sets folder is not on the disk and the base name has a dot of its own, so the full name
    // must come back from the stored parts alone.
    FileName stored(m_base + "Sets:a.b.mp3");
    {
        FileStream out;
        ASSERT_TRUE(out.open(target, IStorage::eAccessWrite));
        // Fixes the byte order in the file. The reader below must choose the same one, or it would
        // get 0x04030201.
        out.setByteOrder(Endian::eBigEndian);
        out.writeU32(0x01020304);
        stored.write(out);
        // Zero means success. The end of the block then destroys the stream before the file is
        // read back.
        EXPECT_EQ(out.flush(), 0);
    }
    EXPECT_EQ(readFile(m_dir / "values.wav").substr(0, 4), std::string("\x01\x02\x03\x04", 4));
    FileStream in;
    ASSERT_TRUE(in.open(FileName(m_base + "values.wav"), IStorage::eAccessRead));
    in.setByteOrder(Endian::eBigEndian);
    EXPECT_EQ(in.readU32(), 0x01020304u);
    FileName back;
    back.read(in);
    EXPECT_EQ(back.getFull(), stored.getFull());
    EXPECT_EQ(back.getMode(), FileName::eMODE_FILE);
}

TEST(FileNameStoredForm, PathStylesAndDamagedRecords)
{
    FileTypeManager::init();
    // The style byte tells which separator the stored folder uses: 1 backslash, 2 colon, 3 slash.
    // Each must come out in the colon form; style 1 also gets aPCVolume in place of the stored
    // volume "Disk".
    struct Case
    {
        int8_t style;
        std::string dir;
        std::string full;
    } cases[] = {
        {1, "\\Music\\Sets\\", "aPCVolume:Music:Sets:a.mp3"},
        {2, ":Music:Sets:", "Disk:Music:Sets:a.mp3"},
        {3, "/Music/Sets/", "Disk:Music:Sets:a.mp3"},
    };
    for (const Case& c : cases)
    {
        MemoryStream s;
        s.init(IStorage::eAccessReadWrite, 0u, 256u);
        // The fields must go out in the order in which FileName::read takes them: number, style,
        // mode, volume, folder, base name, extension.
        s.writeU32(2);
        s.writeS8(c.style);
        s.writeS8(FileName::eMODE_FILE);
        s.writeString("Disk");
        s.writeString(c.dir);
        s.writeString("a");
        s.writeString(".mp3");
        // Writing and reading share one position, so the record has to be rewound first.
        s.getStorage()->seek(0, IStorage::eSeekFromStart);
        FileName n;
        n.read(s);
        EXPECT_EQ(n.getFull(), c.full) << int(c.style);
    }

    MemoryStream cut;
    // In little-endian order this is the number 2, style 2, mode 1 and a string length of 100 with
    // a single character behind it.
    const char bytes[] = {2, 0, 0, 0, 2, 1, 100, 0, 0, 0, 'D'};
    cut.init(IStorage::eAccessRead, const_cast<char*>(bytes), sizeof bytes);
    // The name is filled beforehand, so the test notices if a failed read leaves the old one
    // standing.
    FileName n("Something");
    n.read(cut);
    EXPECT_EQ(n.getMode(), FileName::eMODE_NONE);
}

TEST_F(FileStorageTest, AtomicStreamReplacesOnlyOnCommit)
{
    writeFile(m_dir / "collection.qrb", "old collection");
    FileName name(m_base + "collection.qrb");
    {
        AtomicFileStream out;
        ASSERT_TRUE(out.open(name));
        out.writeString("half");
        EXPECT_EQ(readFile(m_dir / "collection.qrb"), "old collection");
    } // never committed
    EXPECT_EQ(readFile(m_dir / "collection.qrb"), "old collection");

    AtomicFileStream out;
    ASSERT_TRUE(out.open(name));
    // Holds the place of the length, which is known only once the body is written.
    out.writeU32(0);
    out.writeRaw("body", 4);
    out.getStorage().seek(0, IStorage::eSeekFromStart); // patch a length, as chunk writers do
    out.writeU32(4);
    EXPECT_TRUE(out.commit());
    // The count of 8 is needed because the literal contains zero bytes, where a string built
    // without a length would end.
    EXPECT_EQ(readFile(m_dir / "collection.qrb"), std::string("\x04\0\0\0body", 8));
    EXPECT_FALSE(out.getStorage().isOpen());
    // After the commit the same stream object can try another file; a folder that does not exist
    // makes open fail.
    EXPECT_FALSE(out.open(FileName(m_base + "NoFolder:x.qrb")));
}

TEST_F(FileStorageTest, AtomicStreamKeepsTheOldFileWhenTheDiskIsFull)
{
    writeFile(m_dir / "settings.xml", "old settings");
    AtomicFileStream out;
    ASSERT_TRUE(out.open(FileName(m_base + "settings.xml")));
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error instead, much as on a full disk.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string big(1000, 's');
    out.writeRaw(big.data(), static_cast<uint32_t>(big.size()));
    // Taken before the seek, which would clear the error of a plain FileStorage. The checks wait
    // until the limit is lifted, so that test output is not written under a 64-byte limit.
    uint32_t state = out.getStorage().getState();
    out.getStorage().seek(0, IStorage::eSeekFromStart); // cannot mend a lost write
    bool committed = out.commit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(state, IStorage::eStateError);
    EXPECT_FALSE(committed);
    EXPECT_EQ(readFile(m_dir / "settings.xml"), "old settings");
    // The one entry is settings.xml itself, so the refused commit left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}
