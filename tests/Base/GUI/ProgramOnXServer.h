// The program as a user starts it on an X server: started with its own HOME and settings that
// give its window the screen, its top-level window found by title, moved, resized and closed as a
// window manager would. Header only: the including test program links X11 and defines
// DISQORA_PROGRAM.
#pragma once

#include "gp/src/Rect.h"
#include "tests/support/ProgramSetUp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaitFactor.h"
#include "tests/support/XvfbScreenshot.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace programtest
{

// The window's menu strip above its client area.
constexpr int kMenuBar = 22;

// The child's program: started with its own HOME, its settings giving the window the screen.
class Program
{
public:
    // extraSettings: further settings entries, each a whole <Entry .../> line. A width of 0 stores
    // no window geometry, as on the first start. environment: further variables ("NAME=value").
    Program(const std::filesystem::path& home, int width, int height, const std::string& extraSettings = {},
            const std::vector<std::string>& environment = {})
    {
        const std::filesystem::path data = home / "Disqora3";
        std::filesystem::create_directories(data);
        std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DisqoraSettings>\n";
        const std::pair<const char*, int> keys[] = {{"View.Window.Position.X", 0},
                                                    {"View.Window.Position.Y", kMenuBar},
                                                    {"View.Window.Size.X", width},
                                                    {"View.Window.Size.Y", height - kMenuBar}};
        for (const auto& [key, value] : keys)
            if (width > 0)
                settings += "  <Entry Name=\"" + std::string(key) + "\" Type=\"1\" Value=\"" + std::to_string(value) + "\"/>\n";
        settings += extraSettings;
        settings += "</DisqoraSettings>\n";
        testsupport::writeFile(data / "Disqora DJ Studio 3 Settings.xml", settings);
        m_settings = data / "Disqora DJ Studio 3 Settings.xml";
        start(home, environment);
    }
    // A start in a home the test writes nothing into for the program (a first start when it is
    // empty); environment: further variables of the user's session ("NAME=value").
    Program(const std::filesystem::path& home, const std::vector<std::string>& environment)
        : m_settings(home / "Disqora3" / "Disqora DJ Studio 3 Settings.xml")
    {
        start(home, environment);
    }
    ~Program()
    {
        if (s_pCurrent == this)
            s_pCurrent = nullptr;
        if (m_bStarted && !m_bEnded)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool running()
    {
        if (!m_bStarted || m_bEnded)
            return false;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_bEnded = true;
            m_iStatus = status;
        }
        return !m_bEnded;
    }
    // The exit status once it ended by itself, or -1 when it did not end in time (seconds of the
    // ordinary build, see waitFor).
    int waitExit(int seconds);
    const std::filesystem::path& settings() const { return m_settings; }
    // Sends the running program a signal, as the system or the user's session does.
    void signal(int number)
    {
        if (running())
            kill(m_pid, number);
    }

    // Whether the program has loaded its collection since it started and loads none now, as its
    // log tells: until then a load that takes long shows its window, which holds all input.
    bool collectionLoaded() const
    {
        std::string log = testsupport::readFile(m_log);
        // A log rotated since the start is read whole.
        log.erase(0, log.size() >= m_logStart ? m_logStart : 0);
        const auto count = [&](const std::string& line)
        {
            int n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
                n += at == 0 || log[at - 1] == '\n';
            return n;
        };
        const int ended = count("Loading Collection... done.\n");
        return ended > 0 && ended >= count("Loading Collection...\n");
    }
    // The program started last, while it is there.
    static Program* current() { return s_pCurrent; }

private:
    void start(const std::filesystem::path& home, std::vector<std::string> env)
    {
        // Its log tells the test when the collection has loaded: the lines from this start on, of
        // information at least.
        m_log = home / "Disqora3" / "Disqora DJ Studio 3.log";
        std::error_code error;
        const auto size = std::filesystem::file_size(m_log, error);
        m_logStart = error ? 0 : size_t(size);
        logInformation(home);
        s_pCurrent = this;
        // A user's environment: the X server and little else, so nothing of the test run's set-up
        // (its folders, its headless drivers) reaches the program.
        env.insert(env.end(), {"HOME=" + home.string(), "ASAN_OPTIONS=detect_leaks=0"});
        // The ThreadSanitizer build's options carry its suppressions of uninstrumented libraries.
        for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH", "SDL_VIDEODRIVER", "TSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = DISQORA_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        m_bStarted = posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    }

    // Adds the log verbosity of information to the user's preferences, unless the test chose one.
    static void logInformation(const std::filesystem::path& home)
    {
        const std::filesystem::path prefs = home / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs";
        std::string text = testsupport::readFile(prefs);
        if (text.find("\tLog.Verbosity\t") != std::string::npos)
            return;
        if (text.empty())
            text = "disqora-preferences 1\n";
        else if (text.back() != '\n')
            text += '\n';
        std::filesystem::create_directories(prefs.parent_path());
        testsupport::writeFile(prefs, text + "i\tLog.Verbosity\t2\n");
    }

    pid_t m_pid = 0;
    bool m_bStarted = false;
    bool m_bEnded = false;
    int m_iStatus = 0;
    std::filesystem::path m_settings;
    std::filesystem::path m_log;
    size_t m_logStart = 0;
    static inline Program* s_pCurrent = nullptr;
};

// The X side: the program's top-level window found by its title, its geometry, the close box.
class XServer
{
public:
    XServer() : m_pDisplay(XOpenDisplay(nullptr)) { s_previousHandler = XSetErrorHandler(&ignoreVanishedWindow); }
    ~XServer()
    {
        if (m_pDisplay != nullptr)
            XCloseDisplay(m_pDisplay);
        XSetErrorHandler(s_previousHandler);
    }
    bool open() const { return m_pDisplay != nullptr; }

    // The program's splash may close between the listing of the windows and the question for its
    // name: that window's BadWindow is not a fault, and Xlib's default would end the test.
    static int ignoreVanishedWindow(Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow || s_previousHandler == nullptr)
            return 0;
        return s_previousHandler(display, error);
    }
    static inline XErrorHandler s_previousHandler = nullptr;

    // The top-level window of that title, the largest when the program shows more than one (a
    // dialog takes the program's title too); with a size, only a window of that size. A null
    // title takes a window of any title or none (the splash has none). Under a window manager the
    // program's windows sit inside the manager's frames, one level below the screen's.
    Window findWindow(const char* title, QV::GP::Point only = QV::GP::Point(0, 0))
    {
        Window found = 0;
        long foundArea = 0;
        findWindowBelow(DefaultRootWindow(m_pDisplay), title, only, 2, found, foundArea);
        return found;
    }
    QV::GP::Point origin(Window window)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
        return QV::GP::Point(x, y);
    }
    QV::GP::Point size(Window window)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, window, &attributes);
        return QV::GP::Point(attributes.width, attributes.height);
    }
    void move(Window window, int x, int y)
    {
        XMoveWindow(m_pDisplay, window, x, y);
        XFlush(m_pDisplay);
    }
    void resize(Window window, int width, int height)
    {
        XResizeWindow(m_pDisplay, window, unsigned(width), unsigned(height));
        XFlush(m_pDisplay);
    }
    // What a window manager sends when the user clicks the close box.
    void close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
        XFlush(m_pDisplay);
    }
    // Whether the window answers a window manager's ping (_NET_WM_PING) within the bound: its
    // program's event loop answers on the main thread, so a window whose main thread is held
    // elsewhere does not, and a desktop would call it not responding.
    bool answersPing(Window window, std::chrono::milliseconds bound)
    {
        const Atom protocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(m_pDisplay, "_NET_WM_PING", False);
        const Window root = DefaultRootWindow(m_pDisplay);
        // The answer goes to the root window, to the clients that watch its children.
        XSelectInput(m_pDisplay, root, SubstructureNotifyMask);
        const long stamp = ++m_lastPing;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = long(window);
        XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
        XFlush(m_pDisplay);
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end)
        {
            while (XPending(m_pDisplay) > 0)
            {
                XEvent answer{};
                XNextEvent(m_pDisplay, &answer);
                if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
                    Atom(answer.xclient.data.l[0]) == ping && answer.xclient.data.l[1] == stamp)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void findWindowBelow(Window parentWindow, const char* title, QV::GP::Point only, int levels, Window& found,
                         long& foundArea)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_pDisplay, parentWindow, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned i = 0; i < count; ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes;
            const bool named = XFetchName(m_pDisplay, children[i], &name) != 0 && name != nullptr;
            if ((title == nullptr || (named && std::strcmp(name, title) == 0)) &&
                XGetWindowAttributes(m_pDisplay, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable &&
                (only.x == 0 || (attributes.width == only.x && attributes.height == only.y)) &&
                long(attributes.width) * attributes.height > foundArea)
            {
                found = children[i];
                foundArea = long(attributes.width) * attributes.height;
            }
            if (named)
                XFree(name);
            else if (title != nullptr && levels > 1)
                findWindowBelow(children[i], title, only, levels - 1, found, foundArea);
        }
        if (children != nullptr)
            XFree(children);
    }

    long m_lastPing = 1000;
    Display* m_pDisplay;
};

