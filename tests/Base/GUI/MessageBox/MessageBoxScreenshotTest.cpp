// The message box on an X server: a question with three buttons and the do-not-show-again
// switch, as the skin draws it.
#include "Base/GUI/MessageBox/MessageDialog.h"
#include "tests/Base/GUI/DialogScreenshot.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* c_pShotVariable = "DISQORA_MESSAGE_BOX_SHOT";

class MessageBoxScreenshot : public dialogtest::ScreenshotFixture
{
};

TEST(MessageBoxScreenshotRun, TheMessageBoxOnAnXServerShowsTheTheme)
{
    xvfbshot::runOnXServer(c_pShotVariable, "message-box.ppm", "MessageBoxScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(MessageBoxScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by MessageBoxScreenshotRun under Xvfb";
    using Base::GUI::MessageBox::MessageDialog;
    MessageDialog dialog(String("The recording could not be written. Check the free space and try again."),
                         QV::GP::Message::eTypeYesNoCancel);
    bool remember = false;
    dialog.enableDoNotShowAgainCheckBox(&remember, nullptr);
    QV::UIA::Picture shot;
    QV::UIA::Picture drawn;
    ASSERT_TRUE(shoot(dialog, output, "Disqora 3", shot, drawn)) << "the window never showed the form";
    // The face, the text panel, the text, the switch and the three buttons.
    dialogtest::expectSameAt(shot, drawn, {{4, 4}, {200, 150}, {20, 90}, {30, 28}, {24, 116}, {150, 140},
                                           {240, 140}, {340, 140}, {392, 20}});
    // Dark theme: a near-black face; the buttons stand out from it.
    EXPECT_LT(shot.getPixel(4, 150) & 0xFF, 0x30u);
    for (int x : {110, 206, 302})
        EXPECT_NE(shot.getPixel(x, 131), shot.getPixel(4, 150)) << "button at " << x;
    // The text starts whole inside the field's 3-pixel text border: its first letter at x 23, the
    // field beginning at the panels' 4-pixel margin (x 20) inside the panel that begins at 16.
    int firstInk = -1;
    for (int x = 16; x < 60 && firstInk < 0; ++x)
        for (int y = 20; y < 34; ++y)
            if ((shot.getPixel(x, y) & 0xFF) > 0x80)
            {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 23);
    EXPECT_LE(firstInk, 24);
}

} // namespace
