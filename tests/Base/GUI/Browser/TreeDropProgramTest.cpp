// Tracks dragged onto a playlist near the category tree's bottom edge, in the running program on
// a real X server: the drag rests on the playlist long enough for the tree
// to open it, is let go there, and the tracks land in that playlist's file and in no other.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kTreeDropShotVariable = "DISQORA_TREE_DROP_SHOT";
constexpr int kPlaylists = 6;

using TreeDropProgram = browsertest::ProgramScreen;

// The number of tracks a playlist file holds.
int entriesOf(const std::filesystem::path& file)
{
    const std::string text = testsupport::readFile(file);
    int count = 0;
    for (size_t at = text.find("<ENTRY"); at != std::string::npos; at = text.find("<ENTRY", at + 1))
        ++count;
    return count;
}

} // namespace

TEST(TreeDropOnTheXServer, TracksDroppedOnAPlaylistAtTheTreesBottomEdge)
{
    xvfbshot::runOnXServer(kTreeDropShotVariable, "tree-drop.ppm",
                           "TreeDropProgram.TracksDroppedOnAPlaylistAtTheTreesBottomEdge", "1280x800x24");
}

TEST_F(TreeDropProgram, TracksDroppedOnAPlaylistAtTheTreesBottomEdge)
{
    SKIP_UNLESS_PROGRAM_RUNS(kTreeDropShotVariable, false, {"sox", "xdotool"});
    const char* shot = xvfbshot::shotPath(kTreeDropShotVariable);
    const std::filesystem::path lists = m_dir.path() / "Lists";
    std::filesystem::create_directories(lists);
    for (int i = 1; i <= kPlaylists; ++i)
        testsupport::writeFile(lists / ("Set " + std::to_string(i) + ".qrb"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRB VERSION=\"8\"><HEAD/>"
                               "<PLAYLIST MODE=\"LIST\"></PLAYLIST></QRB>\n");
    const std::string folder = QV::GP::FileName::POSIX2HFSPath(lists.string()) + ":";
    ASSERT_TRUE(start(4, "  <Entry Name=\"Browser.Dir.Playlists\" Type=\"3\" Value=\"" + folder + "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> rows = treeRows(pixels, top, 10);
    ASSERT_EQ(rows.size(), 10u);
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };

    // "Playlists / Mixes" (the fifth node) opened: under it "Mixes", then the sets; "Set 4", the
    // tenth line, is the last whole line above the tree's bottom edge.
    pause();
    xdo({"mousemove", "60", std::to_string(rows[4]), "click", "--repeat", "2", "--delay", "80", "1"});
    pause();
    // Back to the collection, whose first three tracks are chosen.
    clickAt(60, rows[2]);
    pause();
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    clickAt(600, rowY(0));
    xdo({"keydown", "shift"});
    clickAt(600, rowY(2));
    xdo({"keyup", "shift"});
    pause();

    // Dragged in steps to "Set 4" and held there, longer than the tree waits before it opens the
    // node under a resting drag.
    const int target = rows[9];
    xdo({"mousemove", "600", std::to_string(rowY(1)), "mousedown", "1"});
    for (const auto& [x, y] : {std::pair{560, rowY(1) + 8}, std::pair{400, (rowY(1) + target) / 2},
                               std::pair{200, target}, std::pair{80, target}, std::pair{70, target}})
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-resting.ppm", pixels.data(), m_iWidth, m_iHeight);
    xdo({"mouseup", "1"});

    const std::filesystem::path set4 = lists / "Set 4.qrb";
    const bool landed = programtest::waitFor([&] { return entriesOf(set4) == 3; }, 30);
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    EXPECT_TRUE(landed) << "Set 4 holds " << entriesOf(set4) << " tracks";
    for (int i = 1; i <= kPlaylists; ++i)
        if (i != 4)
            EXPECT_EQ(entriesOf(lists / ("Set " + std::to_string(i) + ".qrb")), 0) << "Set " << i;
}
