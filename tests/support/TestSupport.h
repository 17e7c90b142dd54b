// Helpers for the tests: temporary folders, the shared test data and outside tools.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport
{

// How long a test waits for another thread, in ms: only reached when something is broken.
constexpr int kPatienceMs = 10000;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The project's shared test data folder (../shared/testdata beside the project root).
std::filesystem::path testDataDir();

// True when an executable of that name is on the PATH.
bool haveTool(const std::string& name);

struct CommandResult
{
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a program with an argument vector (no shell) and collects its output.
CommandResult runCommand(const std::vector<std::string>& argv);

// Runs a command line that holds "xvfb-run -a". Test programs run side by side, and two
// xvfb-run -a started at once can pick the same display, so each run starts its search at a
// display number of its own, and a child that found no usable display is run again (four tries);
// the output then begins with what the X server said at each failed try. The server is started
// with -noreset (its screen arguments kept, or xvfb-run's default screen).
CommandResult runUnderXvfb(const std::vector<std::string>& argv);

// True when some program on this machine has a UDP socket bound to the port (any address).
// A datagram sent to a bound port waits in its socket for the program to read it.
bool udpPortBound(int port);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace testsupport
