// The layouts in the program as a user meets them, on a real X server with a real mouse and
// keyboard (xdotool): every layout of the View menu's "Layouts" keeps the window and its footer on
// the screen, at 1280x800 and 1920x1080, and the size stored at the end never exceeds the screen;
// each of the "Configure Layout" switches of the browser and the pitch fader shows and hides its
// part (told by the program's trace log and seen at chosen pixels); the layout's name is typed
// into the header; the quit question opens over the middle of the window; a mini view stored off
// the screen opens on it and the View menu brings the window back.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_LAYOUTS_TABLE_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
// The footer's about button: its dark bottom edge on the screen's third row from the bottom, 52
// pixels from the right edge (the skin anchors the button to the right).
constexpr uint32_t kButtonEdge = 0xFF0C0D0E;
constexpr uint32_t kMenuBorder = 0xFF8C8C8C;
constexpr uint32_t kMenuColour = 0xFFF7F7F7;
constexpr uint32_t kMenuHighlight = 0xFF2F6FCF;
// The View menu's title in the window's menu strip, and its entries' rows.
constexpr int kViewTitleX = 100;
constexpr int kLayoutsY = 36;
constexpr int kConfigureY = 56;

// The ten stored layouts: name; locked; browser buttons; details; messages; mixer channel, EQ,
// FX and master; A/B and C/D style; (unused); decks C and D; details page; progress strip;
// favorites; browser; pitch fader.
struct Layout
{
    const char* text;
    bool browser; // the footer shows with the browser
};
const Layout kLayouts[10] = {
    {"Default;0;1;1;1;1;1;1;1;big;small;0;0;0;1;0;1;1", true},
    {"Four big;0;1;1;1;1;1;1;1;big;big;0;1;0;1;1;1;1", true},
    {"Big and small;0;1;1;1;1;1;1;1;big;small;0;1;0;1;1;1;1", true},
    {"Four small;0;1;1;1;1;1;1;1;small;small;0;1;0;1;1;1;1", true},
    {"Four big bare;0;0;0;0;0;0;0;0;big;big;0;1;0;0;0;1;0", true},
    {"No browser;0;1;1;1;1;1;1;1;big;big;0;1;0;1;1;0;1", false},
    {"Small and big;0;1;1;0;1;1;1;1;small;big;0;1;0;1;1;1;0", true},
    {"Two small;0;0;1;1;1;1;1;1;small;small;0;0;0;1;1;1;1", true},
    {"No details;0;1;0;1;1;1;1;1;big;small;0;1;0;1;0;1;1", true},
    {"Everything off;0;0;0;0;0;0;0;0;small;small;0;0;0;0;0;1;0", true},
};

std::string layoutSettings()
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += programtest::settingsEntry(("View.ScreenSet." + std::to_string(i)).c_str(), 7, kLayouts[i].text);
    return text;
}

// The program's trace lines (the layout passes and the browser's parts) go to its log.
void traceInTheLog(const std::filesystem::path& home)
{
    std::filesystem::create_directories(home / ".config" / "disqora");
    testsupport::writeFile(home / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs",
                           "disqora-preferences 1\ni\tLog.Verbosity\t3\n");
}

class LayoutsProgram : public TempFolderTest
{
protected:
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::string log() const { return testsupport::readFile(home() / "Disqora3" / "Disqora DJ Studio 3.log"); }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The last line of the log that holds what.
    std::string lastLine(const std::string& what) const
    {
        const std::string text = log();
        const size_t at = text.rfind(what);
        if (at == std::string::npos)
            return {};
        return text.substr(at, text.find('\n', at) - at);
    }

