// A window manager on the test's own X server, for program tests that need one (full screen,
// frames, placement): openbox started on $DISPLAY with its configuration and cache in a folder of
// the test, and ended with the test. Only the process started here is ever signalled.
// Header only: the including test program links X11.
#pragma once

#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport
{

class WindowManager
{
public:
    // folder: where openbox may keep its files (never the user's home).
    explicit WindowManager(const std::filesystem::path& folder)
    {
        if (!haveTool("openbox") || std::getenv("DISPLAY") == nullptr)
        {
            m_strProblem = "no openbox or no DISPLAY";
            return;
        }
        std::filesystem::create_directories(folder);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.push_back(std::string(name) + "=" + (folder / "home").string());
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = "openbox";
        std::string noSession = "--sm-disable";
        char* argv[] = {program.data(), noSession.data(), nullptr};
        if (posix_spawnp(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        {
            m_pid = 0;
            m_strProblem = "openbox did not start";
            return;
        }
        // It manages the screen once it owns the screen's window manager selection and names itself
        // on the root window. The bound only guards
        // against a hang: a loaded machine may take many seconds to start it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120 * kSlowBuildFactor);
        while (!m_bManaging && alive() && std::chrono::steady_clock::now() < end)
        {
            m_bManaging = announced();
            if (!m_bManaging)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!m_bManaging)
            m_strProblem = m_pid == 0 ? "openbox ended with status " + std::to_string(m_iStatus)
                                      : "openbox never named itself on the root window";
    }
    ~WindowManager()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 50; ++i)
        {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool managing() const { return m_bManaging; }
    // Why it does not manage the screen; empty when it does.
    const std::string& problem() const { return m_strProblem; }

private:
    bool alive()
    {
        if (m_pid <= 0)
            return false;
        if (waitpid(m_pid, &m_iStatus, WNOHANG) != m_pid)
            return true;
        m_pid = 0;
        return false;
    }

    static bool announced()
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        const Atom selection =
            XInternAtom(display, ("WM_S" + std::to_string(DefaultScreen(display))).c_str(), False);
        bool found = false;
        if (check != 0 && XGetSelectionOwner(display, selection) != None)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &items, &after, &data) == Success)
            {
                found = items == 1;
                if (data != nullptr)
                    XFree(data);
            }
        }
        XCloseDisplay(display);
        return found;
    }

    pid_t m_pid = 0;
    int m_iStatus = 0;
    bool m_bManaging = false;
    std::string m_strProblem;
};

} // namespace testsupport
