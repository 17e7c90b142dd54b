// The display mode full screen takes, on an X server that really switches modes (Xorg's dummy
// driver; Xvfb has one fixed mode): with the preferences' resolution at 1024x768 or 800x600 the
// View menu's "Fullscreen" puts the display in that mode with the window covering it, and the
// header's full-screen button gives the desktop its 1920x1080 back; the current size keeps it.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/DummyXorg.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_FULLSCREEN_MODE_SHOT";
constexpr const char* kModeVariable = "DISQORA_FULLSCREEN_MODE_SETTING";
constexpr uint32_t kFrame = 0xFF303131;
constexpr uint32_t kButtonEdge = 0xFF0C0D0E;
const QV::GP::Point kDesktop(1920, 1080);

// The mode the display shows now, as `xrandr --current` gives it for its connected output.
QV::GP::Point displayMode()
{
    const testsupport::CommandResult r = testsupport::runCommand({"xrandr", "--current"});
    std::smatch m;
    static const std::regex output(R"( connected (?:primary )?(\d+)x(\d+)\+0\+0)");
    if (r.exitCode != 0 || !std::regex_search(r.output, m, output))
        return {};
    return QV::GP::Point(std::stoi(m[1]), std::stoi(m[2]));
}

// The whole screen read back while the display shows that mode: reading more than the screen
// would end the test with an X error.
bool grabScreen(QV::GP::Point mode, std::vector<uint32_t>& pixels)
{
    return displayMode() == mode && screengrab::grab(0, 0, mode.x, mode.y, pixels);
}

std::string describe(QV::GP::Point p)
{
    return std::to_string(p.x) + "x" + std::to_string(p.y);
}

