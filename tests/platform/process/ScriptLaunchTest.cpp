// Starting an external program through a private script: the script's bytes and mode, and a run
// whose arguments reach the program as words the shell never interprets.
#include "platform/process/ProcessPaths.h"
#include "platform/process/ScriptLaunch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace
{

// Checks the steps of starting a program through a script: splitArguments cuts the argument line
// into words, externalScriptText quotes them into shell text, writePrivateScript stores it and
// startPrivateScript runs it. The text and file modes are checked first on their own, then one
// real run shows what reaches the program. That run is asynchronous, so the test waits for its
// traces on disk. A last test covers the executable and home folders.
std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask keeps the set-id and sticky bits too, so a stray one would fail the comparison. If
// lstat fails, the zeroed info makes the result 0.
mode_t modeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(ScriptLaunchTest, TheScriptChangesToTheProgramsFolderAndQuotesEveryWord)
{
    EXPECT_EQ(plat::externalScriptText("/Applications/Tool/run", plat::splitArguments("-x")),
              "#!/bin/sh\ncd '/Applications/Tool/'\n'./run' '-x'\n");
    // Words are cut at blanks and tabs only, and quotes do not group: the line gives a, $(rm, -rf,
    // ~); and 'b'. A single quote inside a word closes the quoting, adds an escaped quote and
    // opens it again.
    EXPECT_EQ(plat::externalScriptText("/opt/It's here/go", plat::splitArguments("  a\t$(rm -rf ~);  'b' ")),
              "#!/bin/sh\ncd '/opt/It'\\''s here/'\n'./go' 'a' '$(rm' '-rf' '~);' ''\\''b'\\'''\n");
}

TEST(ScriptLaunchTest, TheScriptIsWrittenOwnerOnlyInAFolderOfItsOwn)
{
    testsupport::TempDir dir;
    std::string first, second, error;
    ASSERT_TRUE(plat::writePrivateScript(dir.path().string(), "run", "#!/bin/sh\n", first, error)) << error;
    ASSERT_TRUE(plat::writePrivateScript(dir.path().string(), "run", "#!/bin/sh\n", second, error)) << error;
    // The same folder and name still give two paths, so one launch cannot overwrite another's
    // script.
    EXPECT_NE(first, second);
    EXPECT_EQ(readFile(first), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(first), 0700u);
    EXPECT_EQ(modeOf(std::filesystem::path(first).parent_path().string()), 0700u);

    // The name has to be a plain file name; these would name no file, a folder, or a path below
    // one.
    for (const char* name : {"", ".", "..", "a/b"})
        EXPECT_FALSE(plat::writePrivateScript(dir.path().string(), name, "x", first, error)) << name;
    EXPECT_FALSE(plat::writePrivateScript((dir / "missing").string(), "run", "x", first, error));
    EXPECT_FALSE(error.empty());
}

TEST(ScriptLaunchTest, AStartedProgramGetsItsFolderAndItsWordsAndTheScriptIsRemoved)
{
    testsupport::TempDir dir;
    const std::filesystem::path tool = dir / "my tool";
    std::filesystem::create_directories(tool);
    // Writes its folder and each argument on a line of its own.
    std::ofstream(tool / "report") << "#!/bin/sh\npwd > ../out.tmp\nfor a in \"$@\"; do echo \"$a\" >> ../out.tmp; done\n"
                                      "mv ../out.tmp ../out\n";
    // A file written through a stream is not executable, and the script starts it as ./report.
    std::filesystem::permissions(tool / "report", std::filesystem::perms::owner_all);
    const std::string text =
        plat::externalScriptText((tool / "report").string(), plat::splitArguments("-x $(touch pwned) ;touch pwned2"));

    std::string script, error;
    ASSERT_TRUE(plat::writePrivateScript(dir.path().string(), "launch", text, script, error)) << error;
    ASSERT_TRUE(plat::startPrivateScript(script, error)) << error;
    const std::filesystem::path out = dir / "out";
    // The program writes to out.tmp and renames it at the end, so once out exists its content is
    // complete.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(out), tool.string() + "\n-x\n$(touch\npwned)\n;touch\npwned2\n");
    // The program runs in its own folder, so a touch carried out by the shell would have left its
    // file here.
    EXPECT_FALSE(std::filesystem::exists(tool / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(tool / "pwned2"));
    // The shell is reaped and its private folder removed.
    for (int i = 0; i < 500 && std::filesystem::exists(script); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(script).parent_path()));
}

TEST(ProcessPathsTest, ExecutableFolderAndHome)
{
    EXPECT_EQ(plat::executableFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    const char* saved = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer held in saved.
    const std::string home = saved ? saved : "";
    setenv("HOME", "/tmp/somebody", 1);
    EXPECT_EQ(plat::userHomeFolder(), "/tmp/somebody");
    // Without HOME the user database answers.
    unsetenv("HOME");
    EXPECT_FALSE(plat::userHomeFolder().empty());
    if (saved)
        setenv("HOME", home.c_str(), 1);
}

} // namespace
