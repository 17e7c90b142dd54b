// The text entry and password dialogs on an X server.
#include "Base/GUI/TextEntry/EnterPasswordDialog.h"
#include "Base/GUI/TextEntry/EnterStringDialog.h"
#include "tests/Base/GUI/DialogScreenshot.h"

#include <gtest/gtest.h>

namespace
{

// Two tests work as a pair: the first starts an X server and runs the second on it by name, and
// the second shows each dialog and compares the two pictures from shoot() at chosen points. The
// variable named here hands over the output path; in an ordinary run shotPath gives null and the
// second test skips itself.
constexpr const char* c_pShotVariable = "DISQORA_TEXT_ENTRY_SHOT";

class TextEntryScreenshot : public dialogtest::ScreenshotFixture
{
};

TEST(TextEntryScreenshotRun, TheTextEntryDialogsOnAnXServerShowTheTheme)
{
    // The last argument must match the fixture and test name below, or the run finds no test to
    // start.
    xvfbshot::runOnXServer(c_pShotVariable, "text-entry.ppm", "TextEntryScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server. The password dialog's shot goes
// beside the text entry's.
TEST_F(TextEntryScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by TextEntryScreenshotRun under Xvfb";
    using Base::GUI::TextEntry::EnterPasswordDialog;
    using Base::GUI::TextEntry::EnterStringDialog;
    {
        EnterStringDialog dialog(String("Name of the new playlist:"), String("Warm-up set"));
        QV::UIA::Picture shot;
        QV::UIA::Picture drawn;
        ASSERT_TRUE(shoot(dialog, output, "New Playlist", shot, drawn)) << "the window never showed the form";
        dialogtest::expectSameAt(shot, drawn, {{4, 4}, {20, 24}, {18, 50}, {300, 50}, {200, 92}, {300, 92}});
    }
    {
        EnterPasswordDialog dialog(String("Password of the lock:"), String("secret"));
        QV::UIA::Picture shot;
        QV::UIA::Picture drawn;
        // The suffix gives this dialog its own file, so it does not overwrite the first shot.
        ASSERT_TRUE(shoot(dialog, std::string(output) + "-password.ppm", "Terminal Mode", shot, drawn,
                          [&]
                          {
                              // Typed before the grab, so the field is pictured with text in it.
                              pushText(nativeId(*dialog.getWindowBase()), "secret");
                              pump();
                          }))
            << "the window never showed the form";
        dialogtest::expectSameAt(shot, drawn, {{4, 4}, {20, 24}, {18, 50}, {24, 84}, {60, 120}, {300, 120}});
    }
}

} // namespace
