// The program as a user starts it, on a real X server at two screen sizes: the main window opens
// with every row of the first layout, is read back and compared at chosen pixels; a resize below
// the minimum ends at the minimum; the close box asks before quitting in the program's own message
// box, answered with the mouse: No keeps the window, Yes ends the program with status 0 and its
// settings stored.
#include "tests/support/TempFolderTest.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XvfbScreenshot.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

constexpr const char* kShotVariable = "DISQORA_MAINWINDOW_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
constexpr int kMenuBar = 22;

// The child's program: started with its own HOME, its settings giving the window the screen.
class Program
{
public:
    Program(const std::filesystem::path& home, int width, int height)
    {
        const std::filesystem::path data = home / "Disqora3";
        std::filesystem::create_directories(data);
        std::string settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DisqoraSettings>\n";
        const std::pair<const char*, int> keys[] = {{"View.Window.Position.X", 0},
                                                    {"View.Window.Position.Y", kMenuBar},
                                                    {"View.Window.Size.X", width},
                                                    {"View.Window.Size.Y", height - kMenuBar}};
        for (const auto& [key, value] : keys)
            settings += "  <Entry Name=\"" + std::string(key) + "\" Type=\"1\" Value=\"" + std::to_string(value) + "\"/>\n";
        settings += "</DisqoraSettings>\n";
        testsupport::writeFile(data / "Disqora DJ Studio 3 Settings.xml", settings);
        m_settings = data / "Disqora DJ Studio 3 Settings.xml";

        // A user's environment: the X server and little else, so nothing of the test run's set-up
        // (its folders, its headless drivers) reaches the program.
        std::vector<std::string> env = {"HOME=" + home.string(), "ASAN_OPTIONS=detect_leaks=0"};
        for (const char* name : {"DISPLAY", "XAUTHORITY", "PATH", "SDL_VIDEODRIVER"})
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
    ~Program()
    {
        if (m_bStarted && !m_bEnded)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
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
    // The exit status once it ended by itself, or -1 when it did not end in time.
    int waitExit(int seconds)
    {
        for (int i = 0; i < seconds * 10 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return m_bEnded && WIFEXITED(m_iStatus) ? WEXITSTATUS(m_iStatus) : -1;
    }
    const std::filesystem::path& settings() const { return m_settings; }

private:
    pid_t m_pid = 0;
    bool m_bStarted = false;
    bool m_bEnded = false;
    int m_iStatus = 0;
    std::filesystem::path m_settings;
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
    // dialog takes the program's title too); with a size, only a window of that size.
    Window findWindow(const char* title, QV::GP::Point only = QV::GP::Point(0, 0))
    {
        Window root = DefaultRootWindow(m_pDisplay), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        long foundArea = 0;
        if (XQueryTree(m_pDisplay, root, &root, &parent, &children, &count) == 0)
            return 0;
        for (unsigned i = 0; i < count; ++i)
        {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(m_pDisplay, children[i], &name) != 0 && name != nullptr)
            {
                if (std::strcmp(name, title) == 0 && XGetWindowAttributes(m_pDisplay, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable &&
                    (only.x == 0 || (attributes.width == only.x && attributes.height == only.y)) &&
                    long(attributes.width) * attributes.height > foundArea)
                {
                    found = children[i];
                    foundArea = long(attributes.width) * attributes.height;
                }
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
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

private:
    Display* m_pDisplay;
};

template <class Fn> bool waitFor(Fn&& done, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class MainWindowProgram : public TempFolderTest
{
protected:
    // Child side: the whole visit at one screen size.
    void visit(int width, int height)
    {
        const char* shot = xvfbshot::shotPath(kShotVariable);
        if (shot == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(m_dir.path() / "home", width, height);
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120))
            << "the main window never showed";

        // Drawn once the frame and the header's dark layout field show where the skin puts them.
        std::vector<uint32_t> pixels;
        const int header = kMenuBar; // under the window's menu strip
        auto at = [&](int px, int py) { return pixels[size_t(py) * size_t(width) + size_t(px)]; };
        const bool drawn = waitFor(
            [&]
            {
                if (!screengrab::grab(0, 0, width, height, pixels))
                    return false;
                ::testing::TestPartResultArray failures;
                {
                    // The window settles after a few moves and resizes; wait for the whole picture.
                    ::testing::ScopedFakeTestPartResultReporter quiet(
                        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                    checkPixels(pixels, width, header);
                }
                return failures.size() == 0 && at(4, header + 30) == kFrame;
            },
            60);
        xvfbshot::writePPM(shot, pixels.data(), width, height);
        ASSERT_TRUE(drawn) << "the window was never drawn; the last screen is in " << shot;
        checkPixels(pixels, width, header);

        // A resize below the minimum ends at the minimum (plus the window's menu strip).
        x.resize(window, 900, 600);
        EXPECT_TRUE(waitFor([&] { return x.size(window) == QV::GP::Point(1024, 685 + kMenuBar); }, 20))
            << x.size(window).x << "x" << x.size(window).y;

        // The close box asks "IDS_MSG_REALLY_QUIT" in the program's message box (form 5012, 400x160,
        // its text on a dark panel, Yes and No at the right) and never closes the window by itself.
        const QV::GP::Point box(400, 160);
        Window question = 0;
        auto ask = [&]
        {
            x.close(window);
            return waitFor([&] { return (question = x.findWindow("Disqora 3", box)) != 0; }, 20);
        };
        auto click = [&](int px, int py)
        {
            const QV::GP::Point corner = x.origin(question);
            testsupport::runCommand(
                {"xdotool", "mousemove", std::to_string(corner.x + px), std::to_string(corner.y + py), "click", "1"});
        };
        ASSERT_TRUE(ask()) << "no question when the window was closed";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const QV::GP::Point corner = x.origin(question);
        std::vector<uint32_t> boxPixels;
        ASSERT_TRUE(screengrab::grab(corner.x, corner.y, box.x, box.y, boxPixels));
        // Its words are drawn: light text on the dark panel's first line.
        bool text = false;
        for (int py = 20; py < 36; ++py)
            for (int px = 24; px < 200; ++px)
                text = text || ((boxPixels[size_t(py) * size_t(box.x) + size_t(px)] >> 8) & 0xFF) > 0xA0;
        EXPECT_TRUE(text) << "the question shows no words";
        click(340, 140); // No
        EXPECT_TRUE(waitFor([&] { return x.findWindow("Disqora 3", box) == 0; }, 20));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(program.running());
        EXPECT_NE(x.findWindow("Disqora 3"), 0u);
        ASSERT_TRUE(ask()) << "no question the second time";
        click(244, 140); // Yes
        EXPECT_EQ(program.waitExit(60), 0);
        const std::string settings = testsupport::readFile(program.settings());
        EXPECT_NE(settings.find("Name=\"View.Window.Size.X\" Type=\"1\" Value=\"1024\""), std::string::npos);
        EXPECT_NE(settings.find("Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout #1;0;1;1;1;1;1;1;1;big;small;0;0;0;1;0;1;1"),
                  std::string::npos);
    }

    // The frame between the panels, the row borders and the header's controls where the skin
    // puts them, at any screen width (the header's middle and right controls move with it).
    static void checkPixels(const std::vector<uint32_t>& pixels, int width, int top)
    {
        auto at = [&](int px, int py) { return pixels[size_t(py) * size_t(width) + size_t(px)]; };
        // Frame: the header's margin, the deck row's left spacer, between messages and details.
        EXPECT_EQ(at(2, top + 2), kFrame);
        EXPECT_EQ(at(3, top + 240), kFrame);
        EXPECT_EQ(at(382, top + 84), kFrame);
        // Row borders: the upper bar's line (the panel colour) under the messages row, then the
        // frame, then the deck panel's dark outline where row 4 starts (header 44 + row 1 88 +
        // bar 8 = 140).
        EXPECT_EQ(at(20, top + 135), 0xFF2B2D31u);
        EXPECT_EQ(at(20, top + 139), kFrame);
        EXPECT_EQ(at(20, top + 140), 0xFF0C0D0Eu);
        EXPECT_NE(at(20, top + 7), kFrame); // the header's panel
        // Header controls: the layout name field (a dark display) in the middle, the about button
        // at the right edge, lighter than the frame.
        const uint32_t field = at(width / 2 - 60, top + 14);
        EXPECT_LT((field >> 16) & 0xFF, 0x20u) << std::hex << field;
        const uint32_t about = at(width - 48, top + 12);
        EXPECT_GT((about >> 16) & 0xFF, 0x33u) << std::hex << about;
    }
};

} // namespace

TEST_F(MainWindowProgram, At1280x800)
{
    visit(1280, 800);
}

TEST_F(MainWindowProgram, At1920x1080)
{
    visit(1920, 1080);
}

TEST(MainWindowOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "mainwindow-1280x800.ppm", "MainWindowProgram.At1280x800", "1280x800x24");
}

TEST(MainWindowOnTheXServer, At1920x1080)
{
    xvfbshot::runOnXServer(kShotVariable, "mainwindow-1920x1080.ppm", "MainWindowProgram.At1920x1080",
                           "1920x1080x24");
}
