// The store as a user meets it in the running program without a movie player plug-in: clicking
// the "Trackstore" node shows the store page saying the store is not available, with the store's
// button bar beside the tree.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

constexpr const char* kStoreShotVariable = "DISQORA_STORE_SHOT";
constexpr uint32_t kPageBackground = 0xff0e0f10;

using StoreProgram = browsertest::ProgramScreen;

} // namespace

TEST(StoreOnTheXServer, NotAvailableWithoutAPlugIn)
{
    xvfbshot::runOnXServer(kStoreShotVariable, "store-1280x800.ppm", "StoreProgram.NotAvailableWithoutAPlugIn",
                           "1280x800x24");
}

TEST_F(StoreProgram, NotAvailableWithoutAPlugIn)
{
    const char* shot = xvfbshot::shotPath(kStoreShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    ASSERT_TRUE(start(5));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);

    // The last top node is the store's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(60, lines[9] + 4);
    // The page shows the label's text on the display colour, centred in the page however tall
    // the browser is; the heading is gone.
    auto labelShown = [&]
    {
        int bright = 0;
        for (int y = top + 20; y < std::min(top + 300, m_iHeight); ++y)
            for (int px = 500; px < 1000; ++px)
                bright += ((at(pixels, px, y) >> 8) & 0xFF) > 0x80;
        return bright > 50 && at(pixels, 600, top + 2) == kPageBackground;
    };
    const bool shown = programtest::waitFor([&] { return grab(pixels) && labelShown(); }, 20);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    EXPECT_TRUE(shown) << "the store page never said it is not available; the last screen is in " << shot;
}
