// The messages panel while the modeless Preferences dialog stands over the main window, on a real
// X server under a window manager: the pointer jumped from the window onto the dialog, where it
// covers the crossfader and the effects, leaves the panel without the hint of the control below;
// the same point with no dialog over it shows the crossfader's hint.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kHintShotVariable = "DISQORA_HINT_UNDER_DIALOG_SHOT";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

class HintUnderDialogProgram : public TempFolderTest
{
protected:
    // Bright text pixels in the messages panel's tooltip area (its left part, which the dialog
    // leaves uncovered), at the window's client origin.
    static int hintText(QV::GP::Point origin)
    {
        return programtest::countPixels(origin.x + 14, origin.y + 96, 230, 34,
                                        [](uint32_t p) { return ((p >> 8) & 0xFF) > 0xB0; });
    }
    static void moveTo(QV::GP::Point at)
    {
        programtest::xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
    }
    static bool inside(QV::GP::Point at, QV::GP::Point origin, QV::GP::Point size)
    {
        return at.x >= origin.x && at.y >= origin.y && at.x < origin.x + size.x && at.y < origin.y + size.y;
    }
    void keep(const char* step)
    {
        std::vector<uint32_t> pixels;
        if (const char* shot = xvfbshot::shotPath(kHintShotVariable);
            shot != nullptr && screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels))
            xvfbshot::writePPM(std::string(shot) + step, pixels.data(), kScreenWidth, kScreenHeight);
    }
};

} // namespace

TEST(HintUnderDialogOnTheXServer, TheDialogHidesTheHintsOfTheControlsItCovers)
{
    xvfbshot::runOnXServer(kHintShotVariable, "hint-under-dialog.ppm",
                           "HintUnderDialogProgram.TheDialogHidesTheHintsOfTheControlsItCovers", "1280x800x24");
}

TEST_F(HintUnderDialogProgram, TheDialogHidesTheHintsOfTheControlsItCovers)
{
    SKIP_UNLESS_PROGRAM_RUNS(kHintShotVariable, false, {"xdotool", "openbox"});
    testsupport::WindowManager manager(m_dir.path() / "openbox");
    ASSERT_TRUE(manager.managing()) << manager.problem();
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight);
    Window main = 0;
    ASSERT_TRUE(programtest::waitWhileRunning(program, [&] { return (main = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed";
    const QV::GP::Point origin = x.origin(main);
    // The crossfader's middle, an empty place right of the messages, the SETUP button; in the window.
    const QV::GP::Point crossfader(origin.x + 640, origin.y + 426);
    const QV::GP::Point empty(origin.x + 1150, origin.y + 110);
    const QV::GP::Point setup(origin.x + 1094, origin.y + 44);

    // Without the dialog the crossfader's hint shows, and goes where nothing has one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    moveTo(crossfader);
    EXPECT_TRUE(programtest::waitWhileRunning(program, [&] { return hintText(origin) > 40; }, 20))
        << "the crossfader shows no hint";
    moveTo(empty);
    EXPECT_TRUE(programtest::waitWhileRunning(program, [&] { return hintText(origin) < 10; }, 20))
        << "the messages panel kept a text";

    // SETUP opens the Preferences dialog over the middle of the window.
    programtest::clickAt(setup.x, setup.y, 1);
    Window dialog = 0;
    ASSERT_TRUE(programtest::waitWhileRunning(
        program, [&] { return (dialog = x.findWindow("Preferences...")) != 0; }, 30))
        << "SETUP opened no Preferences dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const QV::GP::Point dialogOrigin = x.origin(dialog);
    const QV::GP::Point dialogSize = x.size(dialog);
    // The dialog's empty right pane over the crossfader, and its first topic over the effects.
    const QV::GP::Point topic(dialogOrigin.x + 80, dialogOrigin.y + 28);
    ASSERT_TRUE(inside(crossfader, dialogOrigin, dialogSize) && crossfader.x > dialogOrigin.x + 240)
        << "the dialog does not cover the crossfader";
    ASSERT_FALSE(inside(empty, dialogOrigin, dialogSize)) << "the dialog covers the window's empty place";
    for (const auto& [at, what] : {std::pair{crossfader, "the dialog's empty pane"}, std::pair{topic, "Audio Setup"}})
    {
        moveTo(empty);
        EXPECT_TRUE(programtest::waitWhileRunning(program, [&] { return hintText(origin) < 10; }, 20))
            << "the messages panel kept a text";
        moveTo(at);
        // Past the hint's delay and the panel's next drawing.
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        EXPECT_LT(hintText(origin), 10) << "over " << what << " the messages panel shows the hint of the control below";
    }
    keep("");
}
