// The skin sheet form of the built container in a toolkit window on a real X server (Xvfb): the
// test starts itself again under xvfb-run, reads the screen back and compares chosen pixels with
// the theme's colours and with the form drawn headless. The screenshot is kept beside the test
// program for review.
#include "SkinToolsSupport.h"

#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/uia/WindowTestSupport.h"
#include "tools/FormPreview.h"

#include <gtest/gtest.h>


namespace
{

constexpr const char* c_pSkinShotVariable = "DISQORA_SKIN_SCREENSHOT";
constexpr uint32_t c_uSkinSheetForm = 999;

class SkinScreenshot : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        QV::GP::FileTypeManager::init();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        QV::UIA::s_theResourceMap.clear();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Region::deInit();
    }
};

// Sample values, so that the sheet shows lit meters and knobs and faders along their travel: the
// strip of deck k has its controls at 100 + 10k.
void setSkinSheetValues(QV::KGL::Form& form)
{
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t base = 100 + 10 * k;
        if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(form.getControl(base + 7)))
            meter->setLevel(150 + 35 * k);
        if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(form.getControl(base * 10 + 95)))
            meter->setLevel(120 + 40 * k);
        for (uint32_t i = 0; i < 3; ++i)
            if (auto* knob = dynamic_cast<QV::KGL::SliderControl*>(form.getControl(base + 4 + i)))
                knob->setNormValue(0.2f + 0.3f * float(i) + 0.05f * float(k));
        if (auto* fader = dynamic_cast<QV::KGL::SliderControl*>(form.getControl(base + 8)))
            fader->setNormValue(0.4f + 0.15f * float(k));
        if (auto* gain = dynamic_cast<QV::KGL::SliderControl*>(form.getControl(base * 10 + 96)))
            gain->setNormValue(0.5f);
    }
}

} // namespace

TEST(SkinScreenshotRun, TheSkinSheetOnAnXServerShowsTheTheme)
{
    xvfbshot::runOnXServer(c_pSkinShotVariable, "skin-screenshot.ppm", "SkinScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(SkinScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pSkinShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by SkinScreenshotRun under Xvfb";
    setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
    ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));

    // The same form drawn headless, to compare with what the screen shows.
    std::string error;
    QV::UIA::Picture headless;
    {
        tools::PreviewForm drawn;
        ASSERT_TRUE(drawn.load(c_uSkinSheetForm, 1, 1, error)) << error;
        setSkinSheetValues(drawn.form());
        const QV::GP::Point size = drawn.form().getSize();
        headless.setSize(size.x, size.y, true);
        drawn.form().onDraw(headless, QV::GP::Region(QV::GP::Rect(0, 0, size.x, size.y)));
    }
    const int width = headless.getWidth();
    const int height = headless.getHeight();

    tools::PreviewForm sheet;
    ASSERT_TRUE(sheet.load(c_uSkinSheetForm, 1, 1, error)) << error;
    setSkinSheetValues(sheet.form());
    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    window.setResourceManager(&sheet.resources());
    window.getFormManager()->addForm(&sheet.form(), true);
    QV::UIA::WindowBase::CreateData data;
    data.setRect(QV::GP::Rect(0, 0, 0, 0));
    data.setFlags(QV::UIA::WindowBase::CreateData::ePositionGiven |
                  QV::UIA::WindowBase::CreateData::eContentPosition);
    data.setStyle(0x80); // no frame: the content starts at the window's corner
    ASSERT_TRUE(window.create(data));
    window.show(true);

    const uint32_t background = headless.getPixel(width - 3, height / 2);
    std::vector<uint32_t> pixels;
    const bool shown = xvfbshot::grabWhenShown(
        [&] {
            QV::GP::Point at(0, 0);
            window.toScreen(at);
            return at;
        },
        width, height, pixels,
        [&](const std::vector<uint32_t>& p) {
            return p[size_t(height / 2) * size_t(width) + size_t(width - 3)] == background &&
                   p[37 * size_t(width) + 20] == 0xFF3D8BFFu;
        });
    QV::UIA::Picture shot;
    ASSERT_TRUE(shot.setSize(width, height, true));
    if (pixels.size() == size_t(width) * size_t(height))
        std::copy(pixels.begin(), pixels.end(), shot.getPixels());
    xvfbshot::writePPM(output, shot.getPixels(), width, height);
    ASSERT_TRUE(shown) << "the window never showed the form";
    // The deck colours on each strip's bar, blue, orange, green and purple; the meters lit green
    // at the bottom and red at the top for the loudest strip.
    EXPECT_EQ(shot.getPixel(628, 48 + 118), 0xFF2EC75Au);
    EXPECT_EQ(shot.getPixel(628, 48 + 1), 0xFFF0473Cu);
    EXPECT_EQ(shot.getPixel(20, 37), 0xFF3D8BFFu);
    EXPECT_EQ(shot.getPixel(180, 37), 0xFFFF8C1Au);
    EXPECT_EQ(shot.getPixel(340, 37), 0xFF39C46Au);
    EXPECT_EQ(shot.getPixel(500, 37), 0xFFA56BFFu);
    // Dark theme: the window's background and the panels are near black and grey.
    EXPECT_LT(background & 0xFF, 0x30u);
    // What the screen shows is what the form draws: the panels, the lit PLAY toggles, the knobs,
    // the fader, the meters and the text.
    const QV::GP::Point points[] = {{4, 4},     {12, 200},  {60, 100},  {220, 100}, {22, 62},
                                    {140, 60},  {22, 220},  {80, 252},  {30, 280},  {25, 22},
                                    {400, 130}, {560, 164}, {620, 300}, {470, 306}};
    for (const QV::GP::Point& p : points)
        EXPECT_EQ(shot.getPixel(p.x, p.y) & 0xFFFFFFu, headless.getPixel(p.x, p.y) & 0xFFFFFFu)
            << p.x << "," << p.y;

    window.getFormManager()->removeForm(&sheet.form());
    window.destroy();
    pump();
}
