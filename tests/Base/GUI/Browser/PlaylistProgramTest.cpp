// Playlists in the running program on a real X server, in a temporary playlists folder: the
// playlists node's context menu creates a playlist under the name the user types, and the
// playlist's own menu locks and unlocks its file, which keeps its mode; Escape while typing the
// name closes the dialog, and the next one takes typing; the node shows the lock while the file
// is locked. A triple click on a node selects every track of the list shown. A playlist's rows
// dragged within it reorder it, and one step back (the browser's back button) takes the whole
// move back.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{

constexpr const char* kPlaylistShotVariable = "DISQORA_PLAYLIST_SHOT";

using PlaylistProgram = browsertest::ProgramScreen;
constexpr uint32_t kListRowColour = browsertest::kListRow;
// The skin's "tree-select".
constexpr uint32_t kTreeSelection = 0xff2c4f7a;

// The file's mode as `stat -c %a` gives it ("644").
std::string modeOf(const std::filesystem::path& file)
{
    std::string mode = testsupport::runCommand({"stat", "-c", "%a", file.string()}).output;
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == ' '))
        mode.pop_back();
    return mode;
}

// Whether the file has any write permission.
bool writable(const std::filesystem::path& file)
{
    return (std::stoi(modeOf(file), nullptr, 8) & 0222) != 0;
}

// The padlock of a locked playlist's icon, in the skin's lock colour (an orange).
bool lockColour(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 0xD0 && g > 0x60 && g < 0xB0 && b < 0x60;
}

} // namespace

TEST(PlaylistOnTheXServer, CreatesAndLocksAPlaylist)
{
    xvfbshot::runOnXServer(kPlaylistShotVariable, "playlist-menu.ppm", "PlaylistProgram.CreatesAndLocksAPlaylist",
                           "1280x800x24");
}