// One <Entry .../> line of the settings file.
inline std::string settingsEntry(const char* name, int type, const std::string& value)
{
    return "  <Entry Name=\"" + std::string(name) + "\" Type=\"" + std::to_string(type) + "\" Value=\"" + value + "\"/>\n";
}

// The settings file of a program whose window fills a screen of width x height below the menu
// bar and whose OSC takes controls on the local address, with the entries `more` besides.
inline void writeFullWindowSettings(const std::filesystem::path& home, int width, int height, const std::string& more)
{
    testsupport::writeFile(home / "Disqora3" / "Disqora DJ Studio 3 Settings.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DisqoraSettings>\n" +
                               settingsEntry("View.Window.Position.X", 1, "0") +
                               settingsEntry("View.Window.Position.Y", 1, std::to_string(kMenuBar)) +
                               settingsEntry("View.Window.Size.X", 1, std::to_string(width)) +
                               settingsEntry("View.Window.Size.Y", 1, std::to_string(height - kMenuBar)) +
                               settingsEntry("Sync.OSC.LocalIP.OnOff", 0, "1") +
                               settingsEntry("Sync.OSC.ReceiveControls.OnOff", 0, "1") + more + "</DisqoraSettings>\n");
}

// While the program loads its collection a slow load's window takes all input, so the user waits
// until the program started last has loaded it before the next click or key (at most a minute of
// the ordinary build).
inline void waitWhileLoading()
{
    Program* program = Program::current();
    if (program == nullptr)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60 * testsupport::kSlowBuildFactor);
    while (std::chrono::steady_clock::now() < end && program->running() && !program->collectionLoaded())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A click as the user's mouse makes it (xdotool).
