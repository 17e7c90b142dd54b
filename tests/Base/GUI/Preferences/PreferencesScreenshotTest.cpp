// The preferences window on an X server at 1280x800: each topic of the tree in turn, read back
// from the screen, with chosen points compared with the window's forms drawn headless.
#include "tests/Base/GUI/DialogScreenshot.h"
#include "tests/Base/GUI/Preferences/PreferencesFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

constexpr const char* c_pShotVariable = "DISQORA_PREFERENCES_SHOT";

class PreferencesScreenshot : public preftest::PreferencesFixture
{
protected:
    // Grabs the open window once it shows the main form's pixels; false when it never did.
    bool grab(const std::string& path, QV::UIA::Picture& shot, QV::UIA::Picture& drawn)
    {
        QV::KGL::Form& form = m_dialog->getMainForm();
        const QV::GP::Point size = form.getSize();
        drawn.setSize(size.x, size.y, true);
        form.onDraw(drawn, QV::GP::Region(QV::GP::Rect(0, 0, size.x, size.y)));
        std::vector<uint32_t> pixels;
        const bool shown = xvfbshot::grabWhenShown(
            [&]
            {
                QV::GP::Point at(0, 0);
                m_dialog->getWindowBase()->toScreen(at);
                return at;
            },
            size.x, size.y, pixels,
            [&](const std::vector<uint32_t>& p)
            {
                // A point of the tree's panel and one of the page area as drawn.
                return p[size_t(300) * size_t(size.x) + 100] == drawn.getPixel(100, 300) &&
                       p[size_t(40) * size_t(size.x) + 500] == drawn.getPixel(500, 40);
            });
        shot.setSize(size.x, size.y, true);
        if (pixels.size() == size_t(size.x) * size_t(size.y))
            std::copy(pixels.begin(), pixels.end(), shot.getPixels());
        xvfbshot::writePPM(path, shot.getPixels(), size.x, size.y);
        return shown;
    }
};

TEST(PreferencesScreenshotRun, EveryTopicOfThePreferencesOnAnXServer)
{
    xvfbshot::runOnXServer(c_pShotVariable, "preferences.ppm", "PreferencesScreenshot.OnTheXServer", "1280x800x24");
}

// Runs only when started by the test above; one shot per topic beside the first.
TEST_F(PreferencesScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by PreferencesScreenshotRun under Xvfb";
    m_dialog->show(true, false);
    const std::filesystem::path first(output);
    // The first page of each topic, in tree order.
    const std::pair<unsigned, const char*> topics[] = {
        {5040, "midi-setup"}, {5042, "hotkey-setup"}, {5045, "broadcasting"}, {5048, "osc"},
        {5062, "transport"},  {5071, "recording"},    {5041, "data-location"}, {5055, "file-info"},
        {5053, "wave-display"}, {5054, "miscellaneous"}, {5059, "loading"},   {5039, "collection"},
        {5033, "sound-mixer"}, {5095, "bpm-ranges"},  {5097, "live-settings"}, {5038, "midi-interfaces"},
        {5049, "midi-clock"},
    };
    {
        QV::UIA::Picture shot, drawn;
        m_dialog->selectTreeNode(5040);
        ASSERT_TRUE(grab(output, shot, drawn)) << "the window never showed the form";
        dialogtest::expectSameAt(shot, drawn, {{4, 4}, {100, 30}, {300, 40}, {600, 200}, {700, 630}});
    }
    for (const auto& [id, name] : topics)
    {
        m_dialog->selectTreeNode(id);
        QV::UIA::Picture shot, drawn;
        EXPECT_TRUE(grab((first.parent_path() / ("preferences-" + std::string(name) + ".ppm")).string(), shot, drawn))
            << name;
    }
}

} // namespace
