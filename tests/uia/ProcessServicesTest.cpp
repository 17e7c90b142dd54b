/*
 * Checks the loading of shared libraries by path and the way the application hands its command
 * line to a CommandLineInfo. The library test looks up a function in a library the program already
 * uses and compares addresses. The command line settings are static members of Application, so
 * that test puts them back at its end.
 */
#include "uia/src/Application.h"
#include "uia/src/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace QV::UIA;

TEST(DynamicLibrary, LoadsOnlyFromANamedFolder)
{
    // The zlib this program links, found by one of its functions.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
    // LoadDLL takes a path that names its folder from the root, so the test can go on only if the
    // loader reports the library that way.
    ASSERT_EQ(info.dli_fname[0], '/');

    void* handle = LoadDLL(info.dli_fname);
    ASSERT_NE(handle, nullptr);
    // The library is already in the process, so the lookup must give the very address the program
    // itself calls.
    EXPECT_EQ(GetProcAddress(handle, "zlibVersion"), reinterpret_cast<void*>(&zlibVersion));
    EXPECT_EQ(GetProcAddress(handle, "no_such_symbol_here"), nullptr);
    UnloadDLL(handle);

    // Bare and relative names would make the loader search: refused.
    for (const char* name : {"libz.so.1", "./libz.so.1", "lib/libz.so.1", ""})
        EXPECT_EQ(LoadDLL(name), nullptr) << name;
    EXPECT_EQ(LoadDLL(nullptr), nullptr);
    EXPECT_EQ(LoadDLL("/nonexistent/folder/libnothing.so"), nullptr);
}

namespace
{
struct Collect : CommandLineInfo
{
    struct Param
    {
        std::string text;
        bool flag, last;
        // Lets EXPECT_EQ compare whole lists of parameters, order included.
        bool operator==(const Param&) const = default;
    };
    std::vector<Param> params;
    void parseParam(const char* param, bool flag, bool last) override
    {
        params.push_back({param, flag, last});
    }
};
} // namespace

TEST(CommandLine, ArgumentsAfterTheProgramNameWithFlagAndLast)
{
    char arg0[] = "disqora", arg1[] = "-safe", arg2[] = "mix.xml";
    char* argv[] = {arg0, arg1, arg2};
    Application::setCommandLineArguments(3, argv);
    Application app;
    Collect all;
    app.parseCommandLine(all);
    // Three arguments give two parameters, as the program name is skipped. "-safe" keeps its dash
    // and is marked as a flag, and last is true for "mix.xml" alone.
    EXPECT_EQ(all.params, (std::vector<Collect::Param>{{"-safe", true, false}, {"mix.xml", false, true}}));

    // Switched off: only a document that arrived early, once.
    Application::setEnableCommandLineArgumentsProcessing(false);
    Collect none;
    app.parseCommandLine(none);
    EXPECT_TRUE(none.params.empty());
    // The early document comes through although processing is off, as a plain parameter that is
    // also the last one.
    Application::s_strOpenFileName = "/music/set.xml";
    Collect early;
    app.parseCommandLine(early);
    EXPECT_EQ(early.params, (std::vector<Collect::Param>{{"/music/set.xml", false, true}}));
    // These settings are static and the argument arrays are local, so nothing of them may stay for
    // a later test.
    Application::s_strOpenFileName.clear();
    Application::setEnableCommandLineArgumentsProcessing(true);
    Application::setCommandLineArguments(0, nullptr);
}
