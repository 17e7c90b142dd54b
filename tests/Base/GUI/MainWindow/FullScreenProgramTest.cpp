// Full screen in the program as a user meets it, under a window manager on a real X server: the
// View menu's "Fullscreen" gives the window the whole screen with every row below the menu strip,
// and the header's full-screen button brings it back to the size and place it had, each checked
// by the window's geometry and by pixels of the screen read back.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <sstream>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_FULLSCREEN_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
constexpr uint32_t kButtonEdge = 0xFF0C0D0E;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

class FullScreenProgram : public TempFolderTest
{
protected:
    // The window manager puts the program's window into a frame of its own: the window is found
    // anywhere below the root, the largest of that title.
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
    static uint32_t pixel(const std::vector<uint32_t>& pixels, int px, int py)
    {
        return pixels[size_t(py) * size_t(kScreenWidth) + size_t(px)];
    }
    void run()
    {
        SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"openbox", "xdotool"});
        const char* shot = xvfbshot::shotPath(kShotVariable);
        testsupport::WindowManager manager(m_dir.path() / "openbox");
        ASSERT_TRUE(manager.managing()) << manager.problem();
        XServer x;
        ASSERT_TRUE(x.open());
        // A window smaller than the screen, away from its corner.
        Program program(m_dir.path() / "home", 0, 0,
                        programtest::settingsEntry("View.Window.Position.X", 1, "40") +
                            programtest::settingsEntry("View.Window.Position.Y", 1, "60") +
                            programtest::settingsEntry("View.Window.Size.X", 1, "1024") +
                            programtest::settingsEntry("View.Window.Size.Y", 1, "685"));
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = findWindow(x)) != 0; }, 120))
            << "the main window never showed";
        ASSERT_TRUE(waitFor([&] { return x.size(window) == QV::GP::Point(1024, 685 + kMenuBar); }, 30))
            << x.size(window).x << "x" << x.size(window).y;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(waitFor(
            [&]
            {
                const QV::GP::Point at = x.origin(window);
                return screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels) &&
                       pixel(pixels, at.x + 4, at.y + kMenuBar + 30) == kFrame;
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
                return x.size(window) == QV::GP::Point(kScreenWidth, kScreenHeight) &&
                       x.origin(window) == QV::GP::Point(0, 0);
            },
            30))
            << x.size(window).x << "x" << x.size(window).y << " at " << x.origin(window).x << "," << x.origin(window).y;
        // Every row below the menu strip: the frame at the right edge, and the footer's about
        // button (anchored 72 pixels from the right edge, 2 below the footer's top) with its dark
        // bottom edge on the screen's third row from the bottom.
        const bool whole = waitFor(
            [&]
            {
                return screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels) &&
                       pixel(pixels, kScreenWidth - 3, kMenuBar + 2) == kFrame &&
                       pixel(pixels, 4, kMenuBar + 30) == kFrame &&
                       pixel(pixels, kScreenWidth - 52, kScreenHeight - 3) == kButtonEdge;
            },
            30);
        xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
        EXPECT_TRUE(whole) << "the full screen is not the whole window; the screen is in " << shot << std::hex
                           << " " << pixel(pixels, kScreenWidth - 3, kMenuBar + 2) << " "
                           << pixel(pixels, kScreenWidth - 52, kScreenHeight - 3);

        // The header's full-screen button (the skin anchors it 148 pixels from the right edge).
        ASSERT_TRUE(clickAt(kScreenWidth - 116, kMenuBar + 22, 1));
        EXPECT_TRUE(waitFor(
            [&] { return x.size(window) == QV::GP::Point(1024, 685 + kMenuBar) && x.origin(window) == before; }, 30))
            << x.size(window).x << "x" << x.size(window).y << " at " << x.origin(window).x << "," << x.origin(window).y;
        const bool back = waitFor(
            [&]
            {
                // The rows follow: the header's about button at the window's right edge again,
                // lighter than the frame, and the desktop beside the window.
                return screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels) &&
                       pixel(pixels, before.x + 4, before.y + kMenuBar + 30) == kFrame &&
                       ((pixel(pixels, before.x + 1024 - 48, before.y + kMenuBar + 12) >> 16) & 0xFF) > 0x33 &&
                       pixel(pixels, kScreenWidth - 20, kScreenHeight - 10) != kFrame;
            },
            30);
        xvfbshot::writePPM(std::string(shot) + ".after.ppm", pixels.data(), kScreenWidth, kScreenHeight);
        EXPECT_TRUE(back) << "the window did not come back; the screen is in " << shot << ".after.ppm";
        EXPECT_TRUE(program.running());
    }
};

} // namespace

TEST_F(FullScreenProgram, TheViewMenuEntersAndTheHeaderButtonLeaves)
{
    run();
}

TEST(FullScreenOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "fullscreen-1280x800.ppm", "FullScreenProgram.TheViewMenuEntersAndTheHeaderButtonLeaves",
                           "1280x800x24");
}
