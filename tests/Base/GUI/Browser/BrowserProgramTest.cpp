// The browser as a user meets it in the running program, on a real X server: a collection of
// 1,000 sox-made tracks shows in the track list beside the category tree; clicking tree nodes
// switches the list, the back and forward buttons walk the nodes visited, and clicking a column
// heading sorts by it and marks the heading.
#include "tests/support/XvfbScreenshot.h"
// Last: they bring Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace
{

constexpr const char* kBrowserShotVariable = "DISQORA_BROWSER_SHOT";
constexpr uint32_t kHeading = browsertest::kListHeading;
constexpr uint32_t kSortedHeading = 0xff9c9d9d;
constexpr uint32_t kRow = browsertest::kListRow;
constexpr uint32_t kListBackground = 0xff2a2e2f;
constexpr uint32_t kTreeBackground = 0xff0e0f10;
// The back and forward buttons' centres on the screen.
constexpr int kBackX = 18, kForwardX = 38;

using BrowserProgram = browsertest::ProgramScreen;

} // namespace

TEST(BrowserOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kBrowserShotVariable, "browser-1280x800.ppm", "BrowserProgram.At1280x800", "1280x800x24");
}

TEST_F(BrowserProgram, At1280x800)
{
    const char* shot = xvfbshot::shotPath(kBrowserShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    ASSERT_TRUE(start(1000));

    // The collection shows: the heading, then rows of tracks under it.
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    const bool shown = top >= 0;
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(shown) << "the collection never showed; the last screen is in " << shot;

    // The tree: its ten top nodes, one text line each, and the empty rest of the tree above the
    // pre-listen player.
    constexpr int kTreeRows = 180;
    const std::vector<int> lines = treeLines(pixels, top, kTreeRows);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(at(pixels, 120, top + kTreeRows), kTreeBackground);
    const int pitch = (lines[9] - lines[0]) / 9;
    auto clickNode = [&](int node)
    {
        // Apart by more than a double click's time, so that two clicks never make one.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        click(60, lines[size_t(node)] + pitch / 2 - 2);
    };

    // "Search Results" (the second node) shows its empty list; "Playlists / Mixes" (the fifth)
    // shows the empty page, without a list heading.
    clickNode(1);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == kListBackground; }, 20));
    clickNode(4);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 2) == kTreeBackground; }, 20));

    // The back button, left of the search field over the tree, returns to "Search Results"; the
    // forward button beside it goes on to "Playlists / Mixes" again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(kBackX, top + 12);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == kListBackground; }, 20))
        << "back did not return to the search results";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(kForwardX, top + 12);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 2) == kTreeBackground; }, 20))
        << "forward did not return to the playlists";
    clickNode(2);
    programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == kRow; }, 20);

    // A click on the "Title" heading of the collection sorts by title and marks the heading.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(420, top + 6);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 420, top + 2) == kSortedHeading; }, 20));
}

// Loading from the list as a DJ does: a double click on a track loads it into the focused deck
// (deck A at start), and a track dragged onto deck B's form loads into deck B; each deck shows its
// title and the track's row takes the deck's glyph (and, while not selected, its colour).
TEST(BrowserOnTheXServer, LoadsTracksIntoDecks)
{
    xvfbshot::runOnXServer(kBrowserShotVariable, "browser-loads.ppm", "BrowserProgram.LoadsTracksIntoDecks",
                           "1280x800x24");
}

TEST_F(BrowserProgram, LoadsTracksIntoDecks)
{
    const char* shot = xvfbshot::shotPath(kBrowserShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    ASSERT_TRUE(start(20));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<uint32_t> before = pixels;

    // The decks' title lines and a row's glyph cell, on the screen of 1280x800.
    struct Area
    {
        int left, top, right, bottom;
    };
    const Area titleA{50, 170, 190, 200}, titleB{990, 170, 1130, 200};
    auto changed = [&](const Area& a)
    {
        int count = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int px = a.left; px < a.right; ++px)
                count += at(pixels, px, y) != before[size_t(y) * size_t(m_iWidth) + size_t(px)];
        return count > 40;
    };
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    // A glyph of that colour (anti-aliased type: some pixel near it) in the row's status cell.
    auto glyph = [&](int row, uint32_t colour)
    {
        for (int y = rowY(row) - 8; y < rowY(row) + 8; ++y)
            for (int px = 244; px < 264; ++px)
            {
                const uint32_t p = at(pixels, px, y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) < 24;
                if (near)
                    return true;
            }
        return false;
    };
    constexpr uint32_t kDeckA = 0xff3d8bff, kDeckB = 0xffff8c1a, kDeckARow = 0xff35563d;
    EXPECT_FALSE(glyph(0, kDeckA));

    // A double click on the first track loads it into deck A.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    testsupport::runCommand({"xdotool", "mousemove", "600", std::to_string(rowY(0)), "click", "--repeat", "2",
                             "--delay", "60", "1"});
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && changed(titleA) && glyph(0, kDeckA); }, 20))
        << "the double-clicked track never reached deck A";
    // Another row selected: the loaded one shows deck A's row colour.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    testsupport::runCommand({"xdotool", "mousemove", "600", std::to_string(rowY(2)), "click", "1"});
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 940, rowY(0)) == kDeckARow; }, 20));
    EXPECT_FALSE(changed(titleB));

    // The third track dragged onto deck B's waveform loads into deck B.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    testsupport::runCommand({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
    {
        testsupport::runCommand({"xdotool", "mousemove", std::to_string(600 + step * 40),
                                 std::to_string(rowY(2) - step * (rowY(2) - 280) / 10)});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testsupport::runCommand({"xdotool", "mouseup", "1"});
    const bool loadedB = programtest::waitFor([&] { return grab(pixels) && changed(titleB) && glyph(2, kDeckB); }, 20);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    EXPECT_TRUE(loadedB) << "the dragged track never reached deck B; the last screen is in " << shot;
    EXPECT_TRUE(glyph(0, kDeckA));
}

