// A panel pinned to a deck with its deck selector, and the tooltips of the main window's forms, in
// the program as a user starts it on a real X server at 1280x800. Two "Loop Set" panels follow
// deck A, which has the focus; the second one's selector pins it to deck B, and its length "8" then
// selects deck B's loop length and not deck A's, as the first panel shows when pinned to B too.
// Resting the mouse on the header's SETUP, a deck button and a mixer knob brings the bubble, and
// the messages panel shows the tooltip's text from its first letter on.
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

constexpr const char* kShotVariable = "DISQORA_PINNED_PANEL_SHOT";
constexpr uint32_t kHintFace = 0xFF2B2D31;
constexpr uint32_t kScrollHandle = 0xFF516861; // a text field's scroll bar
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRowTop = kMenuBar + 44; // the details row, under the header
constexpr int kFirstPanel = 384 + 164; // right of the messages panel and the page selector
constexpr int kLoopSetWidth = 272;
constexpr int kSelectorLeft = 208; // the deck selector in a "Loop Set" panel
constexpr int kFourLeft = 116;     // its length buttons "4" and "8", first row
constexpr int kEightLeft = 168;
constexpr int kMessageTextEdge = 14 + 3; // the tooltip text's field: the page holder, its border

class PinnedPanelProgram : public TempFolderTest
{
protected:
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(kWidth) + size_t(x)]; }
    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, pixels); }
    void keep(const std::string& shot, const std::string& step)
    {
        std::string path = shot;
        if (!step.empty())
            path.insert(path.size() - 4, "-" + step);
        xvfbshot::writePPM(path, pixels.data(), kWidth, kHeight);
    }
    // A lit length button shows the deck A accent: its blue well above its red.
    bool lit(int panel, int left)
    {
        const uint32_t c = at(kFirstPanel + panel * kLoopSetWidth + left + 6, kRowTop + 28 + 10);
        return (c & 0xFF) > ((c >> 16) & 0xFF) + 0x40;
    }
    // Picks an entry of a panel's deck selector: the menu opens over the button, its rows one
    // line each from the top.
    void pin(int panel, int entry)
    {
        const int x = kFirstPanel + panel * kLoopSetWidth + kSelectorLeft + 20;
        ASSERT_TRUE(clickAt(x, kRowTop + 16, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ASSERT_TRUE(clickAt(x, kRowTop + 8 + 4 + entry * kMenuLine + kMenuLine / 2, 1));
    }
    // The bubble appeared after resting on (x, y): many pixels of its face below and right of the
    // pointer (or left of it at the window's right edge) that the screen before did not have.
    bool bubbleAfterRest(int x, int y, const std::string& shot, const std::string& step)
    {
        xdotoolMove(kWidth / 2, kHeight - 40);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        grab();
        const std::vector<uint32_t> before = pixels;
        xdotoolMove(x, y);
        const int left = std::max(0, std::min(x, kWidth - 300));
        auto count = [&]
        {
            int n = 0;
            for (int py = y + 16; py < std::min(kHeight, y + 48); ++py)
                for (int px = left; px < left + 300; ++px)
                    n += at(px, py) == kHintFace && before[size_t(py) * kWidth + size_t(px)] != kHintFace ? 1
                                                                                                          : 0;
            return n;
        };
        const bool shown = waitFor([&] { return grab() && count() > 2000; }, 20);
        keep(shot, step);
        m_before = before;
        return shown;
    }
    // Scroll-bar pixels the bubble brought below and right of (x, y): none while every line of
    // its text shows.
    int scrollBarUnder(int x, int y) const
    {
        int n = 0;
        for (int py = y + 16; py < std::min(kHeight, y + 120); ++py)
            for (int px = std::max(0, std::min(x, kWidth - 300)); px < std::min(kWidth, x + 300); ++px)
            {
                const uint32_t was = m_before[size_t(py) * kWidth + size_t(px)];
                n += at(px, py) == kScrollHandle && was != kScrollHandle ? 1 : 0;
            }
        return n;
    }
    std::vector<uint32_t> m_before;
    static void xdotoolMove(int x, int y)
    {
        programtest::xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    }
    static constexpr int kMenuLine = 15;
};

} // namespace

