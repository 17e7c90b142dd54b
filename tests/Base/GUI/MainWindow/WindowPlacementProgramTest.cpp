// The main window's place on a real desktop, as a user meets it, with openbox managing the screen
// and without a window manager: from the first start, through every layout of the View menu, full
// screen on and off three times, the mini view on and off, SETUP, to a start after a quit from a
// maximised window, the whole window (the window manager's frame with its title bar, not only the
// program's client) lies on the screen, and the rows fill the client down to the footer. Under
// openbox the walk ends with another program destroying the main window: SIGTERM still ends the
// program and its lock file goes.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::waitWhileRunning;

namespace
{

constexpr const char* kShotVariable = "DISQORA_PLACEMENT_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
// The footer's about button: its dark bottom edge 3 rows above the client's bottom, 52 pixels
// left of its right edge.
constexpr uint32_t kButtonEdge = 0xFF0C0D0E;
constexpr uint32_t kMenuBorder = 0xFF8C8C8C;
constexpr uint32_t kMenuColour = 0xFFF7F7F7;
constexpr uint32_t kMenuHighlight = 0xFF2F6FCF;
// The View menu in the window's menu strip, and its entries' rows below the window's top.
constexpr int kViewTitleX = 100;
constexpr int kLayoutsY = 36, kConfigureY = 56, kFullscreenY = 84, kMiniViewY = 104;
// The header's buttons, anchored to the client's right edge: full screen and SETUP.
constexpr int kFullScreenFromRight = 116, kSetupFromRight = 185;
// The mini view's client: the empty mini row.
constexpr QV::GP::Point kMiniClient(480, 100);

void traceInTheLog(const std::filesystem::path& home)
{
    std::filesystem::create_directories(home / ".config" / "disqora");
    testsupport::writeFile(home / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs",
                           "disqora-preferences 1\ni\tLog.Verbosity\t3\n");
}

class WindowPlacementProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", log().c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::string log() const { return testsupport::readFile(home() / "Disqora3" / "Disqora DJ Studio 3.log"); }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // A window of the program by its title, the largest of that title (with a size, only one of
    // that size), wherever the window manager put it.
    Window find(const char* title, QV::GP::Point only = QV::GP::Point(0, 0))
    {
        const testsupport::CommandResult found =
            testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + title + "$"});
        std::istringstream ids(found.output);
        Window best = 0;
        long bestArea = 0;
        for (unsigned long id = 0; ids >> id;)
        {
            const QV::GP::Point size = clientSize(Window(id));
            if (only.x != 0 && size != only)
                continue;
            if (long(size.x) * size.y > bestArea)
            {
                best = Window(id);
                bestArea = long(size.x) * size.y;
            }
        }
        return best;
    }
    QV::GP::Point clientSize(Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_pDisplay, window, &attributes);
        return QV::GP::Point(attributes.width, attributes.height);
    }
    QV::GP::Point clientOrigin(Window window)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
        return QV::GP::Point(x, y);
    }
    // The top-level window that holds the client: the window manager's frame, or the client itself.
    Window topLevel(Window window)
    {
        for (;;)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (XQueryTree(m_pDisplay, window, &root, &parent, &children, &n) == 0)
                return window;
            if (children != nullptr)
                XFree(children);
            if (parent == root || parent == 0)
                return window;
            window = parent;
        }
    }
    // The whole window on the screen, frame and title bar included.
    QV::GP::Rect outer(Window window)
    {
        const Window top = topLevel(window);
        XWindowAttributes a{};
        XGetWindowAttributes(m_pDisplay, top, &a);
        const int border = a.border_width;
        return QV::GP::Rect(a.x, a.y, a.x + a.width + 2 * border, a.y + a.height + 2 * border);
    }
    bool wholeOnScreen(Window window)
    {
        const QV::GP::Rect r = outer(window);
        return r.left() >= 0 && r.top() >= 0 && r.right() <= m_width && r.bottom() <= m_height;
    }
    std::string describe(Window window)
    {
        const QV::GP::Rect r = outer(window);
        const QV::GP::Point o = clientOrigin(window), s = clientSize(window);
        std::ostringstream text;
        text << "frame " << r.left() << "," << r.top() << " " << r.width() << "x" << r.height() << ", client " << o.x
             << "," << o.y << " " << s.x << "x" << s.y;
        return text.str();
    }

    bool grab() { return screengrab::grab(0, 0, m_width, m_height, m_pixels); }
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0;
        return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    }
    void shot(const std::string& step)
    {
        if (const char* path = xvfbshot::shotPath(kShotVariable))
            xvfbshot::writePPM(step.empty() ? std::string(path) : std::string(path) + "-" + step + ".ppm",
                               m_pixels.data(), m_width, m_height);
    }
    // The rows fill the client: the frame colour under the header at the left and the footer's
    // button at the client's bottom right.
    bool rowsFill(Window window, bool footer = true)
    {
        const QV::GP::Point o = clientOrigin(window), s = clientSize(window);
        return grab() && at(o.x + 4, o.y + kMenuBar + 30) == kFrame &&
               (!footer || at(o.x + s.x - 52, o.y + s.y - 3) == kButtonEdge);
    }
    // The step's check: the whole window on the screen and the rows drawn to its bottom.
    void placed(Window window, const std::string& step, bool footer = true)
    {
        SCOPED_TRACE(step);
        const bool drawn = waitFor([&] { return wholeOnScreen(window) && rowsFill(window, footer); }, 20);
        shot(step);
        EXPECT_TRUE(wholeOnScreen(window)) << describe(window);
        EXPECT_TRUE(drawn) << "the rows do not reach the client's bottom: " << describe(window) << std::hex << " "
                           << at(clientOrigin(window).x + clientSize(window).x - 52,
                                 clientOrigin(window).y + clientSize(window).y - 3);
    }

    void menuClick(Window window, int x, int y)
    {
        const QV::GP::Point o = clientOrigin(window);
        programtest::xdotool({"mousemove", std::to_string(o.x + x), std::to_string(o.y + y), "click", "1"});
    }
    // The right edge of the open View menu: its border on the row of "Configure Layout".
    int viewMenuRight(Window window)
    {
        const QV::GP::Point o = clientOrigin(window);
        for (int tries = 0; tries < 50; ++tries)
        {
            if (grab())
                for (int x = o.x + kViewTitleX + 40; x < m_width - 1; ++x)
                    if (at(x, o.y + kConfigureY) == kMenuBorder)
                        return x;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    void chooseLayout(Window window, int number)
    {
        menuClick(window, kViewTitleX, 11);
        const int right = viewMenuRight(window);
        ASSERT_GT(right, 0) << "the View menu did not open";
        const int top = clientOrigin(window).y;
        const int entryY = top + kLayoutsY + 20 * (number - 1);
        programtest::xdotool({"mousemove", std::to_string(right - 20), std::to_string(top + kLayoutsY)});
        ASSERT_TRUE(waitFor([&] { return submenuRow(right, entryY, menuFace) > 50; }, 20)) << "the submenu did not open";
        programtest::xdotool({"mousemove", std::to_string(right + 40), std::to_string(entryY)});
        ASSERT_TRUE(waitFor([&] { return submenuRow(right, entryY, menuLit) > 50; }, 20))
            << "the submenu's entry did not light under the pointer";
        programtest::xdotool({"click", "1"});
    }
    // The submenu opens right of the menu, its first entry on the row of the entry that opens it;
    // pixels of an entry's row there, of its face or its highlight.
    static bool menuFace(uint32_t p) { return p == kMenuColour || p == kMenuHighlight; }
    static bool menuLit(uint32_t p) { return p == kMenuHighlight; }
    static int submenuRow(int menuRight, int entryY, bool (*test)(uint32_t))
    {
        return programtest::countPixels(menuRight + 4, entryY, 100, 1, test);
    }
    void viewEntry(Window window, int entryY)
    {
        menuClick(window, kViewTitleX, 11);
        ASSERT_GT(viewMenuRight(window), 0) << "the View menu did not open";
        menuClick(window, kViewTitleX + 30, entryY);
    }
    void headerButton(Window window, int fromRight)
    {
        const QV::GP::Point o = clientOrigin(window), s = clientSize(window);
        programtest::xdotool({"mousemove", std::to_string(o.x + s.x - fromRight), std::to_string(o.y + kMenuBar + 22),
                              "click", "1"});
    }
    // The close box's question answered Yes; the program ends.
    void quit(Window window, Program& program)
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
        Window question = 0;
        ASSERT_TRUE(waitFor([&] { return (question = find("Disqora 3", {400, 160})) != 0; }, 20)) << "no question";
        ASSERT_TRUE(waitFor([&] { return programtest::messageBoxDrawn(clientOrigin(question)); }, 20))
            << "the question was never drawn";
        EXPECT_TRUE(wholeOnScreen(question)) << describe(question);
        const QV::GP::Point corner = clientOrigin(question);
        programtest::xdotool({"mousemove", std::to_string(corner.x + 244), std::to_string(corner.y + 140), "click", "1"});
        EXPECT_EQ(program.waitExit(60), 0);
    }
    // What the window manager's maximise button does.
    void maximise(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_pDisplay, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = long(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        event.xclient.data.l[2] = long(XInternAtom(m_pDisplay, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        event.xclient.data.l[3] = 1;
        XSendEvent(m_pDisplay, DefaultRootWindow(m_pDisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(m_pDisplay);
    }
    Window waitForMainWindow(Program& program)
    {
        Window window = 0;
        waitFor([&] { return program.running() && (window = find("Disqora 3")) != 0; }, 120);
        return window;
    }

    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
    Display* m_pDisplay = nullptr;

public:
    void walk(bool managed, int width, int height)
    {
        SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"xdotool", "openbox"});
        m_width = width;
        m_height = height;
        std::unique_ptr<testsupport::WindowManager> manager;
        if (managed)
        {
            manager = std::make_unique<testsupport::WindowManager>(m_dir.path() / "openbox");
            ASSERT_TRUE(manager->managing()) << manager->problem();
        }
        programtest::XServer server;
        ASSERT_TRUE(server.open());
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        traceInTheLog(home());

        // 1. The first start, with nothing stored.
        auto program = std::make_unique<Program>(home(), std::vector<std::string>{});
        Window window = waitForMainWindow(*program);
        ASSERT_NE(window, 0ul) << "the main window never showed";
        ASSERT_TRUE(waitWhileRunning(*program, [&] { return rowsFill(window, false); }, 60)) << "never drawn";
        placed(window, "first-start");
        // No runtime folder in this session: the second-start channel takes its fallback quietly.
        EXPECT_EQ(log().find("The second-instance channel is off"), std::string::npos);
        const QV::GP::Point start = clientOrigin(window), startSize = clientSize(window);

        // 2. Every layout of the View menu.
        for (int number = 1; number <= 10; ++number)
        {
            const std::string selected = "Layout " + std::to_string(number) + " selected: ";
            const int passes = count(log(), selected);
            chooseLayout(window, number);
            ASSERT_TRUE(waitWhileRunning(*program, [&] { return count(log(), selected) > passes; }, 30))
                << "layout " << number << " was never chosen";
            placed(window, "layout" + std::to_string(number));
        }
        chooseLayout(window, 1);

        // 3. Full screen on from the View menu and off from the header, three times: the window
        // comes back where it was every time.
        for (int round = 1; round <= 3; ++round)
        {
            SCOPED_TRACE("full screen " + std::to_string(round));
            viewEntry(window, kFullscreenY);
            EXPECT_TRUE(waitFor(
                [&]
                {
                    return clientSize(window) == QV::GP::Point(width, height) &&
                           clientOrigin(window) == QV::GP::Point(0, 0) && rowsFill(window);
                },
                30))
                << describe(window);
            shot("fullscreen" + std::to_string(round));
            headerButton(window, kFullScreenFromRight);
            EXPECT_TRUE(waitFor([&] { return clientOrigin(window) == start && clientSize(window) == startSize; }, 30))
                << describe(window);
            placed(window, "fullscreen-off" + std::to_string(round));
        }

        // 4. The mini view: the window shrinks to its menu strip over the empty mini row, and
        // comes back as it was.
        viewEntry(window, kMiniViewY);
        EXPECT_TRUE(waitFor([&] { return clientSize(window) == QV::GP::Point(kMiniClient.x, kMiniClient.y + kMenuBar); }, 30))
            << describe(window);
        // Its client is the empty row in the frame's colour, not a picture of the rows it had.
        EXPECT_TRUE(waitFor(
            [&]
            {
                const QV::GP::Point o = clientOrigin(window);
                return grab() && at(o.x + 4, o.y + kMenuBar + 4) == kFrame &&
                       at(o.x + kMiniClient.x - 4, o.y + kMenuBar + kMiniClient.y - 4) == kFrame &&
                       at(o.x + kMiniClient.x / 2, o.y + kMenuBar + kMiniClient.y / 2) == kFrame;
            },
            20));
        shot("mini");
        EXPECT_TRUE(wholeOnScreen(window)) << describe(window);
        viewEntry(window, kMiniViewY);
        EXPECT_TRUE(waitFor([&] { return clientSize(window) == startSize; }, 30)) << describe(window);
        placed(window, "mini-off");

        // 5. SETUP: the preferences open centred on the window, wholly on the screen, and the main
        // window stays where it is.
        headerButton(window, kSetupFromRight);
        Window preferences = 0;
        ASSERT_TRUE(waitFor([&] { return (preferences = find("Preferences...")) != 0; }, 30)) << "SETUP opened nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        grab();
        shot("setup");
        {
            const QV::GP::Point main = clientOrigin(window), mainSize = clientSize(window);
            const QV::GP::Point at = clientOrigin(preferences), size = clientSize(preferences);
            EXPECT_NEAR(at.x + size.x / 2, main.x + mainSize.x / 2, 2);
            EXPECT_NEAR(at.y + size.y / 2, main.y + kMenuBar + (mainSize.y - kMenuBar) / 2, 2);
            EXPECT_TRUE(wholeOnScreen(preferences)) << describe(preferences);
        }
        programtest::xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return find("Preferences...") == 0; }, 20));
        EXPECT_EQ(clientOrigin(window), start);
        placed(window, "after-setup");

        // 6. A quit from a maximised window, and the next start.
        if (managed)
        {
            maximise(window);
            EXPECT_TRUE(waitFor([&] { return clientSize(window) != startSize; }, 20)) << describe(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        quit(window, *program);
        // The next start's full screen asks the display for 1024x768 (the preferences' first
        // choice). Xvfb has no mode but its own: the nearest is the screen's, which the window covers.
        {
            const std::filesystem::path file = home() / "Disqora3" / "Disqora DJ Studio 3 Settings.xml";
            std::string text = testsupport::readFile(file);
            const std::string key = "Name=\"Misc.Fullscreen.Mode\"";
            const size_t found = text.find(key);
            if (found != std::string::npos)
                text.erase(text.rfind('<', found), text.find('\n', found) + 1 - text.rfind('<', found));
            text.insert(text.rfind("</DisqoraSettings>"), programtest::settingsEntry("Misc.Fullscreen.Mode", 1, "1"));
            testsupport::writeFile(file, text);
        }
        program = std::make_unique<Program>(home(), std::vector<std::string>{});
        window = waitForMainWindow(*program);
        ASSERT_NE(window, 0ul) << "the main window never showed again";
        ASSERT_TRUE(waitWhileRunning(*program, [&] { return rowsFill(window, false); }, 60)) << "never drawn";
        placed(window, "restart");
        shot("");
        const QV::GP::Point again = clientOrigin(window), againSize = clientSize(window);
        viewEntry(window, kFullscreenY);
        EXPECT_TRUE(waitFor([&] { return clientSize(window) == QV::GP::Point(width, height) && rowsFill(window); }, 30))
            << describe(window);
        shot("fullscreen-mode");
        headerButton(window, kFullScreenFromRight);
        EXPECT_TRUE(waitFor([&] { return clientOrigin(window) == again && clientSize(window) == againSize; }, 30))
            << describe(window);
        placed(window, "fullscreen-mode-off");
        EXPECT_EQ(log().find("Full screen could not be switched on"), std::string::npos);

        // 7. Another program destroys the main window (its frame, under a window manager); the
        // system's request to end still ends the program, which takes its lock with it.
        XDestroyWindow(m_pDisplay, topLevel(window));
        XFlush(m_pDisplay);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program->signal(SIGTERM);
        EXPECT_EQ(program->waitExit(60), 0) << "the program did not end";
        // Its data folder is free again: the lock on the folder's lock file went with it.
        const int lock = open((home() / "Disqora3" / "Disqora DJ Studio 3.lock").c_str(), O_RDWR);
        EXPECT_GE(lock, 0);
        EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the data folder is still locked";
        if (lock >= 0)
            close(lock);
        XCloseDisplay(m_pDisplay);
        m_pDisplay = nullptr;
    }
};

} // namespace

TEST_F(WindowPlacementProgram, UnderOpenboxAt1280x800)
{
    walk(true, 1280, 800);
}

TEST_F(WindowPlacementProgram, UnderOpenboxAt1920x1080)
{
    walk(true, 1920, 1080);
}

TEST_F(WindowPlacementProgram, WithoutAWindowManagerAt1920x1080)
{
    walk(false, 1920, 1080);
}

TEST(WindowPlacementOnTheXServer, UnderOpenboxAt1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "placement-openbox-1280x800", "WindowPlacementProgram.UnderOpenboxAt1280x800",
                           "1280x800x24");
}

TEST(WindowPlacementOnTheXServer, UnderOpenboxAt1920x1080)
{
    xvfbshot::runOnXServer(kShotVariable, "placement-openbox-1920x1080", "WindowPlacementProgram.UnderOpenboxAt1920x1080",
                           "1920x1080x24");
}

TEST(WindowPlacementOnTheXServer, WithoutAWindowManagerAt1920x1080)
{
    xvfbshot::runOnXServer(kShotVariable, "placement-bare-1920x1080", "WindowPlacementProgram.WithoutAWindowManagerAt1920x1080",
                           "1920x1080x24");
}