// A quick drag as a DJ makes it under a window manager: pressed on a row and thrown onto deck B's
// waveform, the first move already far outside the list. The track loads into deck B: its title
// shows there and its row takes deck B's glyph.
TEST(BrowserOnTheXServer, AQuickDragLoadsDeckB)
{
    xvfbshot::runOnXServer(kBrowserShotVariable, "browser-quick-drag.ppm",
                           "BrowserProgram.AQuickDragWhoseFirstMoveLeavesTheListLoadsDeckB", "1280x800x24");
}

TEST_F(BrowserProgram, AQuickDragWhoseFirstMoveLeavesTheListLoadsDeckB)
{
    SKIP_UNLESS_PROGRAM_RUNS(kBrowserShotVariable, false, {"sox", "xdotool", "openbox"});
    const char* shot = xvfbshot::shotPath(kBrowserShotVariable);
    testsupport::WindowManager manager(m_dir.path() / "openbox");
    ASSERT_TRUE(manager.managing()) << manager.problem();
    const std::filesystem::path home = m_dir.path() / "home";
    ASSERT_TRUE(browsertest::writeCollection(home / "Disqora3", 5));
    m_x.emplace();
    ASSERT_TRUE(m_x->open());
    m_program = std::make_unique<programtest::Program>(home, m_iWidth, m_iHeight);
    // Under the window manager the program's window is a child of its frame: xdotool finds it at
    // any depth.
    Window window = 0;
    ASSERT_TRUE(programtest::waitFor(
        [&]
        {
            const testsupport::CommandResult found =
                testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--name", "^Disqora 3$"});
            window = Window(std::strtoul(found.output.c_str(), nullptr, 10));
            return m_program->running() && window != 0;
        },
        120))
        << "the main window never showed";
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<uint32_t> before = pixels;
    // Deck B's title line and its waveform, from the window's client area.
    const QV::GP::Point client = m_x->origin(window);
    const int titleLeft = client.x + 990, titleTop = client.y + 148;
    const QV::GP::Point waveB(client.x + 1040, client.y + 258);
    auto titleChanged = [&]
    {
        int count = 0;
        for (int y = titleTop; y < titleTop + 30; ++y)
            for (int px = titleLeft; px < titleLeft + 140; ++px)
                count += at(pixels, px, y) != before[size_t(y) * size_t(m_iWidth) + size_t(px)];
        return count > 40;
    };
    constexpr uint32_t kDeckB = 0xffff8c1a;
    const int rowY = top + 23 + 20 * 2;
    auto glyphB = [&]
    {
        for (int y = rowY - 8; y < rowY + 8; ++y)
            for (int px = client.x + 244; px < client.x + 264; ++px)
            {
                const uint32_t p = at(pixels, px, y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int((p >> shift) & 0xFF) - int((kDeckB >> shift) & 0xFF)) < 24;
                if (near)
                    return true;
            }
        return false;
    };
    EXPECT_FALSE(glyphB());

    // Pressed on the third row, then in two big steps straight onto deck B's waveform: the first
    // step already lands far above the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const int x0 = client.x + 600;
    xdo({"mousemove", std::to_string(x0), std::to_string(rowY), "mousedown", "1"});
    for (int step = 1; step <= 2; ++step)
        xdo({"mousemove", std::to_string(x0 + (waveB.x - x0) * step / 2),
             std::to_string(rowY + (waveB.y - rowY) * step / 2)});
    ASSERT_LT(rowY + (waveB.y - rowY) / 2, top) << "the first move stays in the list";
    xdo({"mouseup", "1"});
    const bool loaded = programtest::waitFor([&] { return grab(pixels) && titleChanged() && glyphB(); }, 20);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    EXPECT_TRUE(loaded) << "the thrown track never reached deck B; the last screen is in " << shot;
}
