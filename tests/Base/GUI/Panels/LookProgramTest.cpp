// The look of the main window's menus and marks in the program as a user starts it on a real X
// server at 1280x800: the panel menu, the EQ and effect menus, a knob's resolution menu and the
// browser tree's context menu open in the skin's button face (not a light one), the print dialog
// opens from that menu (its printed columns marked in the skin's row mark under white text that
// keeps 4.5:1, the selected row too), the log console shows several whole lines, and a page with more panels than fit shows the overflow mark at the window's
// right edge and says so in the console. Every step leaves a screenshot beside the first one.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_LOOK_SHOT";
constexpr uint32_t kMenuFace = 0xFF34373C;  // the skin's "control"
constexpr uint32_t kAlert = 0xFFF0473C;     // the skin's "alert"
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRowTop = kMenuBar + 44;
// The print dialog's third column row ("Artist"), the dialog centred on the window.
constexpr int kPrintRow = 339;

// WCAG's relative luminance of a 0xRRGGBB colour.
double luminance(uint32_t rgb)
{
    double sum = 0.0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i)
    {
        const double c = double((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

class LookProgram : public TempFolderTest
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
    // A menu opened by a click at (x, y) with that button: many new pixels of the skin's button
    // face around the point, and none of a light face.
    bool menuOpens(int x, int y, int button, const std::string& shot, const std::string& step)
    {
        grab();
        const std::vector<uint32_t> before = pixels;
        if (!clickAt(x, y, button))
            return false;
        // New face pixels, or -1 when more new light pixels came than face (a light face with
        // dark text; the text alone is far less than its face).
        auto faces = [&]
        {
            int n = 0, light = 0;
            for (int py = std::max(0, y - 120); py < std::min(kHeight, y + 200); ++py)
                for (int px = std::max(0, x - 200); px < std::min(kWidth, x + 200); ++px)
                {
                    const uint32_t c = at(px, py);
                    if (c == before[size_t(py) * kWidth + size_t(px)])
                        continue;
                    light += ((c >> 16) & 0xFF) > 0xD0 && ((c >> 8) & 0xFF) > 0xD0 && (c & 0xFF) > 0xB0 ? 1 : 0;
                    n += c == kMenuFace ? 1 : 0;
                }
            return light > n ? -1 : n;
        };
        int count = 0;
        const bool shown = waitFor([&] { return grab() && (count = faces()) > 600; }, 10);
        keep(shot, step);
        EXPECT_NE(count, -1) << step << ": a light menu face";
        return shown;
    }
    // Closes an open menu with a click on the browser's empty list.
    void closeMenu()
    {
        clickAt(900, 650, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};

} // namespace

TEST_F(LookProgram, MenusConsoleAndOverflowInTheSkinsColours)
{
    const char* shot = xvfbshot::shotPath(kShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    // Four "Loop Set" panels need 1088 pixels where the area has 896 at this width.
    const std::string settings = settingsEntry("Details.Page.1", 7, "Loop Set;Loop Set;Loop Set;Loop Set;") +
                                 settingsEntry("Details.Page.1.Attr", 5, "0;0;0;0") + settingsEntry("View.ConsoleMode", 0, "1");
    Program program(m_dir.path() / "home", kWidth, kHeight, settings);
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    // The overflow mark stands at the area's right edge, over the last panel.
    const bool marked = waitFor([&] { return grab() && at(kWidth - 8, kRowTop + 20) == kAlert; }, 60);
    keep(shot, "");
    EXPECT_TRUE(marked) << "no overflow mark; the screen is in " << shot;
    // The panel menu in the skin's face; adding one more panel to the full page says so in the
    // console ("Loop Set", 251 pixels below the point the menu opens at).
    EXPECT_TRUE(menuOpens(700, kRowTop + 78, 3, shot, "panel-menu")) << "no panel menu";
    ASSERT_TRUE(clickAt(735, kRowTop + 78 + 251, 1));
    // The console shows the lines of the log, several at once: light text on more than one band.
    // Text lines: runs of pixel rows with light text, above the console's scroll bar.
    auto textLines = [&]
    {
        int lines = 0;
        bool inLine = false;
        for (int py = kRowTop + 31; py < kRowTop + 68; ++py)
        {
            int light = 0;
            for (int px = 20; px < 360; ++px)
                light += ((at(px, py) >> 8) & 0xFF) > 0x80 ? 1 : 0;
            lines += light > 3 && !inLine ? 1 : 0;
            inLine = light > 3;
        }
        return lines;
    };
    // Each line's mark (a coloured dot left of its text) shows whole: runs of pixel rows with
    // coloured pixels in the mark's column, all of one height, none cut at the console's top.
    auto markHeights = [&]
    {
        std::vector<int> marks;
        bool inMark = false;
        for (int py = kRowTop + 26; py < kRowTop + 72; ++py)
        {
            bool coloured = false;
            for (int px = 14; px < 30; ++px)
            {
                const uint32_t c = at(px, py);
                const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
                coloured = coloured || std::max({r, g, b}) - std::min({r, g, b}) > 0x60;
            }
            if (coloured && !inMark)
                marks.push_back(0);
            if (coloured)
                ++marks.back();
            inMark = coloured;
        }
        return marks;
    };
    auto whole = [](const std::vector<int>& marks)
    { return marks.size() >= 2 && std::all_of(marks.begin(), marks.end(), [&](int h) { return h == marks.back(); }); };
    // The logged line reaches the console a few frames later, and a loaded machine may be caught
    // between two frames: the console is judged once a whole frame shows it.
    waitFor([&] { return grab() && textLines() >= 2 && whole(markHeights()); }, 10);
    keep(shot, "console");
    EXPECT_GE(textLines(), 2) << "the console shows one line";
    const std::vector<int> marks = markHeights();
    ASSERT_GE(marks.size(), 2u) << "no line marks in the console";
    for (int height : marks)
        EXPECT_EQ(height, marks.back()) << "a line of the console is cut";

    EXPECT_TRUE(menuOpens(423, 189, 1, shot, "eq-menu")) << "no EQ menu";
    closeMenu();
    EXPECT_TRUE(menuOpens(363, 189, 1, shot, "fx-menu")) << "no effect menu";
    closeMenu();
    EXPECT_TRUE(menuOpens(517, 204, 3, shot, "resolution-menu")) << "no resolution menu";
    closeMenu();
    EXPECT_TRUE(menuOpens(84, 543, 3, shot, "tree-menu")) << "no tree menu";
    // Its last entry, "Export printable", opens the print dialog with its column list.
    grab();
    const std::vector<uint32_t> before = pixels;
    ASSERT_TRUE(clickAt(125, 787, 1));
    // The dialog opens centred on the window.
    EXPECT_TRUE(waitFor([&] { return grab() && at(640, 350) != before[size_t(350) * kWidth + 640]; }, 20))
        << "no print dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    grab();
    keep(shot, "print");
    // The printed columns' rows are marked; their white text stands at 4.5:1 and more on the mark,
    // on the row a click selects too.
    auto contrast = [&](int top)
    {
        std::map<uint32_t, int> count;
        uint32_t brightest = 0;
        for (int py = top; py < top + 12; ++py)
            for (int px = 466; px < 666; ++px)
            {
                const uint32_t c = at(px, py) & 0xFFFFFF;
                ++count[c];
                brightest = luminance(c) > luminance(brightest) ? c : brightest;
            }
        const uint32_t face = std::max_element(count.begin(), count.end(), [](auto& a, auto& b)
                                               { return a.second < b.second; })->first;
        return (luminance(brightest) + 0.05) / (luminance(face) + 0.05);
    };
    EXPECT_GE(contrast(kPrintRow), 4.5) << "a marked row";
    ASSERT_TRUE(clickAt(600, kPrintRow + 6, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    grab();
    keep(shot, "print-selected");
    EXPECT_GE(contrast(kPrintRow), 4.5) << "a marked and selected row";
    programtest::xdotool({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A chosen favourite slot lights in deck B's orange with dark text on it.
    ASSERT_TRUE(clickAt(350, 739, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    grab();
    keep(shot, "favourite");
}

TEST(LookOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "look-1280x800.ppm", "LookProgram.MenusConsoleAndOverflowInTheSkinsColours",
                           "1280x800x24");
}
