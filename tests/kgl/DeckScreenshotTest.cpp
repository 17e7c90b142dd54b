// A deck-like page (waveform display, phase-tempo bar, knob, scope and X-Y scope) and the about
// box on a real X server (Xvfb), compared at chosen pixels with what the controls draw.
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "ScreenshotSupport.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/ScopeControl_KGL.h"
#include "kgl/src/Controls/ScopeXYControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/Forms/AboutDialog2_KGL.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// A launcher test passes one of these names to runOnXServer(), and the matching drawing test skips
// itself when shotPath() finds no output path under it. Launcher and drawing test must use the
// same constant.
constexpr const char* kDeckShotVariable = "DISQORA_DECK_SCREENSHOT";
constexpr const char* kAboutShotVariable = "DISQORA_ABOUT_SCREENSHOT";
constexpr int kDeckShotWidth = 440;
constexpr int kDeckShotHeight = 220;
constexpr uint32_t kDeckShotBackground = 0xFF181C20;
constexpr uint32_t kAboutShotBackground = 0xFF303840;

class DeckScreenshot : public ScreenshotTest
{
protected:
    void TearDown() override
    {
        // Clears the control classes that deckShotResources() registers, so they do not stay
        // behind for later tests.
        QV::KGL::Control::unregisterAllControlClasses();
        ScreenshotTest::TearDown();
    }
};

// Appends one control to a form record: its id, class name and an empty string, followed by what
// the control writes about itself. A failed ASSERT ends only this helper, not the caller.
void deckShotEntry(Bytes& form, uint32_t id, const char* classID, QV::KGL::Control& control)
{
    WriteStream out;
    ASSERT_TRUE(control.write(out.get()));
    form.u32(1).u32(id).str(classID).str("").raw(out.bytes());
}

// Picture tables 1 (empty) and a picture font of light blocks (font 1 on picture 30); form 10000,
// the about box: 200 x 80, version label 2, processor label 9, close switch 3.
bool deckShotResources(const std::filesystem::path& folder, QV::UIA::AppModule& module)
{
    // The form names its controls by class, so "Label" and "Switch" must be registered before the
    // record is read.
    QV::KGL::LabelControl::doRegister();
    QV::KGL::SwitchControl::doRegister();
    Bytes about;
    // 200 x 80 is the size the screenshot is taken at, and the last 3 is matched by the three
    // entries below.
    about.u32(5).panel(1, kAboutShotBackground, 0).s32(200).s32(80).u8(0).s32(3);
    QV::KGL::LabelControl label;
    label.setPosition(Rect(10, 10, 190, 24));
    label.setDrawMode(QV::KGL::eDrawModeColor);
    label.setColor(0xFF102030);
    // Font 1 is the block font, which makes text show as plain light pixels that can be counted.
    label.setFontID(1);
    deckShotEntry(about, 2, "Label", label);
    // Only the position changes; the second label keeps the draw mode, colour and font of the
    // first.
    label.setPosition(Rect(10, 30, 190, 44));
    deckShotEntry(about, 9, "Label", label);
    QV::KGL::SwitchControl close;
    close.setPosition(Rect(140, 54, 190, 72));
    // The screenshot waits for this colour at (150, 60), a point inside the switch.
    close.setColor(0xFF3F7F3F);
    deckShotEntry(about, 3, "Switch", close);

    std::vector<ShotResource> resources = blockFontResources();
    // Lists a single picture, number 30, the one the block font draws from.
    resources.push_back({0x504D2020u, 1, Bytes().u32(3).s32(1).u32(30).properties(true, 1, 1, 0, 0, 0, 0, 0).str()});
    resources.push_back({0x46524D20u, 10000, about.str()});
    return registerShotResources(folder, "deck", resources, module);
}

} // namespace

TEST(DeckScreenshotRun, DeckPageOnAnXServer)
{
    // The last argument is the full gtest name of the test below; renaming that test means
    // changing it here as well.
    xvfbshot::runOnXServer(kDeckShotVariable, "deck-screenshot.ppm", "DeckScreenshot.DeckPage");
}

TEST(DeckScreenshotRun, AboutBoxOnAnXServer)
{
    xvfbshot::runOnXServer(kAboutShotVariable, "about-screenshot.ppm", "DeckScreenshot.AboutBox");
}