    bool grab()
    {
        return screengrab::grab(0, 0, m_width, m_height, m_pixels);
    }
    uint32_t at(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
    void shot(const std::string& suffix)
    {
        if (const char* path = xvfbshot::shotPath(kShotVariable))
            xvfbshot::writePPM(suffix.empty() ? std::string(path) : std::string(path) + suffix + ".ppm",
                               m_pixels.data(), m_width, m_height);
    }

    // The right edge of the open View menu: its border on the row of "Configure Layout".
    int viewMenuRight()
    {
        for (int tries = 0; tries < 50; ++tries)
        {
            if (grab())
                for (int x = kViewTitleX + 40; x < m_width - 1; ++x)
                    if (at(x, kConfigureY) == kMenuBorder)
                        return x;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // View, then a submenu entry (its row y), then the entry of the submenu at row entryY.
    void chooseFromView(int submenuY, int entryY)
    {
        programtest::xdotool({"mousemove", std::to_string(kViewTitleX), "11", "click", "1"});
        const int right = viewMenuRight();
        ASSERT_GT(right, 0) << "the View menu did not open";
        programtest::xdotool({"mousemove", std::to_string(right - 20), std::to_string(submenuY)});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        programtest::xdotool({"mousemove", std::to_string(right + 40), std::to_string(entryY)});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        programtest::xdotool({"click", "1"});
    }
    void chooseLayout(int number) { chooseFromView(kLayoutsY, kLayoutsY + 20 * (number - 1)); }
    // Entries of "Configure Layout" by their row: the separators are 9 pixels high.
    void configure(int index)
    {
        const int separators = index > 10 ? 2 : index > 6 ? 1 : 0;
        chooseFromView(kConfigureY, 56 + 20 * (index - separators) + 9 * separators);
    }
    // Pixels of an area that differ from the same area of an earlier screen.
    int changed(const std::vector<uint32_t>& before, int left, int top, int width, int height) const
    {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                n += before[size_t(y) * size_t(m_width) + size_t(x)] != at(x, y) ? 1 : 0;
        return n;
    }

    // The close box's question, answered Yes; the program ends and its settings are read.
    void quit(XServer& x, Window window, Program& program, bool centred)
    {
        const QV::GP::Point box(400, 160);
        Window question = 0;
        x.close(window);
        ASSERT_TRUE(waitFor([&] { return (question = x.findWindow("Disqora 3", box)) != 0; }, 20)) << "no question";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const QV::GP::Point corner = x.origin(question);
        if (centred)
        {
            // Over the middle of the main window's client area, not at the framework's corner.
            const QV::GP::Point main = x.origin(window), size = x.size(window);
            EXPECT_NEAR(corner.x, main.x + (size.x - box.x) / 2, 2);
            EXPECT_NEAR(corner.y, main.y + kMenuBar + (size.y - kMenuBar - box.y) / 2, 2 + kMenuBar);
            grab();
            shot("-question");
        }
        programtest::xdotool({"mousemove", std::to_string(corner.x + 244), std::to_string(corner.y + 140), "click", "1"});
        EXPECT_EQ(program.waitExit(60), 0);
    }
    int storedInt(const std::string& settings, const char* key) const
    {
        const std::string marker = std::string("Name=\"") + key + "\" Type=\"1\" Value=\"";
        const size_t found = settings.find(marker);
        return found == std::string::npos ? -1 : std::stoi(settings.substr(found + marker.size()));
    }

    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;

public:
    // Every layout of the View menu at one screen size: the window stays the screen's and its
    // footer ends on the screen's bottom rows.
    void everyLayout(int width, int height)
    {
        if (xvfbshot::shotPath(kShotVariable) == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        m_width = width;
        m_height = height;
        traceInTheLog(home());
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(home(), width, height, layoutSettings());
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return grab() && at(4, kMenuBar + 30) == kFrame; }, 60))
            << "the window was never drawn";
        for (int number = 1; number <= 10; ++number)
        {
            SCOPED_TRACE(kLayouts[number - 1].text);
            const std::string selected = "Layout " + std::to_string(number) + " selected: ";
            const int passes = count(log(), selected);
            chooseLayout(number);
            ASSERT_TRUE(waitWhileRunning(program, [&] { return count(log(), selected) > passes; }, 30))
                << "layout " << number << " was never chosen";
            // The menu closes and the window draws the layout over it.
            auto menuShows = [&](int x, int y) { return at(x, y) == kMenuColour || at(x, y) == kMenuHighlight; };
            ASSERT_TRUE(waitFor([&] { return grab() && !menuShows(kViewTitleX + 20, 90) && !menuShows(260, 100); }, 30))
                << "the menu stays on the screen";
            const bool browser = kLayouts[number - 1].browser;
            const bool footer = waitFor(
                [&]
                {
                    return grab() && (!browser || at(width - 52, height - 3) == kButtonEdge) &&
                           at(4, kMenuBar + 30) == kFrame;
                },
                20);
            shot("-layout" + std::to_string(number));
            EXPECT_TRUE(footer) << "the footer is not at the screen's bottom in layout " << number << std::hex << " "
                                << at(width - 52, height - 3);
            EXPECT_EQ(x.size(window), QV::GP::Point(width, height));
            EXPECT_EQ(x.origin(window), QV::GP::Point(0, 0));
        }
        shot("");
        quit(x, window, program, false);
        const std::string settings = testsupport::readFile(program.settings());
        EXPECT_EQ(storedInt(settings, "View.Window.Size.X"), width);
        EXPECT_EQ(storedInt(settings, "View.Window.Size.Y"), height - kMenuBar);
        EXPECT_EQ(storedInt(settings, "View.ScreenSet.Selected"), 9);
    }

    // The browser's switches and the pitch fader of the first layout, the layout's name typed in
    // the header, and the quit question.
    void switchesAndName()
    {
        if (xvfbshot::shotPath(kShotVariable) == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        m_width = 1280;
        m_height = 800;
        traceInTheLog(home());
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(home(), m_width, m_height);
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return grab() && at(4, kMenuBar + 30) == kFrame; }, 60));
        ASSERT_TRUE(waitFor([&] { return !lastLine("Browser parts:").empty(); }, 30)) << log();
        shot("-switches-start");
        // The browser lies under the first layout's rows: header 44, details 88, bar 8, decks 300,
        // bar 8; its own margin is 4 and the footer under it is 28 high.
        const int top = kMenuBar + 44 + 88 + 8 + 300 + 8;
        const int bottom = m_height - 28 - 4;
        struct Switch
        {
            int index;
            const char* what;
            const char* on;
            const char* off;
            bool first;
            int left, top, width, height;
        };
        const Switch switches[] = {
            {3, "progress strip", "progress 1", "progress 0", true, 4, bottom - 20, 236, 20},
            {4, "favorites bar", "favorites 1", "favorites 0", false, 248, bottom - 40, 600, 40},
            {5, "button bars", "buttons 1", "buttons 0", true, 4 + 168, top + 4, 68, 120},
        };
        for (const Switch& s : switches)
        {
            SCOPED_TRACE(s.what);
            for (bool shown : {!s.first, s.first})
            {
                ASSERT_TRUE(grab());
                const std::vector<uint32_t> before = m_pixels;
                configure(s.index);
                const char* state = shown ? s.on : s.off;
                EXPECT_TRUE(waitWhileRunning(
                    program, [&] { return lastLine("Browser parts:").find(state) != std::string::npos; }, 20))
                    << lastLine("Browser parts:");
                EXPECT_TRUE(waitFor([&] { return grab() && changed(before, s.left, s.top, s.width, s.height) > 40; }, 20))
                    << "nothing changed where the " << s.what << " stands";
                shot(std::string("-") + (shown ? "on-" : "off-") + std::to_string(s.index));
            }
        }
        // The pitch fader off: the deck's tempo bar takes its knob, the pitch form's place goes
        // to the decks (at 1280 pixels A's pitch form stands right of its deck form, from 304).
        {
            ASSERT_TRUE(grab());
            const std::vector<uint32_t> before = m_pixels;
            configure(11);
            EXPECT_TRUE(waitFor([&] { return grab() && changed(before, 300, kMenuBar + 160, 36, 260) > 200; }, 20));
            shot("-pitch-off");
            configure(11);
            EXPECT_TRUE(waitFor([&] { return grab() && changed(before, 300, kMenuBar + 160, 36, 260) < 40; }, 20));
        }

