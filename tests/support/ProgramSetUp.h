// What the program tests set up around the real program before it starts, without X: why a test
// cannot run here, OSC on at a port of the test's as the OSC preferences store it, the session's
// private runtime folder, the environment of a program that plays on a test's JACK server, and an
// OSC message sent as a peer sends it. Header only.
#pragma once

#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace programtest
{

// Why a program test cannot run in this process, empty when it can: it runs only in the child its
// parent test starts on an X server (shotVariable set), jack asks for jackd, and each tool must be
// on the PATH.
inline std::string cannotRun(const char* shotVariable, bool jack, std::initializer_list<const char*> tools)
{
    if (std::getenv(shotVariable) == nullptr)
        return "runs on the X server its parent test starts";
    if (jack && !testsupport::haveTool("jackd"))
        return "jackd is not installed (Debian package jackd2): the JACK tests cannot run";
    for (const char* tool : tools)
        if (!testsupport::haveTool(tool))
            return std::string(tool) + " is not installed";
    return {};
}

// OSC on at the port under the identity, as the program's preferences store them in its
// configuration folder `config` (its XDG_CONFIG_HOME), with further lines of that file (each
// "<type>\t<key>\t<value>\n").
inline void writeOscPreferencesIn(const std::filesystem::path& config, const std::string& ident, int port,
                                  const std::string& more = {})
{
    std::filesystem::create_directories(config / "disqora");
    testsupport::writeFile(config / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs",
                           "disqora-preferences 1\ns\tOscLocalIdent\t" + ident + "\ni\tOscLocalPort\t" +
                               std::to_string(port) + "\n" + more);
}

// The same in the user's configuration folder (HOME/.config without XDG_CONFIG_HOME); the data
// folder is made too, for the settings file.
inline void writeOscPreferences(const std::filesystem::path& home, const std::string& ident, int port,
                                const std::string& more = {})
{
    std::filesystem::create_directories(home / "Disqora3");
    writeOscPreferencesIn(home / ".config", ident, port, more);
}

// A folder only its owner may enter, as a session's XDG_RUNTIME_DIR is.
inline std::filesystem::path privateFolder(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

// The further environment of a program that plays on the JACK server of that name, with its own
// private runtime folder.
inline std::vector<std::string> jackEnvironment(const std::string& server,
                                                const std::filesystem::path& runtime)
{
    return {"JACK_DEFAULT_SERVER=" + server, "XDG_RUNTIME_DIR=" + privateFolder(runtime).string()};
}

// One OSC message to the program's port on the local address (oscsend); true when it was sent.
inline bool sendOsc(int port, const std::vector<std::string>& message)
{
    std::vector<std::string> argv{"oscsend", "127.0.0.1", std::to_string(port)};
    argv.insert(argv.end(), message.begin(), message.end());
    return testsupport::runCommand(argv).exitCode == 0;
}

} // namespace programtest

// Skips the calling test unless it can run here (see programtest::cannotRun).
#define SKIP_UNLESS_PROGRAM_RUNS(shotVariable, jack, ...)                                                    \
    do                                                                                                       \
    {                                                                                                        \
        const std::string cannotRunHere = programtest::cannotRun(shotVariable, jack, __VA_ARGS__);           \
        if (!cannotRunHere.empty())                                                                          \
            GTEST_SKIP() << cannotRunHere;                                                                   \
    } while (false)
