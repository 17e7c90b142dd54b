#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{

TempDir::TempDir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/disqora-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path testDataDir()
{
    // Named by DISQORA_TESTDATA (a checkout cloned elsewhere), else beside the checkout, or beside
    // the folder of worktrees a checkout may sit in.
    if (const char* named = std::getenv("DISQORA_TESTDATA"); named && *named)
        return named;
    const std::filesystem::path source(DISQORA_SOURCE_DIR);
    for (const auto& candidate : {source / ".." / "shared" / "testdata", source / ".." / ".." / "shared" / "testdata"})
        if (std::filesystem::is_directory(candidate))
            return candidate;
    return source / ".." / "shared" / "testdata";
}

bool udpPortBound(int port)
{
    // Lines of "sl local_address rem_address ...", the address as hex "ADDRESS:PORT".
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"})
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            const size_t colon = local.rfind(':');
            if (colon != std::string::npos && std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
                return true;
        }
    }
    return false;
}

bool haveTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
    {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

CommandResult runUnderXvfb(const std::vector<std::string>& argv)
{
    CommandResult result;
    std::string earlier;
    char errors[] = "/tmp/disqora-xvfb-XXXXXX";
    const int fd = mkstemp(errors);
    if (fd >= 0)
        close(fd);
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        if (fd >= 0)
            writeFile(errors, "");
        // The server keeps running when its last client goes: a program that closes its first
        // connection and opens the next (the key layout is read before the windows connect) would
        // otherwise meet the server in the middle of its reset and find no display.
        const bool serverArgsGiven = std::find(argv.begin(), argv.end(), "-s") != argv.end();
        std::vector<std::string> line;
        for (const std::string& word : argv)
        {
            const bool serverArgs = !line.empty() && line.back() == "-s";
            line.push_back(serverArgs ? word + " -noreset" : word);
            if (word == "xvfb-run")
            {
                const int first = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 4000);
                line.insert(line.end(), {"-n", std::to_string(first)});
                // What the X server itself says, kept for the report of a failed start.
                if (fd >= 0)
                    line.insert(line.end(), {"-e", errors});
                if (!serverArgsGiven)
                    line.insert(line.end(), {"-s", "-screen 0 1280x1024x24 -noreset"});
            }
        }
        result = runCommand(line);
        const bool noDisplay = result.output.find("x11 not available") != std::string::npos ||
                               result.output.find("Server is already active") != std::string::npos ||
                               result.output.find("Failed to open the display") != std::string::npos;
        if (!noDisplay)
            break;
        earlier += "attempt " + std::to_string(attempt + 1) + " found no usable display; the X server said:\n" +
                   (fd >= 0 ? readFile(errors) : std::string()) + "\n";
    }
    if (fd >= 0)
        unlink(errors);
    if (!earlier.empty())
        result.output = earlier + result.output;
    return result;
}

CommandResult runCommand(const std::vector<std::string>& argv)
{
    CommandResult result;
    int pipeFds[2];
    // Close-on-exec: a command started meanwhile on another thread must not hold this pipe open.
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // CTest runs each test program in shards; a test program started as a child (a screenshot
    // under Xvfb) runs the cases it is asked for, not its parent's shard of them.
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "GTEST_TOTAL_SHARDS=", 19) != 0 && std::strncmp(*variable, "GTEST_SHARD_INDEX=", 18) != 0)
            environment.push_back(*variable);
    environment.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0)
    {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
