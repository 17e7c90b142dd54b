// Every panel kind in the program as a user starts it at 1920x1080, on a real X server: the pages
// come from the settings, a click on a page button shows the next page, and each panel stands in
// the row with its face where its width says, the frame colour between it and its neighbour.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kKindsShotVariable = "DISQORA_PANEL_KINDS_SHOT";
constexpr int kWideWidth = 1920;
constexpr int kWideHeight = 1080;
constexpr int kRow = kMenuBar + 44;   // the details row, under the header
constexpr int kAreaLeft = 384;        // right of the messages panel
constexpr int kFirstPanel = kAreaLeft + 164; // after the page selector
constexpr uint32_t kFrameColour = 0xFF303131;

struct Kind
{
    const char* name;
    int width;
};

// Each page at most as wide as the area leaves at 1920.
const std::vector<std::vector<Kind>> kPages = {
    {{"Decks", 272}, {"Cue List", 176}, {"BeatJump", 220}, {"Master", 300}, {"Booth", 120}, {"System Info", 176}},
    {{"Audio Recorder", 316}, {"Orvane Mix Recorder", 536}, {"Clock", 320}, {"Mode", 176}},
    {{"Loop Set", 272}, {"Loop Slct", 196}, {"Loop Move", 220}, {"Loop Start", 220}, {"Loop End", 220}, {"Key", 184}},
    {{"Channel Effect", 268}, {"Master Effect", 268}, {"Cue Edit", 308}, {"BPM", 288}, {"Channel", 228}},
};

std::string pageSettings()
{
    std::string settings;
    for (size_t page = 0; page < kPages.size(); ++page)
    {
        std::string names, modes;
        for (const Kind& kind : kPages[page])
        {
            names += std::string(kind.name) + ";";
            modes += std::string(modes.empty() ? "" : ";") + "0";
        }
        const std::string key = "Details.Page." + std::to_string(page + 1);
        settings += programtest::settingsEntry(key.c_str(), 7, names) + programtest::settingsEntry((key + ".Attr").c_str(), 5, modes);
    }
    return settings;
}

class PanelKindsProgram : public TempFolderTest
{
protected:
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(kWideWidth) + size_t(x)]; }
    bool grab() { return screengrab::grab(0, 0, kWideWidth, kWideHeight, pixels); }
    // Every panel's face inside its width and the frame colour just past its right edge.
    bool pageShown(size_t page)
    {
        int left = kFirstPanel;
        for (const Kind& kind : kPages[page])
        {
            if (kind.width > 16 && at(left + 8, kRow + 44) == kFrameColour)
                return false;
            left += kind.width;
            if (at(left - 1, kRow + 44) != kFrameColour)
                return false;
        }
        return true;
    }
};

} // namespace

TEST_F(PanelKindsProgram, EveryKindOnItsPage)
{
    const char* shot = xvfbshot::shotPath(kKindsShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    ASSERT_TRUE(x.open());
    Program program(m_dir.path() / "home", kWideWidth, kWideHeight, pageSettings());
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    for (size_t page = 0; page < kPages.size(); ++page)
    {
        if (page > 0)
            ASSERT_TRUE(programtest::clickAt(kAreaLeft + 28 + 36 * int(page), kRow + 50, 1));
        const bool shown = waitFor([&] { return grab() && pageShown(page); }, page == 0 ? 60 : 20);
        // The first page goes where the parent looks for the shot, the others beside it.
        std::string path = shot;
        if (page > 0)
            path.insert(path.size() - 4, "-page" + std::to_string(page + 1));
        xvfbshot::writePPM(path, pixels.data(), kWideWidth, kWideHeight);
        EXPECT_TRUE(shown) << "page " << page + 1 << " is not as its panels' widths say; the screen is in " << path;
        if (page == 2)
        {
            // The unshifted key stands in the knob's middle: no value arc at its left stop.
            const int knobLeft = kFirstPanel + 272 + 196 + 3 * 220 + 12;
            EXPECT_LT((at(knobLeft + 4, kRow + 36 + 20) >> 8) & 0xFF, 0x80u) << "the key knob shows a value at its left stop";
        }
    }
}

TEST(PanelKindsOnTheXServer, At1920x1080)
{
    xvfbshot::runOnXServer(kKindsShotVariable, "panel-kinds-1920x1080.ppm", "PanelKindsProgram.EveryKindOnItsPage",
                           "1920x1080x24");
}