TEST_F(PlaylistProgram, CreatesAndLocksAPlaylist)
{
    const char* shot = xvfbshot::shotPath(kPlaylistShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool") || !testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "needs sox, xdotool and xmllint";
    const std::filesystem::path lists = m_dir.path() / "Lists";
    std::filesystem::create_directories(lists);
    const std::string folder = QV::GP::FileName::POSIX2HFSPath(lists.string()) + ":";
    ASSERT_TRUE(start(4, "  <Entry Name=\"Browser.Dir.Playlists\" Type=\"3\" Value=\"" + folder + "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    // The first ten rows of the tree.
    const std::vector<int> rows = treeRows(pixels, top, 10);
    ASSERT_EQ(rows.size(), 10u);
    auto rowY = [&](int row) { return rows[size_t(row)]; };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    // A node's context menu opens at the pointer, or above it where it does not fit below; its
    // first entry is chosen.
    auto firstEntryOfMenu = [&](int row)
    {
        pause();
        testsupport::runCommand({"xdotool", "mousemove", "70", std::to_string(rowY(row)), "click", "3"});
        constexpr uint32_t kMenu = 0xff34373c; // the skin's button face
        int menuTop = -1;
        // A busy program opens the menu late: the screen is read until it shows.
        programtest::waitFor(
            [&]
            {
                if (!grab(pixels))
                    return false;
                for (int y = 0; y + 2 < m_iHeight && menuTop < 0; ++y)
                    if (at(pixels, 72, y) == kMenu && at(pixels, 72, y + 1) == kMenu && at(pixels, 72, y + 2) == kMenu)
                        menuTop = y;
                return menuTop >= 0;
            },
            20);
        if (menuTop >= 0)
            click(120, menuTop + 10);
        return menuTop >= 0;
    };

    // "Playlists / Mixes" (the fifth node): opened, then its menu's one entry.
    pause();
    testsupport::runCommand({"xdotool", "mousemove", "60", std::to_string(rowY(4)), "click", "--repeat", "2", "--delay",
                             "80", "1"});
    ASSERT_TRUE(firstEntryOfMenu(4));
    // The name is typed into the dialog that asks for it.
    auto entry = [&]
    { return testsupport::runCommand({"xdotool", "search", "--name", "^Name of the new playlist"}).exitCode == 0; };
    ASSERT_TRUE(programtest::waitFor(entry, 20)) << "no name dialog";
    // The keys go to the window that has the focus: typed before the dialog takes it, they would
    // reach the main window.
    auto focused = [&]
    {
        const auto name = testsupport::runCommand({"xdotool", "getwindowfocus", "getwindowname"});
        return name.exitCode == 0 && name.output.rfind("Name of the new playlist", 0) == 0;
    };
    ASSERT_TRUE(programtest::waitFor(focused, 20)) << "the name dialog never took the keys";
    pause();
    // Escape while typing closes the dialog and makes no playlist; the next dialog takes typing.
    testsupport::runCommand({"xdotool", "type", "--delay", "60", "Draft"});
    testsupport::runCommand({"xdotool", "key", "Escape"});
    EXPECT_TRUE(programtest::waitFor([&] { return !entry(); }, 20)) << "Escape while typing left the name dialog open";
    ASSERT_TRUE(firstEntryOfMenu(4));
    ASSERT_TRUE(programtest::waitFor(entry, 20)) << "no second name dialog";
    ASSERT_TRUE(programtest::waitFor(focused, 20)) << "the second name dialog never took the keys";
    pause();
    testsupport::runCommand({"xdotool", "type", "--delay", "60", "Friday"});
    testsupport::runCommand({"xdotool", "key", "Return"});
    const std::filesystem::path friday = lists / "Friday.qrb";
    // The new list's file is made first and its entries stored after, so it is read once whole.
    auto whole = [&]
    {
        return std::filesystem::exists(friday) &&
               testsupport::runCommand({"xmllint", "--noout", friday.string()}).exitCode == 0;
    };
    ASSERT_TRUE(programtest::waitFor(whole, 20)) << "no well-formed Friday.qrb";
    EXPECT_FALSE(std::filesystem::exists(lists / "Draft.qrb")) << "the cancelled name made a playlist";
    EXPECT_TRUE(programtest::waitFor([&] { return !entry(); }, 20));

    // The new playlist's node follows the folder "Mixes"; its menu's first entry locks it, and
    // the same entry unlocks it again: the file comes back with the mode it had.
    std::filesystem::permissions(friday, std::filesystem::perms(0644));
    // The lock shows in the node's icon, at the row's left, while the file is locked.
    auto lockShown = [&]
    { return programtest::countPixels(0, rowY(6) - 8, 100, 16, lockColour) > 6; };
    EXPECT_FALSE(lockShown());
    ASSERT_TRUE(firstEntryOfMenu(6));
    EXPECT_TRUE(programtest::waitFor([&] { return !writable(friday); }, 20));
    EXPECT_EQ(modeOf(friday), "444");
    EXPECT_TRUE(programtest::waitFor(lockShown, 20)) << "the locked playlist's node shows no lock";
    // The node its menu was opened on is selected: the bar runs across the tree's row.
    EXPECT_EQ(programtest::screenPixel(150, rowY(6)), kTreeSelection);
    pause();
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    // The tree with its icons, for the eye.
    xvfbshot::writePPM(std::string(shot) + "-tree.ppm", pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(firstEntryOfMenu(6));
    EXPECT_TRUE(programtest::waitFor([&] { return writable(friday); }, 20));
    EXPECT_EQ(modeOf(friday), "644");
    EXPECT_TRUE(programtest::waitFor([&] { return !lockShown(); }, 20)) << "the unlocked playlist's node still shows a lock";

    // "Track Collection" (the third node) clicked three times: its first click shows the
    // collection, the second opens the node, the third selects every track of the list.
    auto rowSelected = [&](int track)
    {
        const uint32_t p = programtest::screenPixel(600, top + 30 + track * 18);
        return p != kListRowColour && p != 0;
    };
    pause();
    testsupport::runCommand({"xdotool", "mousemove", "70", std::to_string(rowY(2)), "click", "--repeat", "3", "--delay",
                             "80", "1"});
    EXPECT_TRUE(programtest::waitFor([&] { return rowSelected(0) && rowSelected(3); }, 20))
        << "a triple click left the tracks unselected";
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-selected.ppm", pixels.data(), m_iWidth, m_iHeight);
}

namespace
{

// A playlist of the collection's first three tracks in the folder, stored as the program does.
bool writePlaylist(const std::filesystem::path& home, const std::filesystem::path& lists)
{
    browsertest::CollectionApp app;
    const std::filesystem::path file = lists / "Set.qrb";
    testsupport::writeFile(file, "");
    const QV::GP::FileName name = browsertest::colonName(file);
    SmartPtr<ContentList> list = app.m_listManager->createContentList(eContentListTypeList, name);
    if (!list)
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const std::filesystem::path track =
            home / "Disqora3" / "music" / ("track" + std::to_string(i) + ".wav");
        list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&app, track, i).get()), -1, false, false,
                  true);
    }
    return app.m_listManager->storeContentList(name, false);
}

// The order of the tracks in a stored list: their numbers by the files' names.
std::string storedOrder(const std::filesystem::path& file)
{
    const std::string text = testsupport::readFile(file);
    std::vector<std::pair<size_t, char>> at;
    for (char n : {'0', '1', '2'})
        if (const size_t where = text.find(std::string("track") + n + ".wav"); where != std::string::npos)
            at.emplace_back(where, n);
    std::sort(at.begin(), at.end());
    std::string order;
    for (const auto& [where, n] : at)
        order += n;
    return order;
}

} // namespace

