// The search field as a user meets it in the running program, on a real X server: a click into
// the field over the category tree, a text typed with xdotool, and the track list filtered as it
// is typed, with the search and its hits in the log; deleting the text shows the collection again.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kSearchShotVariable = "DISQORA_SEARCH_SHOT";
constexpr uint32_t kListBackground = 0xff2a2e2f;

class SearchProgram : public browsertest::ProgramScreen
{
protected:
    void xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::runCommand(argv);
    }
    std::string log() const
    {
        return testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "Disqora DJ Studio 3.log");
    }
};

} // namespace

TEST(SearchOnTheXServer, FiltersAsYouType)
{
    xvfbshot::runOnXServer(kSearchShotVariable, "browser-search.ppm", "SearchProgram.FiltersAsYouType", "1280x800x24");
}

TEST_F(SearchProgram, FiltersAsYouType)
{
    const char* shot = xvfbshot::shotPath(kSearchShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    // The search's lines are written at the information level.
    const std::filesystem::path home = m_dir.path() / "home";
    std::filesystem::create_directories(home / ".config" / "disqora");
    testsupport::writeFile(home / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs",
                           "disqora-preferences 1\ni\tLog.Verbosity\t2\n");
    ASSERT_TRUE(start(1000));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    auto rowY = [&](int row) { return top + 23 + 20 * row; };

    // The field lies over the tree, at the top of the left column. The titles holding "track 105"
    // are "Track 1050" to "Track 1059": ten rows, and the list's face under them.
    xdo({"mousemove", "60", std::to_string(top + 12)});
    xdo({"click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Typed in two goes: a busy program may take a whole word in one event turn and search once,
    // so the shorter text is searched for before the last key comes.
    const std::string first = "$title=\"track 10";
    const std::string typed = first + "5";
    xdo({"type", "--delay", "60", first});
    ASSERT_TRUE(programtest::waitFor(
        [&] { return log().find("Searching: $TITLE = \"track 10\"\n") != std::string::npos; }, 20))
        << log();
    xdo({"type", "5"});
    const bool filtered = programtest::waitFor(
        [&] { return grab(pixels) && at(pixels, 600, rowY(9)) != kListBackground && at(pixels, 600, rowY(10)) == kListBackground; },
        20);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(filtered) << "the list was not filtered; the last screen is in " << shot;
    EXPECT_TRUE(programtest::waitFor(
        [&]
        {
            const std::string text = log();
            return text.find("Searching: $TITLE = \"track 105\"\n") != std::string::npos &&
                   text.find("  - 10 entries found\n") != std::string::npos;
        },
        10))
        << log();
    // Without Return: every search ran as the text was typed, the shorter texts before.
    const std::string text = log();
    size_t searches = 0;
    for (size_t at = text.find("Searching: $TITLE"); at != std::string::npos; at = text.find("Searching: $TITLE", at + 1))
        ++searches;
    EXPECT_GE(searches, 2u) << text;

    // Deleting the text shows the whole collection again.
    std::vector<std::string> keys{"key", "--delay", "60"};
    keys.insert(keys.end(), typed.size(), "BackSpace");
    xdo(keys);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, rowY(10)) == browsertest::kListRow; }, 20));
    xvfbshot::writePPM(std::string(shot) + "-cleared.ppm", pixels.data(), m_iWidth, m_iHeight);
}
