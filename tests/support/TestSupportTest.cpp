/*
 * Tries the shared test helpers on themselves: a folder that goes with its scope, byte-exact file
 * writing and reading, and commands run from an argument list.
 */
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

TEST(TestSupport, TempDirIsRemovedWithItsContents)
{
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        std::filesystem::create_directories(dir / "a/b");
        // The explicit length 3 keeps the zero byte, where a plain literal would stop at "x".
        writeFile(dir / "a/b/file.bin", std::string("x\0y", 3));
        EXPECT_EQ(readFile(dir / "a/b/file.bin"), std::string("x\0y", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, RunCommandPassesArgumentsWithoutAShell)
{
    auto result = runCommand({"printf", "%s|", "a b", "$HOME;", "'q'"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "a b|$HOME;|'q'|");
    EXPECT_NE(runCommand({"false"}).exitCode, 0);
    EXPECT_EQ(runCommand({"no-such-program-here"}).exitCode, -1);
}
