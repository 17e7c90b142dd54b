// The desktop's file associations through xdg-mime, in folders of the test's own: the program's
// entry made the default for a type and read back, the quoting of its path in the entry, and MIME
// types that could pass for xdg-mime's options refused before anything runs.
#include "platform/process/FileAssociation.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using plat::FileAssociation;

TEST(FileAssociation, TypesAndQuoting)
{
    for (const char* good : {"audio/flac", "audio/x-vorbis+ogg", "audio/x-ms-wma", "application/vnd.a_b"})
        EXPECT_TRUE(FileAssociation::isMimeType(good)) << good;
    for (const char* bad : {"", "audio", "/flac", "audio/", "--help/x", "audio/-x", "audio/flac x", "audio/flac;rm",
                            "audio/fl$ac", "a/b/c"})
        EXPECT_FALSE(FileAssociation::isMimeType(bad)) << bad;
    struct Case
    {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/opt/disqora/disqora", "\"/opt/disqora/disqora\""},
        {"/home/dj/My Apps/disqora", "\"/home/dj/My Apps/disqora\""},
        {"/x/a\"b$c`d", "\"/x/a\\\\\"b\\\\$c\\\\`d\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"/x/100%", "\"/x/100%%\""},
        {"/x/new\nline", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileAssociation::quoteExecArgument(c.path), c.quoted) << c.path;
}

TEST(FileAssociation, TheProgramBecomesTheDefaultForATypeAndOnlyForIt)
{
    if (!testsupport::haveTool("xdg-mime"))
        GTEST_SKIP() << "xdg-mime is not installed";
    testsupport::TempDir dir;
    setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    ASSERT_TRUE(FileAssociation::writeDesktopEntry("/opt/disqora app/disqora", {"audio/flac", "bad type"}));
    const std::string entry = testsupport::readFile(dir.path() / "share" / "applications" / "disqora.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/disqora app/disqora\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=audio/flac;\n"), std::string::npos) << entry;
    EXPECT_TRUE(FileAssociation::setDefault({"audio/flac"}));
    EXPECT_TRUE(FileAssociation::isDefault("audio/flac"));
    EXPECT_FALSE(FileAssociation::isDefault("audio/mpeg"));
    // A type that xdg-mime would read as an option is refused whole: nothing of the list is set.
    EXPECT_FALSE(FileAssociation::setDefault({"audio/mpeg", "--help"}));
    EXPECT_FALSE(FileAssociation::isDefault("audio/mpeg"));
    EXPECT_FALSE(FileAssociation::isDefault("--help"));
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}
