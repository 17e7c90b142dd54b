// Revealing a file: the file manager's ShowItems call as the bus tool receives it, with a name
// that holds commas, quotes and blanks, and the folder opened through the opener when no file
// manager answers. Both programs are stubs of the test that write down their arguments.
#include "platform/process/Launch.h"
#include "platform/process/RevealFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program that writes its arguments, one a line, to the file and ends with the status.
std::filesystem::path stub(const std::filesystem::path& folder, const char* name, int status)
{
    const std::filesystem::path program = folder / name;
    const std::filesystem::path log = folder / (std::string(name) + ".args");
    testsupport::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                                        "'\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

class RevealFileTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        plat::RevealFile::setBusTool("dbus-send");
        plat::Launch::setOpener("xdg-open");
    }
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(RevealFileTest, TheFileManagerGetsTheEscapedFileAndTheOpenerIsLeftAlone)
{
    plat::RevealFile::setBusTool(stub(m_dir.path(), "bus", 0).string());
    plat::Launch::setOpener(stub(m_dir.path(), "opener", 0).string());
    ASSERT_TRUE(plat::RevealFile::show("/music/A, B \"live\"/x%y.mp3"));
    EXPECT_EQ(readAll(m_dir.path() / "bus.args"),
              "--session\n--print-reply\n--reply-timeout=2000\n--dest=org.freedesktop.FileManager1\n"
              "--type=method_call\n/org/freedesktop/FileManager1\norg.freedesktop.FileManager1.ShowItems\n"
              "array:string:file:///music/A%2C%20B%20%22live%22/x%25y.mp3\nstring:\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "opener.args"));
}

TEST_F(RevealFileTest, WithoutAFileManagerTheFolderOpensAndARelativePathIsRefused)
{
    plat::RevealFile::setBusTool(stub(m_dir.path(), "bus", 1).string());
    plat::Launch::setOpener(stub(m_dir.path(), "opener", 0).string());
    ASSERT_TRUE(plat::RevealFile::show("/music/Set 1/track.flac"));
    EXPECT_EQ(readAll(m_dir.path() / "opener.args"), "file:///music/Set%201\n");
    ASSERT_TRUE(plat::RevealFile::show("/track.flac"));
    EXPECT_EQ(readAll(m_dir.path() / "opener.args"), "file:///\n");

    std::filesystem::remove(m_dir.path() / "bus.args");
    EXPECT_FALSE(plat::RevealFile::show("music/track.flac"));
    EXPECT_FALSE(plat::RevealFile::show(""));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "bus.args"));
}
