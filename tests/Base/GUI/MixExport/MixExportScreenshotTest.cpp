// The mix export's choices and its running window on an X server.
#include "Base/GUI/MixExport/MixExportDialog.h"
#include "Base/GUI/MixExport/MixExportProgressDialog.h"
#include "tests/Base/GUI/DialogScreenshot.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* c_pShotVariable = "DISQORA_MIX_EXPORT_SHOT";

class MixExportScreenshot : public dialogtest::ScreenshotFixture
{
};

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
}

} // namespace
