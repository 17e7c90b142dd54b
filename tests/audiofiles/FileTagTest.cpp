/*
 * Checks that FileTag carries a file's times and, where they can be stored, its type and creator
 * codes across the replacement of the file. The two calls form a pair on one object:
 * prepareWriteTag captures the state under a path, closeWriteTag puts it back on whatever file
 * then has that path. A second close without a new prepare must change nothing.
 */
#include "audiofiles/FileTag.h"

#include "gp/src/FileName.h"
#include "platform/files/MacCodes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

QV::GP::FileName nameOf(const std::filesystem::path& p)
{
    return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(p.string()));
}

} // namespace

TEST(FileTag, TimesAndCodesComeBackOnTheFileThatReplacedTheOriginal)
{
    TempDir dir;
    auto path = dir / "song.flac";
    writeFile(path, "old contents");
    // The two times differ and one has a nanosecond part, so swapped fields or times cut to whole
    // seconds would fail the checks below.
    const timespec old[2] = {{1000000000, 0}, {1100000000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    const bool codes = plat::writeMacCodes(path.string(), 0x666C6163, 0x51564451) && [&]
    {
        uint32_t t = 0, c = 0;
        return plat::readMacCodes(path.string(), t, c) && t == 0x666C6163;
    }();

    FileTag tag;
    ASSERT_TRUE(tag.prepareWriteTag(nameOf(path)));
    // The writer replaces the file as a whole: a new inode without the old attributes.
    writeFile(dir / "new", "new contents");
    std::filesystem::rename(dir / "new", path);
    EXPECT_TRUE(tag.closeWriteTag(nameOf(path)));

    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 500);
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
    if (codes) // only where the file system keeps user attributes
    {
        uint32_t type = 0, creator = 0;
        ASSERT_TRUE(plat::readMacCodes(path.string(), type, creator));
        EXPECT_EQ(type, 0x666C6163u);
        EXPECT_EQ(creator, 0x51564451u);
    }

    // Without a captured state closing touches nothing.
    const timespec later[2] = {{1200000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_TRUE(tag.closeWriteTag(nameOf(path)));
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1200000000);
}

TEST(FileTag, AFileThatCannotBeOpenedForWritingIsRefused)
{
    TempDir dir;
    FileTag tag;
    EXPECT_FALSE(tag.prepareWriteTag(nameOf(dir / "missing.flac")));
    // A directory does exist, but it cannot be opened for writing, so it is refused just like the
    // missing file.
    EXPECT_FALSE(tag.prepareWriteTag(nameOf(dir.path())));
}
