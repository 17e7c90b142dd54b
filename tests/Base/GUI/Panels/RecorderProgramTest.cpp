// The WAV recorder run from its details panel in the program as a user starts it, on a real X
// server: a click on the panel's record button starts the recording (the button lights and the
// status leaves "Not Rec."), a second click stops it, and the file it wrote is a WAV file that
// sox reads with the length recorded.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::waitFor;
using programtest::waitWhileRunning;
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

    ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
    const bool lit = waitFor([&] { return recordLit(); }, 20);
    std::string during = shot;
    during.insert(during.size() - 4, "-recording");
    // Let the status show a second or more before the shot.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    grab();
    xvfbshot::writePPM(during, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(lit) << "the record button never lit; the screen is in " << during;

    ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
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

// A set recorded for 20 s and the program killed (kill -9, as a crash or a power cut ends it):
// the file on the disk counts nearly all of it, the next start mends what the header still
// misses with a line in the log, and the file then plays to its end.
TEST_F(RecorderProgram, ARecordingCutByAKillIsKeptAndRepairedAtTheNextStart)
{
    const char* shot = xvfbshot::shotPath(kRecorderShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    for (const char* tool : {"xdotool", "soxi"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    const std::string panel = settingsEntry("Details.Page.1", 7, "Audio Recorder;") + settingsEntry("Details.Page.1.Attr", 5, "0");
    constexpr uintmax_t kTwentySeconds = 44 + 20 * 44100 * 4;
    std::vector<std::filesystem::path> files;
    {
        Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight, panel);
        ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
            << "the main window never showed";
        ASSERT_TRUE(waitWhileRunning(program, [&] { return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131; }, 60));
        ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return recordLit(); }, 20)) << "the record button never lit";
        ASSERT_TRUE(waitWhileRunning(program, [&] { return (files = recordings()).size() == 1; }, 20));
        std::error_code error;
        ASSERT_TRUE(waitWhileRunning(program, [&] { return std::filesystem::file_size(files[0], error) >= kTwentySeconds; }, 60))
            << "the recording never reached 20 s";
        // The Program's end is a SIGKILL.
    }
    const testsupport::CommandResult killed = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(killed.exitCode, 0) << killed.output;
    EXPECT_GE(std::stod(killed.output), 18.0) << "the header after the kill";

    Program again(m_dir.path() / "home", kScreenWidth, kScreenHeight, panel);
    ASSERT_TRUE(waitFor([&] { return again.running() && x.findWindow("Disqora 3") != 0; }, 120));
    // The restarted program as the user finds it (past its splash), its recorder not recording.
    const bool panelShown = waitWhileRunning(again, [&]
        {
            return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131 &&
                   (at(kPanelLeft + 8, kPanelTop + 40) & 0xFFFFFF) != 0 && !recordLit();
        }, 60);
    xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(panelShown) << "the recorder panel never showed; the screen is in " << shot;
    const std::filesystem::path log = m_dir.path() / "home" / "Disqora3" / "Disqora DJ Studio 3.log";
    EXPECT_TRUE(waitWhileRunning(again, [&] { return testsupport::readFile(log).find("Recording " + files[0].string() + " was not closed") != std::string::npos; }, 20))
        << testsupport::readFile(log);
    const testsupport::CommandResult soxi = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
    const double seconds = std::stod(soxi.output);
    EXPECT_GE(seconds, 20.0) << "the repaired header counts all that reached the disk";
    // Every sample frame the file holds is counted, none beyond.
    const testsupport::CommandResult frames = testsupport::runCommand({"soxi", "-s", files[0].string()});
    EXPECT_EQ(std::stoull(frames.output) * 4 + 44, std::filesystem::file_size(files[0]) & ~uintmax_t(3));

    // The user quits through the close box and its question: the collection holds the recording
    // with its length, as after a recording stopped by hand.
    const Window main = x.findWindow("Disqora 3");
    ASSERT_NE(main, 0u);
    x.close(main);
    Window question = 0;
    ASSERT_TRUE(waitFor([&] { return (question = x.findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QV::GP::Point box = x.origin(question);
    ASSERT_TRUE(clickAt(box.x + 244, box.y + 140, 1));
    ASSERT_EQ(again.waitExit(60), 0);
    const std::string collection = testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "collection.qrb");
    const size_t entry = collection.find(files[0].filename().string());
    ASSERT_NE(entry, std::string::npos) << collection;
    const size_t start = collection.rfind("<ENTRY", entry);
    const size_t time = collection.find("PLAYTIME=\"", start);
    ASSERT_NE(time, std::string::npos) << collection.substr(start, 600);
    EXPECT_GE(std::stoi(collection.substr(time + 10)), 18) << collection.substr(start, 600);
}

TEST(RecorderPanelOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "recorder-panel-1280x800.ppm", "RecorderProgram.RecordAndStopWithTheMouse",
                           "1280x800x24");
}

TEST(RecorderPanelOnTheXServer, KilledWhileRecording)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "recorder-killed-1280x800.ppm",
                           "RecorderProgram.ARecordingCutByAKillIsKeptAndRepairedAtTheNextStart", "1280x800x24");
}