class FullScreenModeProgram : public TempFolderTest
{
protected:
    static Window findWindow(XServer& x)
    {
        const testsupport::CommandResult found = testsupport::runCommand({"xdotool", "search", "--name", "^Disqora 3$"});
        std::istringstream ids(found.output);
        Window best = 0;
        long bestArea = 0;
        for (unsigned long id = 0; ids >> id;)
        {
            const QV::GP::Point size = x.size(Window(id));
            if (long(size.x) * size.y > bestArea)
            {
                best = Window(id);
                bestArea = long(size.x) * size.y;
            }
        }
        return best;
    }
    static uint32_t pixel(const std::vector<uint32_t>& pixels, int width, int px, int py)
    {
        return pixels[size_t(py) * size_t(width) + size_t(px)];
    }
    void run()
    {
        SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"openbox", "xdotool", "xrandr"});
        const std::string shot = xvfbshot::shotPath(kShotVariable);
        const std::string setting = std::getenv(kModeVariable) != nullptr ? std::getenv(kModeVariable) : "255";
        const QV::GP::Point mode = setting == "0" ? QV::GP::Point(800, 600)
                                   : setting == "1" ? QV::GP::Point(1024, 768)
                                                    : kDesktop;
        ASSERT_EQ(displayMode(), kDesktop);
        testsupport::WindowManager manager(m_dir.path() / "openbox");
        ASSERT_TRUE(manager.managing()) << manager.problem();
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(m_dir.path() / "home", 0, 0,
                        programtest::settingsEntry("View.Window.Position.X", 1, "40") +
                            programtest::settingsEntry("View.Window.Position.Y", 1, "60") +
                            programtest::settingsEntry("View.Window.Size.X", 1, "1024") +
                            programtest::settingsEntry("View.Window.Size.Y", 1, "685") +
                            programtest::settingsEntry("Misc.Fullscreen.Mode", 1, setting));
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = findWindow(x)) != 0; }, 120))
            << "the main window never showed";
        ASSERT_TRUE(waitFor([&] { return x.size(window) == QV::GP::Point(1024, 685 + kMenuBar); }, 30))
            << describe(x.size(window));
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(waitFor(
            [&]
            {
                const QV::GP::Point at = x.origin(window);
                return grabScreen(kDesktop, pixels) &&
                       pixel(pixels, kDesktop.x, at.x + 4, at.y + kMenuBar + 30) == kFrame;
            },
            60))
            << "the window was never drawn";
        const QV::GP::Point before = x.origin(window);

        // View, then Fullscreen, in the window's own menu strip.
        ASSERT_TRUE(clickAt(before.x + 100, before.y + 11, 1));
        ASSERT_TRUE(waitFor([&] { return programtest::menuOpenAt(before.x + 100, before.y + 84); }, 20))
            << "the View menu did not open";
        ASSERT_TRUE(clickAt(before.x + 130, before.y + 84, 1));
        EXPECT_TRUE(waitFor(
            [&]
            {
                return displayMode() == mode && x.size(window) == mode && x.origin(window) == QV::GP::Point(0, 0);
            },
            30))
            << "the display shows " << describe(displayMode()) << ", the window is " << describe(x.size(window))
            << " at " << x.origin(window).x << "," << x.origin(window).y << "; wanted " << describe(mode);
        // The rows fill the mode: the frame at its right edge and the footer's about button on
        // its third row from the bottom. At 800 pixels the skin has no room for the header's and
        // the footer's buttons on the right.
        const bool narrow = mode.x < 1024;
        const bool whole = waitFor(
            [&]
            {
                return grabScreen(mode, pixels) &&
                       pixel(pixels, mode.x, mode.x - 3, kMenuBar + 2) == kFrame &&
                       pixel(pixels, mode.x, 4, kMenuBar + 30) == kFrame &&
                       (narrow || pixel(pixels, mode.x, mode.x - 52, mode.y - 3) == kButtonEdge);
            },
            30);
        if (pixels.size() == size_t(mode.x) * size_t(mode.y))
            xvfbshot::writePPM(shot, pixels.data(), mode.x, mode.y);
        EXPECT_TRUE(whole) << "the full screen is not the whole window; the screen is in " << shot;

        // The header's full-screen button (the skin anchors it 148 pixels from the right edge),
        // or where the skin shows none the View menu again.
        if (narrow)
        {
            ASSERT_TRUE(clickAt(100, 11, 1));
            ASSERT_TRUE(waitFor([] { return programtest::menuOpenAt(100, 84); }, 20)) << "the View menu did not open";
            ASSERT_TRUE(clickAt(130, 84, 1));
        }
        else
            ASSERT_TRUE(clickAt(mode.x - 116, kMenuBar + 22, 1));
        EXPECT_TRUE(waitFor(
            [&]
            {
                return displayMode() == kDesktop && x.size(window) == QV::GP::Point(1024, 685 + kMenuBar) &&
                       x.origin(window) == before;
            },
            30))
            << "the display shows " << describe(displayMode()) << ", the window is " << describe(x.size(window))
            << " at " << x.origin(window).x << "," << x.origin(window).y;
        const bool back = waitFor(
            [&]
            {
                return grabScreen(kDesktop, pixels) &&
                       pixel(pixels, kDesktop.x, before.x + 4, before.y + kMenuBar + 30) == kFrame &&
                       // The rows follow: the header's about button at the window's right edge,
                       // lighter than the frame.
                       ((pixel(pixels, kDesktop.x, before.x + 1024 - 48, before.y + kMenuBar + 12) >> 16) & 0xFF) > 0x33 &&
                       pixel(pixels, kDesktop.x, kDesktop.x - 20, kDesktop.y - 10) != kFrame;
            },
            30);
        if (pixels.size() == size_t(kDesktop.x) * size_t(kDesktop.y))
            xvfbshot::writePPM(shot + ".after.ppm", pixels.data(), kDesktop.x, kDesktop.y);
        EXPECT_TRUE(back) << "the window did not come back; the screen is in " << shot << ".after.ppm";
        EXPECT_TRUE(program.running());
    }
};

// Runs the child test on a fresh Xorg server of its own with the preference at that value.
void runOnXorg(const std::string& setting, const std::string& shotName)
{
    if (const std::string missing = testsupport::DummyXorg::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    for (const char* tool : {"openbox", "xdotool", "xrandr"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    testsupport::TempDir folder;
    testsupport::DummyXorg server(folder.path());
    ASSERT_FALSE(server.display().empty()) << "Xorg did not start:\n" << server.log();
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path shot = self.parent_path() / shotName;
    std::filesystem::remove(shot);
    const testsupport::CommandResult result = testsupport::runCommand(
        {"env", "-u", "XAUTHORITY", "DISPLAY=" + server.display(),
         std::string(plat::NativeWindow::kVideoDriverVariable) + "=x11", "ASAN_OPTIONS=detect_leaks=0",
         std::string(kShotVariable) + "=" + shot.string(), std::string(kModeVariable) + "=" + setting, self.string(),
         "--gtest_filter=FullScreenModeProgram.TheDisplayTakesTheChosenModeAndGetsItsOwnBack"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

} // namespace

TEST_F(FullScreenModeProgram, TheDisplayTakesTheChosenModeAndGetsItsOwnBack)
{
    run();
}

TEST(FullScreenModeOnXorg, At1024x768)
{
    runOnXorg("1", "fullscreen-mode-1024x768.ppm");
}

TEST(FullScreenModeOnXorg, At800x600)
{
    runOnXorg("0", "fullscreen-mode-800x600.ppm");
}

TEST(FullScreenModeOnXorg, AtTheCurrentSize)
{
    runOnXorg("255", "fullscreen-mode-current.ppm");
}
