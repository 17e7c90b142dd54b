// The details area and the messages panel in the program as a user starts it, on a real X server:
// the pages come from the settings ("Details.Page.1" with names the program does not have, which
// are skipped), the console shows the start-up's log, a click on a page button shows that page,
// and a right click on the empty row opens the add-panel menu. Read back and compared at chosen
// pixels, and resting the mouse on a control brings its tooltip's bubble.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_PANELS_SHOT";
constexpr uint32_t kFrame = 0xFF303131;
constexpr uint32_t kHintFace = 0xFF2B2D31;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRowTop = kMenuBar + 44; // under the header
constexpr int kDetailsLeft = 384;      // right of the messages panel

class PanelsProgram : public TempFolderTest
{
protected:
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(kWidth) + size_t(x)]; }
    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, pixels); }
    // The first shot goes where the parent looks for it, the later ones beside it.
    void keep(const std::string& shot, const char* step)
    {
        std::string path = shot;
        if (*step != 0)
            path.insert(path.size() - 4, step);
        xvfbshot::writePPM(path, pixels.data(), kWidth, kHeight);
    }
};

} // namespace

TEST_F(PanelsProgram, PagesFromTheSettingsTheConsoleAndTheMouse)
{
    const char* shot = xvfbshot::shotPath(kShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    // The send effect, which no page can hold, the channel strip of deck C, the key of deck B, a
    // growing separator and the mouse mode, which the separator pushes to the right edge; the
    // page selector leads the page.
    const std::string settings = settingsEntry("Details.Page.1", 7, "Send Effect;Channel;Key;Growing Separator;Mode;") +
                                 settingsEntry("Details.Page.1.Attr", 5, "2;3;2;0;0") + settingsEntry("View.ConsoleMode", 0, "1");
    Program program(m_dir.path() / "home", kWidth, kHeight, settings);
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";

    // The mouse mode ends 4 pixels (the trailing edge) before the window's right edge;
    // the page selector that leads the page stands right of the messages panel.
    const int lastPanelRight = kWidth - 4;
    const bool drawn = waitFor(
        [&]
        {
            return grab() && at(kDetailsLeft + 2, kRowTop + 2) == kFrame &&
                   at(kDetailsLeft + 20, kRowTop + 20) != kFrame && at(lastPanelRight - 20, kRowTop + 20) != kFrame &&
                   at(lastPanelRight + 1, kRowTop + 20) == kFrame;
        },
        60);
    keep(shot, "");
    ASSERT_TRUE(drawn) << "the stored page never showed; the last screen is in " << shot;
    // Between the two: the growing separator's gap, the frame colour all along.
    for (int px = kDetailsLeft + 164 + 228 + 184 + 8; px < lastPanelRight - 176 - 8; px += 37)
        EXPECT_EQ(at(px, kRowTop + 44), kFrame) << px;
    // The lit buttons (the accent's blue is strongest): page 1 and snap.
    for (int x : {kDetailsLeft + 28, lastPanelRight - 176 + 36})
    {
        const uint32_t lit = at(x, kRowTop + 50);
        EXPECT_GT(lit & 0xFF, (lit >> 16) & 0xFF) << x << " " << std::hex << lit;
    }
    // The console page shows the start-up's log: light text on the dark display.
    int light = 0;
    for (int py = kRowTop + 32; py < kRowTop + 76; ++py)
        for (int px = 16; px < 360; ++px)
            light += ((at(px, py) >> 8) & 0xFF) > 0x80 ? 1 : 0;
    EXPECT_GT(light, 40);

    // Resting the mouse on the mode switch for the hint time brings its tooltip's bubble, below
    // and right of the pointer, in the panels' colour with light text.
    ASSERT_EQ(testsupport::runCommand({"xdotool", "mousemove", "332", std::to_string(kRowTop + 16)}).exitCode, 0);
    const bool bubble = waitFor([&] { return grab() && at(352, kRowTop + 40) == kHintFace; }, 20);
    keep(shot, "-tooltip");
    EXPECT_TRUE(bubble) << "no tooltip bubble";

    // A click on page 2 shows the empty page: the mouse mode is gone.
    ASSERT_TRUE(clickAt(kDetailsLeft + 64, kRowTop + 50, 1));
    EXPECT_TRUE(waitFor([&] { return grab() && at(lastPanelRight - 20, kRowTop + 20) == kFrame; }, 20));
    keep(shot, "-page2");
    // A right click on the empty row opens the add-panel menu there.
    const std::vector<uint32_t> before = pixels;
    ASSERT_TRUE(clickAt(900, kRowTop + 40, 3));
    EXPECT_TRUE(waitFor([&] { return grab() && at(910, kRowTop + 50) != before[size_t(kRowTop + 50) * kWidth + 910]; }, 20));
    keep(shot, "-menu");
}

TEST(PanelsOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "panels-1280x800.ppm", "PanelsProgram.PagesFromTheSettingsTheConsoleAndTheMouse",
                           "1280x800x24");
}