inline bool clickAt(int x, int y, int button)
{
    waitWhileLoading();
    return testsupport::runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                                    std::to_string(button)})
               .exitCode == 0;
}

// Any other xdotool command (keys, typing, double clicks).
inline void xdotool(const std::vector<std::string>& arguments)
{
    waitWhileLoading();
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::runCommand(argv);
}

// One pixel of the screen as 0xAARRGGBB, 0 when it cannot be read.
inline uint32_t screenPixel(int x, int y)
{
    std::vector<uint32_t> pixels;
    return screengrab::grab(x, y, 1, 1, pixels) ? pixels[0] : 0;
}

// The pixels of an area of the screen that pass the test, -1 when it cannot be read; a small
// area, as a loaded machine takes long over the whole screen.
inline int countPixels(int left, int top, int width, int height, bool (*test)(uint32_t))
{
    std::vector<uint32_t> pixels;
    if (!screengrab::grab(left, top, width, height, pixels))
        return -1;
    return int(std::count_if(pixels.begin(), pixels.end(), test));
}

// Asks done() every 100 ms until it holds or the time is up: seconds of the ordinary test build,
// times testsupport::kSlowBuildFactor. The limit is a time on the clock, not a count of questions,
// as a question (a grab of the whole screen) takes a second and more on a loaded machine.
template <class Fn> bool waitFor(Fn&& done, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * testsupport::kSlowBuildFactor);
    for (;;)
    {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// As waitFor, while the program runs: false at once when it has ended, so that a program that
// stopped (ThreadSanitizer ends it at its first report) fails the test with the program's own
// output, rather than a chain of waits that runs the test into CTest's time limit.
template <class Fn> bool waitWhileRunning(Program& program, Fn&& done, int seconds)
{
    return waitFor([&] { return !program.running() || done(); }, seconds) && program.running();
}

// The menus of the window's menu strip: an entry's face, and its highlight under the pointer.
inline bool menuStripFace(uint32_t pixel)
{
    return pixel == 0xFFF7F7F7 || pixel == 0xFF2F6FCF;
}

// A menu of the menu strip is open where an entry's text begins (x, y): most of the 60 by 12
// pixels from there are the entry's face, the rest its text.
inline bool menuOpenAt(int x, int y)
{
    return countPixels(x, y - 6, 60, 12, menuStripFace) > 360;
}

// A dialog of the program has drawn its first picture: its face at one point and the dark panel
// of a text at another (from its top left corner on the screen) show their colours. The window is
// mapped before that, and on a loaded machine a click that comes first reaches a window whose
// buttons take none yet.
inline bool dialogDrawn(QV::GP::Point corner, QV::GP::Point face, QV::GP::Point panel, uint32_t panelColour)
{
    return screenPixel(corner.x + face.x, corner.y + face.y) == 0xFF1E1F22 &&
           screenPixel(corner.x + panel.x, corner.y + panel.y) == panelColour;
}

// The message box (form 5012, 400x160) drawn: its face below the text, the text's panel.
inline bool messageBoxDrawn(QV::GP::Point corner)
{
    return dialogDrawn(corner, QV::GP::Point(8, 116), QV::GP::Point(20, 96), 0xFF0D0E0F);
}

inline int Program::waitExit(int seconds)
{
    waitFor([&] { return !running(); }, seconds);
    return m_bEnded && WIFEXITED(m_iStatus) ? WEXITSTATUS(m_iStatus) : -1;
}

} // namespace programtest
