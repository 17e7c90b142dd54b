// The track editor as a DJ meets it in the running program, on a real X server: a track of the
// collection chosen, "Edit" from the list's context menu, Tab from the title to the artist field,
// a new artist typed, "Write" and "OK"; the file carries the artist afterwards (read back by
// ffprobe) and the other files are untouched.
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kEditorShotVariable = "DISQORA_EDITOR_SHOT";
constexpr uint32_t kHeading = 0xff4a5051;
constexpr uint32_t kRow = 0xff3e4344;
constexpr uint32_t kEditorFace = 0xff2b2d31;

class TrackEditorProgram : public TempFolderTest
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
    uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[size_t(y) * size_t(m_iWidth) + size_t(x)];
    }
    int headingTop(const std::vector<uint32_t>& pixels) const
    {
        for (int y = m_iHeight / 3; y < m_iHeight; ++y)
            if (at(pixels, 600, y) == kHeading && at(pixels, 600, y + 4) == kHeading)
                return y;
        return -1;
    }
    bool grab(std::vector<uint32_t>& pixels) { return screengrab::grab(0, 0, m_iWidth, m_iHeight, pixels); }

    int m_iWidth = 1280;
    int m_iHeight = 800;
};

} // namespace

TEST(TrackEditorOnTheXServer, EditsTwoTracksAndWritesTheirTags)
{
    xvfbshot::runOnXServer(kEditorShotVariable, "track-editor.ppm", "TrackEditorProgram.EditsTwoTracksAndWritesTheirTags",
                           "1280x800x24");
}

TEST_F(TrackEditorProgram, EditsTwoTracksAndWritesTheirTags)
{
    const char* shot = xvfbshot::shotPath(kEditorShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    for (const char* tool : {"sox", "xdotool", "ffprobe"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << "needs " << tool;
    const std::filesystem::path home = m_dir.path() / "home";
    ASSERT_TRUE(browsertest::writeCollection(home / "Disqora3", 3));
    const std::filesystem::path music = home / "Disqora3" / "music";
    const std::string firstBefore = testsupport::readFile(music / "track0.wav");
    const std::string thirdBefore = testsupport::readFile(music / "track2.wav");
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home, m_iWidth, m_iHeight);
    ASSERT_TRUE(programtest::waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    std::vector<uint32_t> pixels;
    int top = -1;
    ASSERT_TRUE(programtest::waitFor(
        [&] { return grab(pixels) && (top = headingTop(pixels)) >= 0 && at(pixels, 600, top + 30) == kRow; }, 60));
    // The page's left edge: where the list's heading starts.
    int left = 0;
    while (left < 600 && at(pixels, left, top + 4) != kHeading)
        ++left;
    auto rowY = [&](int row) { return top + 23 + 20 * row; };

    // Choose the second track and "Edit" from the rows' menu.
    click(600, rowY(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    click(600, rowY(1), "3");
    // The menu opens below the point, or above it when the screen has no room: its light face
    // begins with its first entry ("Edit").
    int menuTop = -1;
    auto light = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xA0; };
    programtest::waitFor(
        [&]
        {
            if (!grab(pixels))
                return false;
            for (int y = top; y < m_iHeight - 40 && menuTop < 0; ++y)
                if (light(at(pixels, 720, y)) && light(at(pixels, 720, y + 4)))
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
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == kRow; }, 20))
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
