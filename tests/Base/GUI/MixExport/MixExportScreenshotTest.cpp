// The mix export's choices and its running window on an X server.
#include "Base/GUI/MixExport/MixExportDialog.h"
#include "Base/GUI/MixExport/MixExportProgressDialog.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "tests/Base/GUI/DialogScreenshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

constexpr const char* c_pShotVariable = "DISQORA_MIX_EXPORT_SHOT";

class MixExportScreenshot : public dialogtest::ScreenshotFixture
{
};

// The running window held open by an export that waits for the shot.
class HeldExport : public Base::GUI::MixExport::MixExportProgressDialog
{
public:
    void run() override
    {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atomic<bool> release{false};
};

// Pixels of an area that differ from the colour at its top left corner.
int inked(const QV::UIA::Picture& shot, int left, int top, int width, int height)
{
    int count = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            count += shot.getPixel(x, y) != shot.getPixel(left, top) ? 1 : 0;
    return count;
}

TEST(MixExportScreenshotRun, TheMixExportWindowsOnAnXServerShowTheTheme)
{
    xvfbshot::runOnXServer(c_pShotVariable, "mix-export.ppm", "MixExportScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server; the running window's shot goes
// beside the choices'.
TEST_F(MixExportScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by MixExportScreenshotRun under Xvfb";
    using Base::GUI::MixExport::MixExportDialog;
    {
        MixExportDialog dialog;
        dialog.m_fileName = QV::GP::FileName("Root:home:dj:Music:MixTrack.wav");
        dialog.m_bCutIntoTracks = true;
        QV::UIA::Picture shot;
        QV::UIA::Picture drawn;
        ASSERT_TRUE(shoot(dialog, output, "Start Mix Export", shot, drawn)) << "the window never showed the form";
        dialogtest::expectSameAt(shot, drawn, {{4, 4}, {24, 52}, {380, 52}, {24, 84}, {280, 120}, {380, 120}});
        // The switch is on: it differs from the face beside it.
        EXPECT_NE(shot.getPixel(24, 84), shot.getPixel(8, 84));
    }
    {
        HeldExport dialog;
        ASSERT_TRUE(dialog.isBuilt());
        QV::KGL::Form& form = dialog.getForm();
        std::string path = output;
        path.insert(path.size() - 4, "-running");
        QV::UIA::Picture shot;
        QV::UIA::Picture drawn;
        // The bar full, the meters loud and the gain turned up, as late in a loud mix.
        const bool shown = shoot(dialog, path, "Mix Export", shot, drawn,
                                 [&]
                                 {
                                     for (const auto& [id, level] : std::initializer_list<std::pair<uint32_t, uint32_t>>{{10000, 255}, {3, 230}, {5, 170}})
                                         if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(form.getControl(id)))
                                             meter->setLevel(level);
                                     if (auto* gain = dynamic_cast<QV::KGL::SelectorControl*>(form.getControl(3000)))
                                         gain->setValue(191.0f);
                                     pumpUntil([] { return false; }, 400);
                                 },
                                 [&] { dialog.release = true; });
        ASSERT_TRUE(shown) << "the running window never showed the form";
        dialogtest::expectSameAt(shot, drawn, {{4, 4}, {24, 72}, {330, 72}, {344, 72}, {360, 30}, {408, 68}, {380, 152}});
        const uint32_t face = shot.getPixel(8, 72);
        // The full bar's last segment is lit, and it ends inside its frame: the face shows between
        // the frame and the meters'.
        EXPECT_NE(shot.getPixel(328, 72), face);
        for (int x = 337; x < 352; ++x)
            EXPECT_EQ(shot.getPixel(x, 72), face) << "at " << x << ",72";
        // The gain is a knob with its word under it, not a third meter.
        EXPECT_GT(inked(shot, 388, 84, 40, 16), 20) << "the gain has no label";
        EXPECT_GT(inked(shot, 344, 124, 44, 16), 20) << "the meters have no label";
        EXPECT_GT(inked(shot, 396, 56, 24, 24), 100) << "no knob is drawn";
    }
}

} // namespace
