// The mix recorder's buttons that open a window from their press, in the program as a user starts
// it, on a real X server: a mix recorded with the panel's REC, written with WRITE, exported and the
// notice answered; then a click on the header's SETUP opens the preferences, not the export
// again. The same after LOAD and SAVE AS, whose file dialog (zenity) the user closes.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_MIX_RECORDER_PROGRAM_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The window's frame, left and right of its rows.
constexpr uint32_t kFrame = 0xFF303131;
// The panel in the details row, right of the messages panel and the page selector; its buttons
// from form 61.
constexpr int kPanelLeft = 384 + 164;
constexpr int kPanelTop = kMenuBar + 44;
constexpr int kRecordX = kPanelLeft + 252, kRecordY = kPanelTop + 38;
constexpr int kSaveAsX = kPanelLeft + 436, kSaveAsY = kPanelTop + 38;
constexpr int kLoadX = kPanelLeft + 496, kLoadY = kPanelTop + 38;
constexpr int kWriteX = kPanelLeft + 496, kWriteY = kPanelTop + 62;
// The header's SETUP button.
constexpr int kSetupX = 1095, kSetupY = kMenuBar + 22;
// The export choices (form 5013, 440x148): Export; the message box (400x160): its OK; the
// preferences: Cancel.
constexpr QV::GP::Point kExportSize(440, 148), kExportButton(380, 120);
constexpr QV::GP::Point kBoxSize(400, 160), kBoxOK(340, 140);
// The export choices drawn: their face left of their buttons, the file name's dark panel.
bool exportChoicesDrawn(QV::GP::Point corner)
{
    return programtest::dialogDrawn(corner, QV::GP::Point(8, 116), QV::GP::Point(18, 62), 0xFF0B0B0C);
}
// The preferences' Cancel button within their window.
constexpr int kPreferencesCancelX = 511, kPreferencesCancelY = 632;

class MixRecorderProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n",
                         testsupport::readFile(home() / "Disqora3" / "Disqora DJ Studio 3.log").c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    // Apart by more than a double click's time from the click before, so two never make one.
    static void click(int x, int y)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        programtest::clickAt(x, y, 1);
    }
    void keep(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        std::string path = xvfbshot::shotPath(kShotVariable);
        if (!name.empty())
            path.insert(path.size() - 4, "-" + name);
        xvfbshot::writePPM(path, pixels.data(), kWidth, kHeight);
    }
    template <class Fn> bool until(Fn&& done, int seconds = 20) { return waitWhileRunning(*m_program, done, seconds); }
    // The accent (blue) is strongest on a lit button.
    static bool lit(int x, int y)
    {
        const uint32_t p = programtest::screenPixel(x, y);
        return (p & 0xFF) > ((p >> 16) & 0xFF) + 0x20;
    }
    // Clicks a button of a window of that title and size once it shows and has drawn (drawn: asked
    // with its top left corner); keeps the screen with it under the name shot.
    bool clickIn(const char* title, QV::GP::Point size, QV::GP::Point at, bool (*drawn)(QV::GP::Point),
                 const std::string& shot, int seconds = 20)
    {
        Window window = 0;
        if (!until([&] { return (window = m_x.findWindow(title, size)) != 0; }, seconds) ||
            !until([&] { return drawn(m_x.origin(window)); }))
            return false;
        keep(shot);
        const QV::GP::Point corner = m_x.origin(window);
        click(corner.x + at.x, corner.y + at.y);
        return until([&] { return m_x.findWindow(title, size) == 0; });
    }
    // The desktop's file dialog, closed as with its close box: the top-level windows of zenity.
    bool closeFileDialog()
    {
        std::vector<unsigned long> windows;
        if (!until(
                [&]
                {
                    std::istringstream found(
                        testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--class", "zenity"}).output);
                    windows.clear();
                    for (unsigned long id = 0; found >> id;)
                        windows.push_back(id);
                    return !windows.empty();
                }))
            return false;
        // Asked again while the dialog, just shown, may not take its close box yet.
        return until(
            [&]
            {
                for (unsigned long id : windows)
                    m_x.close(Window(id));
                return programtest::waitFor(
                    [] { return testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--class", "zenity"}).output.empty(); },
                    2);
            });
    }
    // SETUP opens the preferences, and nothing else opens; Cancel closes them.
    void setupOpensThePreferences(const std::string& after)
    {
        SCOPED_TRACE("after " + after);
        click(kSetupX, kSetupY);
        const bool opened = until([&] { return m_x.findWindow("Preferences...") != 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        keep("setup-after-" + after);
        EXPECT_TRUE(opened) << "SETUP did not open the preferences";
        EXPECT_EQ(m_x.findWindow("Start Mix Export"), 0ul) << "the click opened the export again";
        EXPECT_TRUE(testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--class", "zenity"}).output.empty())
            << "the click opened the file dialog again";
        if (opened)
        {
            const QV::GP::Point at = m_x.origin(m_x.findWindow("Preferences..."));
            click(at.x + kPreferencesCancelX, at.y + kPreferencesCancelY);
            EXPECT_TRUE(until([&] { return m_x.findWindow("Preferences...") == 0; })) << "the preferences stayed";
        }
    }

    XServer m_x;
    std::unique_ptr<Program> m_program;
};

} // namespace

TEST_F(MixRecorderProgram, ButtonsThatOpenAWindowLetTheMouseGo)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"xdotool", "zenity"});
    ASSERT_TRUE(m_x.open());
    m_program = std::make_unique<Program>(home(), kWidth, kHeight,
                                          settingsEntry("Details.Page.1", 7, "Orvane Mix Recorder;") +
                                              settingsEntry("Details.Page.1.Attr", 5, "0"));
    ASSERT_TRUE(until([&] { return m_x.findWindow("Disqora 3") != 0; }, 120)) << "the main window never showed";
    // The panel is drawn, in the window as it stands: the window's frame shows at both its sides
    // (its first pictures at start can be a smaller window's, whose buttons take no click yet),
    // and the WRITE button's face is not the window's background.
    const bool shown = until(
        [&]
        {
            return programtest::screenPixel(4, kMenuBar + 30) == kFrame &&
                   programtest::screenPixel(kWidth - 4, kMenuBar + 78) == kFrame &&
                   programtest::screenPixel(kWriteX, kWriteY) != programtest::screenPixel(kPanelLeft - 4, kWriteY);
        },
        60);
    keep("");
    ASSERT_TRUE(shown) << "the mix recorder panel never showed";

    // A mix of 10 s: REC, then REC again. WRITE exports only a recorded mix (without one it says
    // so instead of asking), and the export replays the mix whole: a few seconds show every step
    // below, a longer mix only makes the test longer. The pointer leaves the button after each
    // click, so that its hint does not cover it.
    click(kRecordX, kRecordY);
    programtest::xdotool({"mousemove", std::to_string(kSetupX), "700"});
    const bool recording = until([&] { return lit(kRecordX - 10, kRecordY); });
    keep("recording");
    ASSERT_TRUE(recording) << "REC never lit";
    std::this_thread::sleep_for(std::chrono::seconds(10));
    click(kRecordX, kRecordY);
    programtest::xdotool({"mousemove", std::to_string(kSetupX), "700"});
    const bool stopped = until([&] { return !lit(kRecordX - 10, kRecordY); });
    keep("stopped");
    ASSERT_TRUE(stopped) << "REC stayed lit";

    // WRITE, Export, the export runs, OK on the notice.
    click(kWriteX, kWriteY);
    ASSERT_TRUE(clickIn("Start Mix Export", kExportSize, kExportButton, exportChoicesDrawn, "export"))
        << "no export choices, or Export did not close them";
    // The export replays the whole mix.
    ASSERT_TRUE(clickIn("Disqora 3", kBoxSize, kBoxOK, programtest::messageBoxDrawn, "exported", 120))
        << "no notice that the mix was exported";
    bool written = false;
    for (const auto& entry : std::filesystem::directory_iterator(home() / "Disqora3"))
        written = written || entry.path().filename().string().rfind("MixTrack", 0) == 0;
    EXPECT_TRUE(written) << "no exported mix file";
    EXPECT_TRUE(until([&] { return !lit(kWriteX - 20, kWriteY); })) << "WRITE stays lit";
    setupOpensThePreferences("write");

    // LOAD and SAVE AS: the file dialog closed by the user.
    for (const auto& [name, x, y] : {std::tuple{"load", kLoadX, kLoadY}, std::tuple{"save-as", kSaveAsX, kSaveAsY}})
    {
        SCOPED_TRACE(name);
        click(x, y);
        ASSERT_TRUE(closeFileDialog()) << "no file dialog, or it did not close";
        setupOpensThePreferences(name);
    }
}

TEST(MixRecorderOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "mix-recorder-program-1280x800.ppm",
                           "MixRecorderProgram.ButtonsThatOpenAWindowLetTheMouseGo", "1280x800x24");
}
