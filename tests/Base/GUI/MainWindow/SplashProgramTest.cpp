// The splash as a user meets it on a desktop with openbox: while the program starts, its window
// shows the splash form drawn (the background, the four deck colours under the title, the title's
// text), not an empty black box.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace splashprogramtest
{

constexpr const char* kShotVariable = "DISQORA_SPLASH_SHOT";
constexpr int kWidth = 400, kHeight = 200;
// The form's background, and a point in each of the four deck colour bars under the title.
constexpr uint32_t kBackground = 0xFF1D1E21;
struct Bar
{
    int x;
    uint32_t colour;
};
constexpr Bar kBars[] = {{160, 0xFF3D8BFF}, {188, 0xFFFF8C1A}, {216, 0xFF39C46A}, {244, 0xFFA56BFF}};
constexpr int kBarY = 97;
// The title's line: its light letters on the dark background.
constexpr int kTitleLeft = 24, kTitleTop = 60, kTitleWidth = 352, kTitleHeight = 28;

class SplashProgram : public TempFolderTest
{
};

TEST_F(SplashProgram, ShowsItsFormUnderOpenbox)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"openbox"});
    testsupport::WindowManager manager(m_dir.path() / "openbox");
    ASSERT_TRUE(manager.managing()) << manager.problem();
    programtest::XServer x;
    ASSERT_TRUE(x.open());

    programtest::Program program(m_dir.path() / "home", std::vector<std::string>{});
    Window splash = 0;
    ASSERT_TRUE(programtest::waitWhileRunning(
        program, [&] { return (splash = x.findWindow(nullptr, {kWidth, kHeight})) != 0; }, 60))
        << "no splash";
    // It stands a few seconds at most: grabbed until its background shows, while it is there.
    std::vector<uint32_t> pixels;
    const auto at = [&](int px, int py) { return pixels[size_t(py) * kWidth + size_t(px)]; };
    programtest::waitWhileRunning(
        program,
        [&]
        {
            const QV::GP::Point corner = x.origin(splash);
            return x.findWindow(nullptr, {kWidth, kHeight}) == 0 ||
                   (screengrab::grab(corner.x, corner.y, kWidth, kHeight, pixels) && at(200, 140) == kBackground);
        },
        20);
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight)) << "the splash was never read back";
    xvfbshot::writePPM(xvfbshot::shotPath(kShotVariable), pixels.data(), kWidth, kHeight);

    EXPECT_EQ(at(200, 140), kBackground);
    for (const Bar& bar : kBars)
        EXPECT_EQ(at(bar.x, kBarY), bar.colour) << "the deck colour bar at x " << bar.x;
    int light = 0;
    for (int py = kTitleTop; py < kTitleTop + kTitleHeight; ++py)
        for (int px = kTitleLeft; px < kTitleLeft + kTitleWidth; ++px)
            light += (at(px, py) & 0xFF) > 0xC0;
    EXPECT_GT(light, 200) << "the title's text is missing";
}

TEST(SplashOnTheXServer, ShowsItsFormUnderOpenbox)
{
    xvfbshot::runOnXServer(kShotVariable, "splash-openbox.ppm", "SplashProgram.ShowsItsFormUnderOpenbox", "1280x800x24");
}

} // namespace splashprogramtest