TEST_F(PinnedPanelProgram, TheSelectorPinsALoopPanelToDeckBAndTheFormsShowTheirTooltips)
{
    const char* shot = xvfbshot::shotPath(kShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    const std::string settings = settingsEntry("Details.Page.1", 7, "Loop Set;Loop Set;") +
                                 settingsEntry("Details.Page.1.Attr", 5, "0;0") +
                                 settingsEntry("View.ConsoleMode", 0, "0");
    Program program(m_dir.path() / "home", kWidth, kHeight, settings);
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    // Both panels show deck A's selected length "4".
    const bool shown = waitFor([&] { return grab() && lit(0, kFourLeft) && lit(1, kFourLeft); }, 60);
    keep(shot, "");
    ASSERT_TRUE(shown) << "the two panels never showed; the screen is in " << shot;

    // The second panel pinned to deck B: its deck letter turns deck B's orange.
    pin(1, 2);
    const int letterX = kFirstPanel + kLoopSetWidth + kSelectorLeft - 16;
    auto orangeLetter = [&]
    {
        for (int px = letterX; px < letterX + 12; ++px)
            for (int py = kRowTop + 8; py < kRowTop + 24; ++py)
                if (const uint32_t c = at(px, py); ((c >> 16) & 0xFF) > 0xC0 && (c & 0xFF) < 0x60)
                    return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return grab() && orangeLetter(); }, 10))
        << "the pinned panel's letter is not B's";
    keep(shot, "pinned");

    // "8" on the pinned panel selects deck B's length: it lights there, and the first panel
    // (deck A, the focused deck) keeps "4".
    ASSERT_TRUE(clickAt(kFirstPanel + kLoopSetWidth + kEightLeft + 24, kRowTop + 38, 1));
    EXPECT_TRUE(waitFor([&] { return grab() && lit(1, kEightLeft) && !lit(1, kFourLeft); }, 10))
        << "the length on deck B never changed: its 4 shows " << std::hex
        << at(kFirstPanel + kLoopSetWidth + kFourLeft + 6, kRowTop + 38) << ", its 8 "
        << at(kFirstPanel + kLoopSetWidth + kEightLeft + 6, kRowTop + 38) << std::dec;
    EXPECT_TRUE(lit(0, kFourLeft) && !lit(0, kEightLeft)) << "the panel on deck A shows deck B's length";
    keep(shot, "eight-on-b");
    // Pinned to deck B too, the first panel shows deck B's "8".
    pin(0, 2);
    EXPECT_TRUE(waitFor([&] { return grab() && lit(0, kEightLeft); }, 10)) << "deck B's length is not 8";
    keep(shot, "both-on-b");

    // The header's SETUP, deck A's play button and its channel's gain knob bring their bubbles.
    EXPECT_TRUE(bubbleAfterRest(1096, kMenuBar + 22, shot, "hint-setup")) << "no bubble over SETUP";
    // The messages panel shows its text ("Opens the settings.") from the first letter on: the ink
    // starts right of the text field's edge, where a glyph the edge cuts would have ink.
    auto ink = [&](int px)
    {
        int n = 0;
        for (int py = kRowTop + 50; py < kRowTop + 72; ++py)
            n += ((at(px, py) >> 8) & 0xFF) > 0x80 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(ink(kMessageTextEdge), 0) << "the first letter is cut at the text field's edge";
    EXPECT_GT(ink(kMessageTextEdge + 1) + ink(kMessageTextEdge + 2) + ink(kMessageTextEdge + 3), 4)
        << "no first letter";
    EXPECT_TRUE(bubbleAfterRest(43, 431, shot, "hint-deck")) << "no bubble over the deck's play button";
    EXPECT_TRUE(bubbleAfterRest(497, 190, shot, "hint-mixer")) << "no bubble over the gain knob";
    // The track list's hint wraps its text: the bubble shows every line, with no scroll bar.
    EXPECT_TRUE(bubbleAfterRest(700, 620, shot, "hint-list")) << "no bubble over the track list";
    EXPECT_EQ(scrollBarUnder(700, 620), 0) << "the track list's bubble hides a line under a scroll bar";
}

TEST(PinnedPanelOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "pinned-panel-1280x800.ppm",
                           "PinnedPanelProgram.TheSelectorPinsALoopPanelToDeckBAndTheFormsShowTheirTooltips",
                           "1280x800x24");
}