        // The layout's name, typed into the header's field (centred in the header) over the whole
        // name a double click selects, then Return.
        const int fieldX = m_width / 2, fieldY = kMenuBar + 22;
        programtest::xdotool({"mousemove", std::to_string(fieldX), std::to_string(fieldY), "click", "--repeat", "2",
                              "--delay", "80", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        programtest::xdotool({"type", "--delay", "60", "Warm up"});
        programtest::xdotool({"key", "Return"});
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ASSERT_TRUE(grab());
        shot("");
        quit(x, window, program, true);
        const std::string settings = testsupport::readFile(program.settings());
        EXPECT_NE(settings.find("Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Warm up;0;"), std::string::npos)
            << settings.substr(0, 4000);
        // The switches went back as they were: strip and buttons on, favorites off, pitch fader on.
        const size_t layout = settings.find("Name=\"View.ScreenSet.0\"");
        EXPECT_NE(settings.find("Value=\"Warm up;0;1;1;1;1;1;1;1;big;small;0;0;0;1;0;1;1"), std::string::npos)
            << (layout != std::string::npos ? settings.substr(layout, 120) : settings);
    }

    // A mini view stored with its place far off the screen opens on the screen, and the View
    // menu's "Mini View" brings the whole window back.
    void miniView()
    {
        if (xvfbshot::shotPath(kShotVariable) == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        m_width = 1280;
        m_height = 800;
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(home(), 1024, 685 + kMenuBar,
                        programtest::settingsEntry("View.Window.Mini.Enabled", 0, "1") +
                            programtest::settingsEntry("View.Window.Mini.X", 1, "5000") +
                            programtest::settingsEntry("View.Window.Mini.Y", 1, "3000") +
                            programtest::settingsEntry("View.Window.Mini.Restore.Pos.X", 1, "40") +
                            programtest::settingsEntry("View.Window.Mini.Restore.Pos.Y", 1, "60") +
                            programtest::settingsEntry("View.Window.Mini.Restore.Size.X", 1, "4000") +
                            programtest::settingsEntry("View.Window.Mini.Restore.Size.Y", 1, "3000"));
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120));
        auto onScreen = [&]
        {
            const QV::GP::Point o = x.origin(window), s = x.size(window);
            return o.x >= 0 && o.y >= 0 && o.x + s.x <= m_width && o.y + s.y <= m_height;
        };
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_TRUE(waitFor(onScreen, 20)) << x.origin(window).x << "," << x.origin(window).y << " "
                                           << x.size(window).x << "x" << x.size(window).y;
        ASSERT_TRUE(grab());
        shot("-mini");
        // View, then "Mini View" (under "Fullscreen"), in the window's menu strip.
        const QV::GP::Point o = x.origin(window);
        programtest::xdotool({"mousemove", std::to_string(o.x + kViewTitleX), std::to_string(o.y + 11), "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        programtest::xdotool({"mousemove", std::to_string(o.x + kViewTitleX + 30), std::to_string(o.y + 104), "click", "1"});
        // Back with every row, at the restore size cut to the screen.
        EXPECT_TRUE(waitFor([&] { return grab() && onScreen() && at(x.origin(window).x + 4, x.origin(window).y + kMenuBar + 30) == kFrame; }, 30));
        shot("");
        EXPECT_TRUE(onScreen());
        EXPECT_EQ(x.size(window), QV::GP::Point(m_width, m_height));
        quit(x, window, program, false);
        const std::string settings = testsupport::readFile(program.settings());
        EXPECT_LE(storedInt(settings, "View.Window.Size.X"), m_width);
        EXPECT_LE(storedInt(settings, "View.Window.Size.Y"), m_height - kMenuBar);
        EXPECT_NE(settings.find("Name=\"View.Window.Mini.Enabled\" Type=\"0\" Value=\"0\""), std::string::npos);
    }
};

} // namespace

TEST_F(LayoutsProgram, EveryLayoutAt1280x800)
{
    everyLayout(1280, 800);
}

TEST_F(LayoutsProgram, EveryLayoutAt1920x1080)
{
    everyLayout(1920, 1080);
}

TEST_F(LayoutsProgram, SwitchesNameAndQuestion)
{
    switchesAndName();
}

TEST_F(LayoutsProgram, MiniViewOffTheScreen)
{
    miniView();
}

TEST(LayoutsProgramOnTheXServer, EveryLayoutAt1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "layouts-1280x800", "LayoutsProgram.EveryLayoutAt1280x800", "1280x800x24");
}

TEST(LayoutsProgramOnTheXServer, EveryLayoutAt1920x1080)
{
    xvfbshot::runOnXServer(kShotVariable, "layouts-1920x1080", "LayoutsProgram.EveryLayoutAt1920x1080", "1920x1080x24");
}

TEST(LayoutsProgramOnTheXServer, SwitchesNameAndQuestion)
{
    xvfbshot::runOnXServer(kShotVariable, "layouts-switches", "LayoutsProgram.SwitchesNameAndQuestion", "1280x800x24");
}

TEST(LayoutsProgramOnTheXServer, MiniViewOffTheScreen)
{
    xvfbshot::runOnXServer(kShotVariable, "layouts-mini", "LayoutsProgram.MiniViewOffTheScreen", "1280x800x24");
}
