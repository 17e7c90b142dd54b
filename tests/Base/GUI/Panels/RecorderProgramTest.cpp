// The WAV recorder run from its details panel in the program as a user starts it, on a real X
// server: a click on the panel's record button starts the recording (the button lights and the
// status leaves "Not Rec."), a second click stops it, and the file it wrote is a WAV file that
// sox reads with the length recorded.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kRecorderShotVariable = "DISQORA_RECORDER_PANEL_SHOT";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kPanelTop = kMenuBar + 44;  // the details row, under the header
constexpr int kPanelLeft = 384 + 164;     // right of the messages panel and the page selector
constexpr int kRecordX = kPanelLeft + 140; // the record button's middle
constexpr int kRecordY = kPanelTop + 38;

std::string settingsEntry(const char* name, int type, const char* value)
{
    return "  <Entry Name=\"" + std::string(name) + "\" Type=\"" + std::to_string(type) + "\" Value=\"" + value + "\"/>\n";
}

bool leftClick(int x, int y)
{
    return testsupport::runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).exitCode == 0;
}

class RecorderProgram : public TempFolderTest
{
protected:
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(kScreenWidth) + size_t(x)]; }
    bool grab() { return screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels); }
    // The accent (blue) is strongest on a lit button.
    bool recordLit() { return grab() && (at(kRecordX - 16, kRecordY) & 0xFF) > ((at(kRecordX - 16, kRecordY) >> 16) & 0xFF) + 0x20; }
    std::vector<std::filesystem::path> recordings()
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() / "home"))
            if (entry.path().extension() == ".wav")
                found.push_back(entry.path());
        return found;
    }
};

} // namespace

TEST_F(RecorderProgram, RecordAndStopWithTheMouse)
{
    const char* shot = xvfbshot::shotPath(kRecorderShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    for (const char* tool : {"xdotool", "soxi"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight,
                    settingsEntry("Details.Page.1", 7, "Audio Recorder;") + settingsEntry("Details.Page.1.Attr", 5, "0"));
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    // The panel shows, dark: its record button is not lit.
    const bool shown = waitFor([&] { return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131 && !recordLit(); }, 60);
    xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(shown) << "the recorder panel never showed; the last screen is in " << shot;

    ASSERT_TRUE(leftClick(kRecordX, kRecordY));
    const bool lit = waitFor([&] { return recordLit(); }, 20);
    std::string during = shot;
    during.insert(during.size() - 4, "-recording");
    // Let the status show a second or more before the shot.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    grab();
    xvfbshot::writePPM(during, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(lit) << "the record button never lit; the screen is in " << during;

    ASSERT_TRUE(leftClick(kRecordX, kRecordY));
    EXPECT_TRUE(waitFor([&] { return !recordLit(); }, 20)) << "the record button stayed lit";
    std::vector<std::filesystem::path> files;
    ASSERT_TRUE(waitFor([&] { return !(files = recordings()).empty(); }, 20)) << "no recording was written";
    ASSERT_EQ(files.size(), 1u);
    const testsupport::CommandResult soxi = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
    const double seconds = std::stod(soxi.output);
    EXPECT_GT(seconds, 2.0) << files[0];
    EXPECT_LT(seconds, 30.0) << files[0];
}

TEST(RecorderPanelOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "recorder-panel-1280x800.ppm", "RecorderProgram.RecordAndStopWithTheMouse",
                           "1280x800x24");
}
