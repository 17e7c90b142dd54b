// The program as a user starts it, on a real X server at two screen sizes: the main window opens
// with every row of the first layout, is read back and compared at chosen pixels; a resize below
// the minimum ends at the minimum; the close box asks before quitting in the program's own message
// box, answered with the mouse: No keeps the window, Yes ends the program with status 0 and its
// settings stored.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_MAINWINDOW_SHOT";
constexpr uint32_t kFrame = 0xFF303131;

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
        EXPECT_TRUE(waitFor([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20))
            << "the question was never drawn";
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
        // A second in which the program, told No, must not end.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_TRUE(program.running());
        EXPECT_NE(x.findWindow("Disqora 3"), 0u);
        ASSERT_TRUE(ask()) << "no question the second time";
        EXPECT_TRUE(waitFor([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20))
            << "the second question was never drawn";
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

// Layouts chosen over OSC, as a peer drives the window: the select index, the toggle back to the
// previous layout and the per-layout triggers, each checked by the deck row the layout shows
// (layout 2 holds decks A and B in the small style).
class LayoutsOverOsc : public TempFolderTest
{
protected:
    void run()
    {
        if (xvfbshot::shotPath(kLayoutShotVariable) == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        if (!testsupport::haveTool("oscsend"))
            GTEST_SKIP() << "oscsend is not installed";
        constexpr int width = 1280, height = 800;
        const std::filesystem::path home = m_dir.path() / "home";
        const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        programtest::writeOscPreferences(home, "layout-test", port);
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(home, width, height,
                        "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                        "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                        "  <Entry Name=\"View.ScreenSet.1\" Type=\"7\" "
                        "Value=\"Layout #2;0;1;1;1;1;1;1;1;small;small;0;0;0;1;0;1;1\"/>\n");
        ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120));
        std::vector<uint32_t> pixels;
        // The deck row ends where the lower bar starts: three rows of frame, its two-pixel line in
        // the panel colour, then frame again (the bar is the only place the column shows that).
        const int deckTop = kMenuBar + 140;
        constexpr uint32_t kBarLine = 0xFF2B2D31;
        auto deckRowHeight = [&]
        {
            if (!screengrab::grab(0, 0, width, height, pixels))
                return -1;
            auto at = [&](int y) { return pixels[size_t(y) * width + 20]; };
            for (int y = deckTop + 3; y + 2 < height; ++y)
                if (at(y - 3) == kFrame && at(y - 1) == kFrame && at(y) == kBarLine && at(y + 1) == kBarLine &&
                    at(y + 2) == kFrame)
                    return y - 3 - deckTop;
            return -1;
        };
        ASSERT_TRUE(waitFor([&] { return deckRowHeight() == 300; }, 60)) << deckRowHeight();
        struct Step
        {
            const char* address;
            int argument, rowHeight;
        };
        const Step steps[] = {{"/Disqora.Window.Layout.Select", 1, 140},
                              {"/Disqora.Window.Layout.Toggle", 1, 300},
                              {"/Disqora.Window.Layout.2", 1, 140},
                              {"/Disqora.Window.Layout.1", 1, 300}};
        ASSERT_TRUE(waitFor([&] { return testsupport::udpPortBound(port); }, 60)) << "the OSC port never opened";
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.address);
            // The port takes messages a moment after it opens: the message goes again, after a wait
            // long enough that a toggle is not sent twice, until the window follows.
            auto lastSent = std::chrono::steady_clock::time_point{};
            const bool followed = waitFor(
                [&]
                {
                    if (std::chrono::steady_clock::now() - lastSent > std::chrono::seconds(10))
                    {
                        lastSent = std::chrono::steady_clock::now();
                        testsupport::runCommand({"oscsend", "127.0.0.1", std::to_string(port), step.address, "i",
                                                 std::to_string(step.argument)});
                    }
                    return deckRowHeight() == step.rowHeight;
                },
                30);
            EXPECT_TRUE(followed) << "the deck row is " << deckRowHeight() << " high";
        }
        xvfbshot::writePPM(xvfbshot::shotPath(kLayoutShotVariable), pixels.data(), width, height);
    }
    static constexpr const char* kLayoutShotVariable = "DISQORA_LAYOUTS_SHOT";
};

// The first start stores no geometry: the window takes the whole screen below its menu strip.
class FirstStart : public TempFolderTest
{
protected:
    void run()
    {
        if (xvfbshot::shotPath(kFirstStartShotVariable) == nullptr)
            GTEST_SKIP() << "runs on the X server its parent test starts";
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(m_dir.path() / "home", 0, 0);
        Window window = 0;
        ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120));
        EXPECT_TRUE(waitFor([&] { return x.size(window) == QV::GP::Point(1280, 800) && x.origin(window) == QV::GP::Point(0, 0); }, 30))
            << x.size(window).x << "x" << x.size(window).y << " at " << x.origin(window).x << "," << x.origin(window).y;
        // Drawn over the whole screen: the frame shows at the right edge too.
        std::vector<uint32_t> pixels;
        const bool drawn = waitFor(
            [&]
            {
                return screengrab::grab(0, 0, 1280, 800, pixels) && pixels[size_t(kMenuBar + 30) * 1280 + 4] == kFrame &&
                       pixels[size_t(kMenuBar + 2) * 1280 + 1277] == kFrame;
            },
            60);
        xvfbshot::writePPM(xvfbshot::shotPath(kFirstStartShotVariable), pixels.data(), 1280, 800);
        EXPECT_TRUE(drawn);
    }
    static constexpr const char* kFirstStartShotVariable = "DISQORA_FIRSTSTART_SHOT";
};

} // namespace

TEST_F(FirstStart, TheWindowTakesTheScreen)
{
    run();
}

TEST(FirstStartOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer("DISQORA_FIRSTSTART_SHOT", "firststart-1280x800.ppm", "FirstStart.TheWindowTakesTheScreen",
                           "1280x800x24");
}

TEST_F(LayoutsOverOsc, SelectToggleAndTriggers)
{
    run();
}

TEST(LayoutsOverOscOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer("DISQORA_LAYOUTS_SHOT", "layouts-osc-1280x800.ppm", "LayoutsOverOsc.SelectToggleAndTriggers",
                           "1280x800x24");
}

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