// Runs only when started by the test above, on the X server.
TEST_F(DeckScreenshot, DeckPage)
{
    const char* output = xvfbshot::shotPath(kDeckShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by DeckScreenshotRun under Xvfb";
    QV::KGL::Window<QV::UIA::PopupWindow> window(nullptr, nullptr, false);
    QV::KGL::Form form;
    initShotForm(window, form, nullptr, kDeckShotWidth, kDeckShotHeight, kDeckShotBackground);

    // The waveform: a synthetic envelope of a decaying beat, beats every 25 columns from the track
    // start at 30, a zone, the cache band and the played area up to the play marker.
    auto* wave = new QV::KGL::WaveDisplayControl();
    wave->setPosition(Rect(10, 10, 410, 90));
    form.addControl(wave);
    // Each column takes two values, the lower bound at 2 * i and the upper at 2 * i + 1.
    std::vector<signed char> envelope(2 * 400);
    std::vector<signed char> peaks(2 * 400);
    for (int i = 0; i < 400; ++i)
    {
        // The level is 1 on a beat and falls to exp(-3), about 0.05, at the 25th column. Scaled by
        // 110 that runs from 110 down to 5 and stays within a signed char.
        const double level = std::exp(-double(i % 25) / 8.0);
        envelope[2 * i] = static_cast<signed char>(-110 * level);
        envelope[2 * i + 1] = static_cast<signed char>(110 * level);
        peaks[2 * i] = static_cast<signed char>(-50 * level);
        peaks[2 * i + 1] = static_cast<signed char>(50 * level);
    }
    std::vector<int> beats;
    // Gives 16 beats, at 0, 25 and so on up to 375, in step with the peaks of the envelope.
    for (int b = 0; b < 400; b += 25)
        beats.push_back(b);
    wave->setLeadInOffset(30);
    wave->setEnvelopeData(0, envelope.data());
    wave->setEnvelopeData(1, peaks.data());
    wave->setBeatMarkers(beats.data(), int(beats.size()));
    wave->setZoneMarker(0, 230);
    wave->setCacheArea(0, 300);
    wave->setPlayMarker(200, 0);
    wave->setPlayMarkerAreaColor(0x40FFFFFF);

    auto* bar = new QV::KGL::PhaseTempoControl();
    bar->setPosition(Rect(10, 100, 122, 120)); // 112 wide: E = 100
    bar->setVertical(false);
    bar->setSteps(1000);
    bar->setMinValue(-1.0f);
    bar->setDefaultValue(0.0f);
    bar->enableDefaultAsCenter(true);
    form.addControl(bar);
    bar->setNormValue(0.75f);

    auto* knob = new QV::KGL::SelectorControl();
    knob->setPosition(Rect(140, 100, 172, 132));
    form.addControl(knob);
    knob->setBackgroundDrawMode(QV::KGL::eDrawModeColor);
    knob->setBackgroundColor(0xFF7F3F3F);

    auto* scope = new QV::KGL::ScopeControl();
    scope->setPosition(Rect(10, 140, 210, 200)); // 60 high
    scope->setColor(0xFF40FF40);
    scope->setBackgroundDrawMode(QV::KGL::eDrawModeColor);
    scope->setBackgroundColor(0xFF002000);
    form.addControl(scope);
    std::vector<uint32_t> trace(200);
    // The sine keeps the trace between 5 and 55, inside the height of 60, and repeats every 50
    // columns, so four waves are visible.
    for (int x = 0; x < 200; ++x)
        trace[size_t(x)] = uint32_t(30 + 25 * std::sin(x * 2 * 3.14159265 / 50));
    scope->setData(trace.data());

    auto* xy = new QV::KGL::ScopeXYControl();
    xy->setPosition(Rect(300, 100, 428, 228 - 20)); // 128 x 108
    xy->setRingScale(1.0f);
    form.addControl(xy);
    std::vector<signed char> xs(64), ys(64);
    // The offset of 0.5 between x and y opens the line into an ellipse; 64 points in steps of 0.3
    // go round it about three times.
    for (int i = 0; i < 64; ++i)
    {
        xs[size_t(i)] = static_cast<signed char>(40 * std::sin(i * 0.3));
        ys[size_t(i)] = static_cast<signed char>(40 * std::sin(i * 0.3 + 0.5));
    }
    xy->setColor(0xFFFFFFFF);
    xy->setData(xs.data(), ys.data(), 64);
    window.getFormManager()->addForm(&form, true);

    // What the controls draw headless, for comparison.
    QV::UIA::Picture headless;
    // Drawn by the same form at the same size, so any point can be compared directly. The
    // comparison masks out the alpha byte and looks only at the colour.
    headless.setSize(kDeckShotWidth, kDeckShotHeight, true);
    form.onDraw(headless, QV::GP::Region(Rect(0, 0, kDeckShotWidth, kDeckShotHeight)));

    ASSERT_TRUE(showFrameless(window));
    QV::UIA::Picture shot;
    const bool shown = grabShot(
        window, kDeckShotWidth, kDeckShotHeight,
        [](const std::vector<uint32_t>& p) {
            // Pixels are addressed as y * width + x. (3, 217) lies outside the controls and must
            // show the page; (12, 150) lies in the scope and must not. Both together mean that the
            // form and its controls have been painted.
            return p[size_t(kDeckShotHeight - 3) * kDeckShotWidth + 3] == kDeckShotBackground &&
                   p[size_t(150) * kDeckShotWidth + 12] != kDeckShotBackground;
        },
        output, shot);
    ASSERT_TRUE(shown) << "the window never showed its forms";

    // x is the control's left edge 10 plus the lead-in 30 plus the beat at 225, which lies beyond
    // the play marker at 200.
    EXPECT_EQ(shot.getPixel(10 + 30 + 225, 10 + 12), 0xFFE63200u); // a beat line past the played area
    // The bar's 100 usable pixels run from 16 to 116. The value 0.75 is at 16 + 75 = 91, which is
    // 116 - 25.
    EXPECT_EQ(shot.getPixel(116 - 25, 110), QV::KGL::PhaseTempoControl::kValueColor);
    // The default 0.0 is halfway up from the minimum -1, so it sits at 16 + 50 = 66, which is 116
    // - 50.
    EXPECT_EQ(shot.getPixel(116 - 50, 110), QV::KGL::PhaseTempoControl::kDefaultColor);
    EXPECT_EQ(shot.getPixel(150, 110), 0xFF7F3F3Fu);
    // Screen and headless drawing agree across the page.
    for (const Point& p : {Point(12, 12), Point(60, 50), Point(215, 50), Point(245, 30), Point(100, 110),
                           Point(20, 170), Point(120, 150), Point(364, 154), Point(300, 130), Point(430, 210)})
        EXPECT_EQ(shot.getPixel(p.x, p.y) & 0xFFFFFFu, headless.getPixel(p.x, p.y) & 0xFFFFFFu) << p.x << "," << p.y;

    // The form is a local object that the window does not own, so it is taken out of the form
    // manager before the window goes.
    window.getFormManager()->removeForm(&form);
    window.destroy();
    pump();
}

// Runs only when started by the test above, on the X server.
TEST_F(DeckScreenshot, AboutBox)
{
    const char* output = xvfbshot::shotPath(kAboutShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by DeckScreenshotRun under Xvfb";
    ASSERT_TRUE(deckShotResources(shotResourceFolder(output, "about"), module));
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));
    {
        // The block ends the dialog's life before resources.deInit() below.
        QV::KGL::StandardAboutDialog2 about;
        about.init(&resources);
        QV::UIA::WindowBase::CreateData data;
        // Only the position is meant to count here; the 200 x 80 size of the picture taken below
        // is that of the form.
        data.setRect(Rect(0, 0, 0, 0));
        data.setFlags(QV::UIA::WindowBase::CreateData::ePositionGiven | QV::UIA::WindowBase::CreateData::eContentPosition);
        // Modeless, so the call returns and the test can go on to take the picture while the box
        // is open.
        ASSERT_TRUE(about.doDialog(data, QV::UIA::Dialog::eModeless));
        QV::UIA::Picture shot;
        // Waits for the panel colour at (5, 5) and the close switch's colour at (150, 60), so a
        // half-painted box is not accepted.
        const bool shown = grabShot(
            about, 200, 80,
            [](const std::vector<uint32_t>& p) { return p[5 * 200 + 5] == kAboutShotBackground && p[60 * 200 + 150] == 0xFF3F7F3Fu; },
            output, shot);
        ASSERT_TRUE(shown) << "the about box never showed its form";
        // The version and processor labels show their text blocks on their panels.
        EXPECT_EQ(shot.getPixel(185, 12), 0xFF102030u);
        // x = 185 is near the right end of the labels, past their text, where the label's own
        // colour shows.
        EXPECT_EQ(shot.getPixel(185, 32), 0xFF102030u);
        int lit = 0;
        // Row 17 is the middle of the version label, which spans 10 to 24. More than 10 of its 180
        // pixels must have the font's light colour, which proves that text was drawn without
        // fixing its exact shape.
        for (int x = 10; x < 190; ++x)
            lit += shot.getPixel(x, 17) == 0xFFE0E0E0u ? 1 : 0;
        EXPECT_GT(lit, 10);
        about.endDialog();
        about.destroy();
        pump();
    }
    resources.deInit();
}
