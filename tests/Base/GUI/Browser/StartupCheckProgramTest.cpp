// The collection checked at start-up and a track list exported, in the running program on a real
// X server as a user meets them: with "Check consistency at start-up" on and one track's file gone,
// the check runs once the collection has loaded and its report opens, the missing track counted;
// then the tree's context menu on "Track Collection" offers "Export Track List", whose save dialog
// proposes the list's name in the playlists folder, and the file written there lists the tracks.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

constexpr const char* kShotVariable = "DISQORA_STARTUP_CHECK_SHOT";

using StartupCheckProgram = browsertest::ProgramScreen;

// The top-level windows of the desktop's file dialog.
std::vector<unsigned long> fileDialogs()
{
    std::istringstream found(
        testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--class", "zenity"}).output);
    std::vector<unsigned long> windows;
    for (unsigned long id = 0; found >> id;)
        windows.push_back(id);
    return windows;
}

} // namespace

TEST(StartupCheckOnTheXServer, ReportThenTrackListExport)
{
    xvfbshot::runOnXServer(kShotVariable, "startup-check-1280x800.ppm", "StartupCheckProgram.ReportThenTrackListExport",
                           "1280x800x24");
}

TEST_F(StartupCheckProgram, ReportThenTrackListExport)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"sox", "xdotool", "xmllint", "zenity"});
    const char* shot = xvfbshot::shotPath(kShotVariable);
    const std::filesystem::path data = m_dir.path() / "home" / "Disqora3";
    ASSERT_TRUE(browsertest::writeCollection(data, 3));
    std::filesystem::remove(data / "music" / "track1.wav");
    m_x.emplace();
    ASSERT_TRUE(m_x->open());
    m_program = std::make_unique<programtest::Program>(m_dir.path() / "home", m_iWidth, m_iHeight,
                                                       programtest::settingsEntry("Consistency.Check.Startup", 0, "1"));
    const std::filesystem::path log = data / "Disqora DJ Studio 3.log";

    // The check's progress window, then its report; the log counts what it found.
    Window report = 0;
    const bool reported = programtest::waitWhileRunning(
        *m_program, [&] { return (report = m_x->findWindow("Consistency Check Report")) != 0; }, 120);
    std::vector<uint32_t> pixels;
    if (grab(pixels))
        xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(reported) << "no report after the start; the screen is in " << shot << "; the log:\n"
                          << testsupport::readFile(log);
    EXPECT_NE(testsupport::readFile(log).find("Consistency check: 3 entries, 1 tracks missing"), std::string::npos)
        << testsupport::readFile(log);
    // Its OK button (form 5006: 536,360, 88 by 24) closes it, once the window takes clicks.
    const QV::GP::Point corner = m_x->origin(report);
    ASSERT_TRUE(programtest::waitFor(
        [&]
        {
            if (m_x->findWindow("Consistency Check Report") == 0)
                return true;
            click(corner.x + 536 + 44, corner.y + 360 + 12);
            return false;
        },
        20))
        << "the report stayed";

    // "Track Collection", the third node of the tree: its menu's last entry but one, 15 pixels a row.
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);
    const int pitch = (lines[9] - lines[0]) / 9;
    const QV::GP::Point node(60, lines[2] + pitch / 2 + 2);
    programtest::xdotool({"mousemove", std::to_string(node.x), std::to_string(node.y), "click", "3"});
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
    xvfbshot::writePPM(std::string(shot) + ".menu.ppm", pixels.data(), m_iWidth, m_iHeight);
    click(node.x + 40, bottom - 26);

    // The save dialog proposes "collection.stf" in the playlists folder: Return saves it there.
    std::vector<unsigned long> dialogs;
    ASSERT_TRUE(programtest::waitWhileRunning(*m_program, [&] { return !(dialogs = fileDialogs()).empty(); }, 30))
        << "no save dialog";
    const std::filesystem::path exported = data / "Playlists" / "collection.stf";
    ASSERT_TRUE(programtest::waitFor(
        [&]
        {
            for (unsigned long id : fileDialogs())
            {
                testsupport::runCommand({"xdotool", "windowfocus", "--sync", std::to_string(id)});
                testsupport::runCommand({"xdotool", "key", "--clearmodifiers", "Return"});
            }
            return std::filesystem::exists(exported);
        },
        30))
        << "nothing written to " << exported;
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", exported.string()}).exitCode, 0);
    const std::string text = testsupport::readFile(exported);
    EXPECT_NE(text.find("<TRACKLIST TITLE=\"collection\""), std::string::npos) << text;
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(text.find("track" + std::to_string(i) + ".wav\""), std::string::npos) << text;
}
