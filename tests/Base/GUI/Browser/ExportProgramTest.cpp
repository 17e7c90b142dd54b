// Exporting the collection in the running program on a real X server, as a user does it: the
// tree's context menu on "Track Collection", "Export Playlist", the tags switch off and OK in the
// export dialog; the playlists folder then holds a copy of every track file, equal to its source
// byte for byte, and the playlist that lists them.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

constexpr const char* kExportShotVariable = "DISQORA_EXPORT_SHOT";

using ExportProgram = browsertest::ProgramScreen;

} // namespace

TEST(ExportOnTheXServer, TheCollectionFromTheTreeMenu)
{
    xvfbshot::runOnXServer(kExportShotVariable, "export-1280x800.ppm", "ExportProgram.TheCollectionFromTheTreeMenu",
                           "1280x800x24");
}

TEST_F(ExportProgram, TheCollectionFromTheTreeMenu)
{
    const char* shot = xvfbshot::shotPath(kExportShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool") || !testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "needs sox, xdotool and xmllint";
    ASSERT_TRUE(start(3));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);
    // "Track Collection", the third node: its menu opens where it is clicked.
    const int pitch = (lines[9] - lines[0]) / 9;
    const QV::GP::Point node(60, lines[2] + pitch / 2 + 2);
    testsupport::runCommand({"xdotool", "mousemove", std::to_string(node.x), std::to_string(node.y), "click", "3"});
    // The menu's last row (the menu keeps on the screen, so it may open above the pointer),
    // found along its left margin, which no separator crosses; "Export Playlist" is the third
    // entry from its end.
    constexpr uint32_t kMenu = 0xff34373c; // the skin's button face
    const int margin = node.x + 2;
    int bottom = -1;
    ASSERT_TRUE(programtest::waitFor(
        [&]
        {
            if (!grab(pixels) || at(pixels, margin, node.y) != kMenu)
                return false;
            for (bottom = node.y; bottom + 1 < m_iHeight && at(pixels, margin, bottom + 1) == kMenu;)
                ++bottom;
            return true;
        },
        20))
        << "no context menu";
    click(node.x + 40, bottom - 41);

    // The export dialog proposes the collection's name and the playlists folder; the copies are
    // to stay as their sources are: the tags switch off, then OK.
    Window dialog = 0;
    const bool opened = programtest::waitFor([&] { return (dialog = m_x->findWindow("Exporting Tracks")) != 0; }, 30);
    if (!opened && grab(pixels))
        xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(opened) << "no export dialog; the screen is in " << shot;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QV::GP::Point origin = m_x->origin(dialog);
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    click(origin.x + 96 + 8, origin.y + 84 + 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click(origin.x + 376 + 44, origin.y + 120 + 12);

    const std::filesystem::path home = m_dir.path() / "home" / "Disqora3";
    const std::filesystem::path playlist = home / "Playlists" / "collection.qrb";
    ASSERT_TRUE(programtest::waitFor([&] { return std::filesystem::exists(playlist); }, 60)) << "nothing exported";
    EXPECT_TRUE(programtest::waitFor([&] { return m_x->findWindow("Exporting Tracks...") == 0; }, 30));
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "track" + std::to_string(i) + ".wav";
        EXPECT_EQ(testsupport::runCommand({"cmp", (home / "music" / name).string(), (home / "Playlists" / name).string()})
                      .exitCode,
                  0)
            << name;
    }
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", playlist.string()}).exitCode, 0);
    std::ifstream in(playlist);
    std::stringstream text;
    text << in.rdbuf();
    size_t entries = 0;
    for (size_t at = text.str().find("<ENTRY"); at != std::string::npos; at = text.str().find("<ENTRY", at + 1))
        ++entries;
    EXPECT_EQ(entries, 3u);
    EXPECT_NE(text.str().find("Playlists"), std::string::npos) << "the entries name the copies";
}
