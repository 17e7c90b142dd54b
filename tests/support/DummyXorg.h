// An X server that can switch display modes, which Xvfb cannot: Xorg with the dummy video driver,
// started by the test as a user's own server on a display number it picks itself, with its
// configuration and log in a folder of the test. Its one monitor offers 1920x1080 (the desktop's
// mode at the start), 1280x800, 1024x768 and 800x600. No input devices and no console are opened:
// the tests' events come through the XTEST extension. Header only, no Xlib.
#pragma once

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport
{

class DummyXorg
{
public:
    // Where Debian's packages put the server and the driver.
    static constexpr const char* kDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

    // Why the server cannot start on this machine, empty when it can be tried.
    static std::string missing()
    {
        if (!haveTool("Xorg"))
            return "Xorg is not installed (Debian package xserver-xorg-core)";
        if (!std::filesystem::exists(kDriver))
            return "Xorg's dummy video driver is not installed (Debian package xserver-xorg-video-dummy)";
        return {};
    }

    // folder: the test's own, for the configuration and the log.
    explicit DummyXorg(const std::filesystem::path& folder) : m_log(folder / "Xorg.log")
    {
        std::filesystem::create_directories(folder / "conf.d");
        const std::filesystem::path config = folder / "xorg.conf";
        writeFile(config, kConfig);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server writes its display number to descriptor 3 once it accepts connections.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xorg", "-displayfd", "3", "-config", config.string(),
                                      // No snippets of the machine's (an ordinary user's server
                                      // refuses this folder and reads the system's input snippets,
                                      // which the disabled hot-plugging leaves unused).
                                      "-configdir", (folder / "conf.d").string(), "-logfile", m_log.string(),
                                      // See OwnXServer: no reset when the last client goes.
                                      "-noreset", "-nolisten", "tcp",
                                      // Never a virtual terminal of the machine's console.
                                      "-novtswitch", "-sharevts"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_bStarted = posix_spawnp(&m_pid, "Xorg", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        pollfd fd{ends[0], POLLIN, 0};
        char c = 0;
        // The bound only guards against a hang: a loaded machine may take many seconds.
        while (m_bStarted && poll(&fd, 1, 120000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~DummyXorg()
    {
        if (!m_bStarted)
            return;
        kill(m_pid, SIGTERM);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    DummyXorg(const DummyXorg&) = delete;
    DummyXorg& operator=(const DummyXorg&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return m_display; }
    // What the server said, for the report of a failed start.
    std::string log() const { return readFile(m_log); }

private:
    // Disabled input hot-plugging: the server opens no device of the machine's.
    static constexpr const char* kConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
  Modeline "800x600" 40.00 800 840 968 1056 600 601 605 628 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1920 1080
    Modes "1920x1080" "1280x800" "1024x768" "800x600"
  EndSubSection
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
EndSection
)";

    std::filesystem::path m_log;
    pid_t m_pid = 0;
    bool m_bStarted = false;
    std::string m_display;
};

} // namespace testsupport