TEST(PlaylistOnTheXServer, DraggedRowsReorderAndOneStepBackRestores)
{
    xvfbshot::runOnXServer(kPlaylistShotVariable, "playlist-reorder.ppm",
                           "PlaylistProgram.DraggedRowsReorderAndOneStepBackRestores", "1280x800x24");
}

TEST_F(PlaylistProgram, DraggedRowsReorderAndOneStepBackRestores)
{
    const char* shot = xvfbshot::shotPath(kPlaylistShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    const std::filesystem::path lists = m_dir.path() / "Lists";
    std::filesystem::create_directories(lists);
    const std::string folder = QV::GP::FileName::POSIX2HFSPath(lists.string()) + ":";
    // The collection's tracks first: the playlist names them.
    ASSERT_TRUE(browsertest::writeCollection(m_dir.path() / "home" / "Disqora3", 3));
    ASSERT_TRUE(writePlaylist(m_dir.path() / "home", lists));
    ASSERT_EQ(storedOrder(lists / "Set.qrb"), "012");
    ASSERT_TRUE(start(3, "  <Entry Name=\"Browser.Dir.Playlists\" Type=\"3\" Value=\"" + folder + "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> rows = treeRows(pixels, top, 10);
    ASSERT_EQ(rows.size(), 10u);
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    // "Playlists / Mixes" opened; the playlist follows its folder "Mixes".
    pause();
    testsupport::runCommand({"xdotool", "mousemove", "60", std::to_string(rows[4]), "click", "--repeat", "2",
                             "--delay", "80", "1"});
    pause();
    click(70, rows[6]);
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-playlist.ppm", pixels.data(), m_iWidth, m_iHeight);

    // A row dragged onto the lower half of the last row goes to the end.
    auto drag = [&](int from, int to)
    {
        click(600, rowY(from));
        pause();
        testsupport::runCommand(
            {"xdotool", "mousemove", "600", std::to_string(rowY(from)), "mousedown", "1"});
        for (int step = 1; step <= 8; ++step)
        {
            const int y = rowY(from) + (rowY(to) + 6 - rowY(from)) * step / 8;
            testsupport::runCommand({"xdotool", "mousemove", "600", std::to_string(y)});
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        testsupport::runCommand({"xdotool", "mouseup", "1"});
        pause();
    };
    drag(0, 2);
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-moved.ppm", pixels.data(), m_iWidth, m_iHeight);
    // One click on the back button takes the whole move back; the next move is the second row's.
    click(14, top + 12);
    pause();
    drag(1, 2);
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);

    // Leaving the playlist for the collection stores it.
    click(70, rows[2]);
    EXPECT_TRUE(programtest::waitFor([&] { return storedOrder(lists / "Set.qrb") == "021"; }, 20))
        << storedOrder(lists / "Set.qrb");
    const Window main = m_x->findWindow("Disqora 3");
    ASSERT_NE(main, 0u);
    m_x->close(main);
    Window question = 0;
    ASSERT_TRUE(programtest::waitFor(
        [&] { return (question = m_x->findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30));
    ASSERT_TRUE(programtest::waitFor([&] { return programtest::messageBoxDrawn(m_x->origin(question)); }, 20))
        << "the question was never drawn";
    const QV::GP::Point box = m_x->origin(question);
    click(box.x + 244, box.y + 140);
    ASSERT_EQ(m_program->waitExit(60), 0);
    EXPECT_EQ(storedOrder(lists / "Set.qrb"), "021");
}
