// The progress window on an X server: the text line, the bar at a third and the cancel button.
#include "Base/GUI/Progress/ProgressDialog.h"
#include "tests/Base/GUI/DialogScreenshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

constexpr const char* c_pShotVariable = "DISQORA_PROGRESS_SHOT";

class ProgressScreenshot : public dialogtest::ScreenshotFixture
{
};

class WaitingJob : public Base::GUI::Progress::ProgressDialogSink
{
public:
    std::atomic<bool> release{false};
    void onProgressDialogRun(Base::GUI::Progress::ProgressDialog* dialog) override
    {
        dialog->setText("Loading Track Collection");
        dialog->setProgress(100u);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

TEST(ProgressScreenshotRun, TheProgressWindowOnAnXServerShowsTheTheme)
{
    xvfbshot::runOnXServer(c_pShotVariable, "progress.ppm", "ProgressScreenshot.OnTheXServer");
}

// Runs only when started by the test above, on the X server.
TEST_F(ProgressScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by ProgressScreenshotRun under Xvfb";
    using Base::GUI::Progress::ProgressDialog;
    ProgressDialog dialog(1, nullptr);
    dialog.enableProgressBar(300);
    dialog.enableCancelButton(true);
    WaitingJob job;
    dialog.addSink(&job);
    QV::UIA::Picture shot;
    QV::UIA::Picture drawn;
    // The grab waits for the job's text and level; the job then ends.
    const bool shown = shoot(dialog, output, "", shot, drawn,
                             [&]
                             {
                                 pumpUntil([&] { return dialog.getProgress() == 100u; });
                                 pump();
                             },
                             [&] { job.release = true; });
    ASSERT_TRUE(shown) << "the window never showed the form";
    dialogtest::expectSameAt(shot, drawn, {{4, 4}, {30, 26}, {24, 52}, {200, 52}, {370, 52}, {340, 84}, {300, 98}});
    // The bar is lit at its start and dark past a third.
    EXPECT_NE(shot.getPixel(24, 52), shot.getPixel(370, 52));
}

} // namespace
