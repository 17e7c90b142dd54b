// A toolkit window with a label, a switch, a level meter, a fader and an open popup menu on a real
// X server (Xvfb): the test starts itself again under xvfb-run, where the window is shown through
// the X11 video driver and the screen is read back and compared at chosen pixels.
#include "KglTestSupport.h"
#include "ScreenshotSupport.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

constexpr const char* c_pOutputVariable = "DISQORA_KGL_SCREENSHOT";
constexpr int c_iWidth = 320;
constexpr int c_iHeight = 200;
constexpr uint32_t c_uBackground = 0xFF203040;

using KglScreenshot = ScreenshotTest;

// Picture 41: a 8x4 meter strip of 12 frames, frame f coloured 0xFF00(20 * f)00.
bool writeResources(const std::filesystem::path& folder, QV::UIA::AppModule& module)
{
    QV::UIA::Picture strip;
    strip.setSize(8, 48, true);
    for (int f = 0; f < 12; ++f)
        strip.fillArea(0, f * 4, 8, 4, 0xFF000000u | (uint32_t(20 * f) << 8));
    return registerShotResources(
        folder, "shot",
        {{0x58544741u, 41, tgaOf(strip)},
         {0x504D2020u, 1, Bytes().u32(3).s32(1).u32(41).properties(false, 1, 12, 0, 0, 0, 0, 0).str()},
         {0x464D2020u, 1, Bytes().u32(3).s32(0).str()}},
        module);
}

} // namespace

TEST(KglScreenshotRun, WindowWithEachControlKindOnAnXServer)
{
    xvfbshot::runOnXServer(c_pOutputVariable, "kgl-screenshot.ppm", "KglScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(KglScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pOutputVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by KglScreenshotRun under Xvfb";
    ASSERT_TRUE(writeResources(shotResourceFolder(output, "kgl"), module));
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));

    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    QV::KGL::Form form;
    initShotForm(window, form, &resources, c_iWidth, c_iHeight, c_uBackground);

    auto* label = new QV::KGL::LabelControl();
    label->setPosition(Rect(10, 10, 110, 30));
    form.addControl(label);
    auto* button = new QV::KGL::SwitchControl();
    button->setPosition(Rect(10, 40, 110, 60));
    button->setColor(0xFF3F7F3F);
    form.addControl(button);
    auto* meter = new QV::KGL::LevelMonitorControl();
    meter->setPictureID(41);
    meter->setPosition(Rect(130, 10, 138, 14));
    form.addControl(meter);
    meter->setLevel(128); // frame 6 of 12 (128 * 12 / 255)
    auto* fader = new QV::KGL::SliderControl();
    fader->setPosition(Rect(200, 10, 220, 111));
    fader->setSteps(100);
    form.addControl(fader);
    fader->setNormValue(0.5f);
    window.getFormManager()->addForm(&form, true);
    ASSERT_TRUE(showFrameless(window));

    QV::KGL::PopupMenu menu;
    menu.addEntry("", nullptr, 0);
    menu.addSeparator();
    menu.addEntry("", nullptr, 1);
    menu.m_iMinWidth = 80;
    menu.m_iSelected = 0; // starts highlighted
    menu.popup(Point(10, 80), &form, true, false);

    QV::UIA::Picture shot;
    const bool shown = grabShot(
        window, c_iWidth, c_iHeight,
        [](const std::vector<uint32_t>& p) {
            return p[(c_iHeight - 5) * c_iWidth + c_iWidth - 5] == c_uBackground && p[84 * c_iWidth + 14] != c_uBackground;
        },
        output, shot);
    ASSERT_TRUE(shown) << "the window never showed its forms";
    EXPECT_EQ(shot.getPixel(50, 20), 0xFFB0B0B0u);       // the label's face
    EXPECT_EQ(shot.getPixel(50, 50), 0xFF3F7F3Fu);       // the switch
    EXPECT_EQ(shot.getPixel(133, 12), 0xFF007800u);      // the meter's frame 6
    EXPECT_EQ(shot.getPixel(205, 10 + 50), 0xFFF3BA15u); // the fader's value line
    EXPECT_EQ(shot.getPixel(205, 10 + 80), 0xFF9D8925u);
    EXPECT_EQ(shot.getPixel(205, 10 + 40), c_uBackground);
    const Rect popup = menu.getPopupRect();
    EXPECT_EQ(shot.getPixel(popup.left() + 1, popup.top() + 1), QV::KGL::PopupMenu::s_colorBackground);
    EXPECT_EQ(shot.getPixel(popup.left(), popup.top()), c_uBackground); // the cut corner
    EXPECT_EQ(shot.getPixel(popup.left() + 10, menu.getContentRect().top() + 2),
              QV::KGL::PopupMenu::s_colorSelection);
    EXPECT_EQ(shot.getPixel(popup.left() + 10, menu.getContentRect().top() + 12 + 6),
              QV::KGL::PopupMenu::s_colorContent);
    EXPECT_EQ(shot.getPixel(popup.right() - 1, popup.top() + 5), QV::KGL::PopupMenu::s_colorShadow);

    QV::KGL::PopupMenu::closeCascade();
    window.getFormManager()->removeForm(&form);
    window.destroy();
    pump();
    resources.deInit();
}
