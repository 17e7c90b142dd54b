// The real program on an X server of the test's own, which the test may stop or end under it: its
// home, settings, log and collection in a temporary folder, OSC on at a port of the test's, and
// the exit status read back. Include it after gtest.
#pragma once

#include "tests/support/IcecastServer.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/ProgramSetUp.h"
#include "tests/support/SpawnProgram.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace owndisplay
{

using namespace std::chrono_literals;

class OwnDisplayProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "oscsend", "sox"})
            if (!testsupport::haveTool(tool))
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_FALSE(m_server.display().empty()) << "Xvfb did not start";
        std::filesystem::create_directories(data());
        programtest::privateFolder(m_dir.path() / "run");
        m_port = testsupport::freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(m_port, 0);
        // OSC on at the test's port, and the log's information lines (the start-up's end).
        programtest::writeOscPreferencesIn(config(), "display-loss-test", m_port, "i\tLog.Verbosity\t3\n");
        testsupport::writeFile(settings(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                                           "<DisqoraSettings>\n"
                                           "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                                           "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                                           "  <Entry Name=\"View.Window.Position.X\" Type=\"1\" Value=\"0\"/>\n"
                                           "  <Entry Name=\"View.Window.Position.Y\" Type=\"1\" Value=\"22\"/>\n"
                                           "  <Entry Name=\"View.Window.Size.X\" Type=\"1\" Value=\"1280\"/>\n"
                                           "  <Entry Name=\"View.Window.Size.Y\" Type=\"1\" Value=\"778\"/>\n"
                                           "</DisqoraSettings>\n");
    }
    void TearDown() override
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::filesystem::path config() const { return m_dir.path() / "config"; }
    std::filesystem::path data() const { return m_dir.path() / "home" / "Disqora3"; }
    std::filesystem::path settings() const { return data() / "Disqora DJ Studio 3 Settings.xml"; }
    std::filesystem::path collection() const { return data() / "collection.qrb"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }
    std::filesystem::path errors() const { return m_dir.path() / "stderr"; }

    void start()
    {
        m_pid = spawn("");
        ASSERT_GT(m_pid, 0);
    }
    // Another start of the program in the same home; its output goes to "<prefix>stdout" and
    // "<prefix>stderr".
    pid_t spawn(const std::string& prefix)
    {
        std::vector<std::string> env = {"HOME=" + (m_dir.path() / "home").string(),
                                        "XDG_DATA_HOME=" + (m_dir.path() / "data").string(),
                                        "XDG_CONFIG_HOME=" + config().string(),
                                        "XDG_RUNTIME_DIR=" + (m_dir.path() / "run").string(),
                                        // Only a server the test starts would be seen.
                                        "JACK_DEFAULT_SERVER=" + (m_jackServer.empty() ? "disqora-absent-" + std::to_string(getpid())
                                                                                       : m_jackServer),
                                        "DISPLAY=" + m_server.display(),
                                        "SDL_VIDEODRIVER=x11",
                                        "PATH=/usr/bin:/bin"};
        // The desktop libraries the video layer loads keep some memory until exit; every other
        // fault of the sanitizers still ends the program with its report.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        for (const char* name : {"UBSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        return testsupport::spawnProgram(DISQORA_PROGRAM, {}, env, m_dir.path() / (prefix + "stdout"),
                                         m_dir.path() / (prefix + "stderr"));
    }

    bool waitForLog(const std::string& text, std::chrono::seconds patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < end)
        {
            if (testsupport::readFile(log()).find(text) != std::string::npos)
                return true;
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return testsupport::readFile(log()).find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The exit status, -1 after a signal, -2 when the program still runs after the patience.
    int waitExit(std::chrono::seconds patience)
    {
        const auto end = std::chrono::steady_clock::now() + patience;
        while (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > end)
                return -2;
            std::this_thread::sleep_for(50ms);
        }
        m_pid = -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    void osc(const std::vector<std::string>& message) { EXPECT_TRUE(programtest::sendOsc(m_port, message)); }

    testsupport::TempDir m_dir;
    testsupport::OwnXServer m_server;
    // The JACK server the program plays on, none when empty.
    std::string m_jackServer;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_status = 0;
};

} // namespace owndisplay
