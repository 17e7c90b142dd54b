// The program as a user starts it, on a real X server at two screen sizes: the main window opens
// with every row of the first layout, is read back and compared at chosen pixels; a resize below
// the minimum ends at the minimum; the close box asks before quitting, and a yes ends the program
// with status 0 and its settings stored.
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/Base/GUI/ProgramWindow.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace
{

constexpr const char* kShotVariable = "DISQORA_MAINWINDOW_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
using programwindow::kMenuBar;
using programwindow::Program;
using programwindow::waitFor;
using programwindow::XServer;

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

        // The close box asks "IDS_MSG_REALLY_QUIT" and never closes the window by itself.
        x.close(window);
        if (testsupport::haveTool("zenity"))
        {
            // The box shows and nobody here answers it: the window stays while it waits.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            EXPECT_TRUE(program.running());
            EXPECT_NE(x.findWindow("Disqora 3"), 0u);
            return;
        }
        // No box can be shown on this server, so the question takes its default, yes: the
        // program stores its settings and ends with status 0.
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
