// The track editor as a DJ meets it in the running program, on a real X server: a track of the
// collection chosen, "Edit" from the list's context menu, Tab from the title to the artist field,
// a new artist typed, "Write" and "OK"; the file carries the artist afterwards (read back by
// ffprobe) and the other files are untouched. Under openbox, after the collection's menu closed
// with Escape and stray keys, the editor opened from the list's bar stays open at the first click
// into a field until its OK.
#include "app/AutoStoreClock.h"
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kEditorShotVariable = "DISQORA_EDITOR_SHOT";
constexpr uint32_t kEditorFace = 0xff2b2d31;

class TrackEditorProgram : public browsertest::ProgramScreen
{
protected:
    void xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::runCommand(argv);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void click(int x, int y, const char* button = "1")
    {
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        xdo({"click", button});
    }
};

} // namespace

TEST(TrackEditorOnTheXServer, EditsATrackAndWritesItsTags)
{
    xvfbshot::runOnXServer(kEditorShotVariable, "track-editor.ppm", "TrackEditorProgram.EditsATrackAndWritesItsTags",
                           "1280x800x24");
}

TEST_F(TrackEditorProgram, EditsATrackAndWritesItsTags)
{
    SKIP_UNLESS_PROGRAM_RUNS(kEditorShotVariable, false, {"sox", "xdotool", "ffprobe"});
    const char* shot = xvfbshot::shotPath(kEditorShotVariable);
    ASSERT_TRUE(start(3));
    const std::filesystem::path music = m_dir.path() / "home" / "Disqora3" / "music";
    const std::string firstBefore = testsupport::readFile(music / "track0.wav");
    const std::string thirdBefore = testsupport::readFile(music / "track2.wav");
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    // The page's left edge: where the list's heading starts.
    int left = 0;
    while (left < 600 && at(pixels, left, top + 4) != browsertest::kListHeading)
        ++left;
    auto rowY = [&](int row) { return top + 23 + 20 * row; };

    // Choose the second track and "Edit" from the rows' menu.
    click(600, rowY(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click(600, rowY(1), "3");
    // The menu opens below the point, or above it when the screen has no room: its face (the
    // skin's button face) begins with its first entry ("Edit").
    int menuTop = -1;
    auto face = [](uint32_t p) { return p == 0xff34373c; };
    programtest::waitFor(
        [&]
        {
            if (!grab(pixels))
                return false;
            for (int y = top; y < m_iHeight - 40 && menuTop < 0; ++y)
                if (face(at(pixels, 720, y)) && face(at(pixels, 720, y + 4)))
                    menuTop = y;
            return menuTop >= 0;
        },
        10);
    xvfbshot::writePPM(std::string(shot) + "-menu.ppm", pixels.data(), m_iWidth, m_iHeight);
    ASSERT_GE(menuTop, 0) << "no menu opened";
    click(720, menuTop + 8);
    const bool editing = programtest::waitFor([&] { return grab(pixels) && at(pixels, left + 2, top + 2) == kEditorFace; }, 20);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(editing) << "the track editor never showed; the last screen is in " << shot;

    // From the title field, Tab walks mix, release and label to the artist field, whose text it
    // selects whole; the new name replaces it and Return confirms it.
    click(left + 4 + 88 + 40, top + 4 + 8);
    for (int i = 0; i < 4; ++i)
        xdo({"key", "Tab"});
    xdo({"type", "--delay", "40", "Both Artists"});
    xdo({"key", "Return"});
    // "Write" (third column, eighth row), then "OK" (ninth row).
    click(left + 4 + 512 + 80 + 28, top + 144 + 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-edited.ppm", pixels.data(), m_iWidth, m_iHeight);
    click(left + 4 + 512 + 80 + 28, top + 164 + 8);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == browsertest::kListRow; }, 20))
        << "OK never brought the list back";

    auto artistOf = [&](const char* name)
    {
        return testsupport::runCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags",
                                        (music / name).string()})
            .output;
    };
    EXPECT_TRUE(programtest::waitFor(
        [&] { return artistOf("track1.wav").find("artist=Both Artists\n") != std::string::npos; }, 30))
        << artistOf("track1.wav");
    EXPECT_EQ(testsupport::readFile(music / "track0.wav"), firstBefore);
    EXPECT_EQ(testsupport::readFile(music / "track2.wav"), thirdBefore);
}

TEST(TrackEditorOnTheXServer, StaysOpenAfterTheTreeMenuClosedWithEscape)
{
    xvfbshot::runOnXServer(kEditorShotVariable, "track-editor-escape.ppm",
                           "TrackEditorProgram.StaysOpenAfterTheTreeMenuClosedWithEscape", "1280x800x24");
}

// Under a window manager, as a DJ meets it: "Track Collection"'s menu closed with Escape and keys
// that search nothing (a blank, a "$"), a track chosen and "Edit" pressed on the list's bar. The
// first click into the artist field edits it, the editor stays until its OK, and the collection
// holds the new name.
TEST_F(TrackEditorProgram, StaysOpenAfterTheTreeMenuClosedWithEscape)
{
    SKIP_UNLESS_PROGRAM_RUNS(kEditorShotVariable, false, {"sox", "xdotool", "openbox"});
    const char* shot = xvfbshot::shotPath(kEditorShotVariable);
    testsupport::WindowManager manager(m_dir.path() / "openbox");
    ASSERT_TRUE(manager.managing()) << manager.problem();
    ASSERT_TRUE(start(3));
    const std::filesystem::path collection = m_dir.path() / "home" / "Disqora3" / "collection.qrb";
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    int left = 0;
    while (left < 600 && at(pixels, left, top + 4) != browsertest::kListHeading)
        ++left;
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    const std::vector<int> rows = treeRows(pixels, top, 3);
    ASSERT_EQ(rows.size(), 3u);
    auto editing = [&] { return grab(pixels) && at(pixels, left + 2, top + 2) == kEditorFace; };

    // "Track Collection"'s menu, closed with Escape; the stray keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    click(60, rows[2], "3");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    xdo({"key", "Escape"});
    xdo({"key", "space"});
    xdo({"key", "dollar"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    // The second track chosen, and "Edit" on the bar beside the list (its second button).
    click(600, rowY(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click(left - 38, top + 37);
    ASSERT_TRUE(programtest::waitFor(editing, 20)) << "the track editor never showed";

    // The artist field (second row) clicked: the editor stays, and the field takes what is typed.
    click(left + 4 + 88 + 60, top + 4 + 20 + 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-clicked.ppm", pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(editing()) << "the first click closed the track editor; the screen is in " << shot << "-clicked.ppm";
    xdo({"type", "--delay", "40", "Stray Artist"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(editing()) << "the track editor closed while the artist was typed";
    // The editor's OK (third column, ninth row) brings the list back.
    click(left + 4 + 512 + 80 + 28, top + 164 + 8);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == browsertest::kListRow; }, 20))
        << "OK never brought the list back";
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    // The collection, stored a quiet while after the change, holds the name.
    auto stored = [&] { return testsupport::readFile(collection); };
    EXPECT_TRUE(programtest::waitWhileRunning(
        *m_program, [&] { return stored().find("Stray Artist") != std::string::npos; },
        int(app::AutoStoreClock::kQuiet.count()) + 20))
        << stored();
}
