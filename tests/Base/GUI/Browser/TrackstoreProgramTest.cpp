// The store as a user meets it in the running program: without a movie player plug-in clicking
// the "Trackstore" node shows the store page saying the store is not available, with the store's
// button bar beside the tree; with one, the plug-in shown in the page hears the pointer come and
// go, the clicks and the keys, and a search committed in the search field while the store is shown
// is searched for in the store.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace
{

constexpr const char* kStoreShotVariable = "DISQORA_STORE_SHOT";
constexpr uint32_t kPageBackground = 0xff0e0f10;

class StoreProgram : public browsertest::ProgramScreen
{
protected:
    // The test plug-in installed as the user installs a movie player: a bundle in the program's
    // plug-in folder.
    void installPlugIn()
    {
        const std::filesystem::path bundle =
            m_dir.path() / "home" / ".local" / "share" / "disqora" / "browser-plugins" / "Player.plugin";
        std::filesystem::create_directories(bundle);
        std::ofstream(bundle / "Manifest") << "package=NSPL\nexecutable=plugin.so\n";
        std::filesystem::copy_file(DISQORA_TEST_PLUGIN_FULL, bundle / "plugin.so");
    }
};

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

TEST(StoreOnTheXServer, ThePlugInHearsThePointerClicksAndKeys)
{
    // The screen is larger than the window, so the pointer can leave it.
    xvfbshot::runOnXServer(kStoreShotVariable, "store-plugin-1280x800.ppm",
                           "StoreProgram.ThePlugInHearsThePointerClicksAndKeys", "1400x900x24");
}

TEST_F(StoreProgram, ThePlugInHearsThePointerClicksAndKeys)
{
    const char* shot = xvfbshot::shotPath(kStoreShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    installPlugIn();
    const std::filesystem::path calls = m_dir.path() / "calls.txt";
    ASSERT_TRUE(start(5, {}, {"DISQORA_TEST_PLUGIN_RECORD=" + calls.string()}));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(60, lines[9] + 4);
    ASSERT_TRUE(programtest::waitFor([&] { return testsupport::readFile(calls).find("NPP_New") != std::string::npos; }, 20))
        << "the store page never opened the plug-in:\n"
        << testsupport::readFile(calls);

    // What the plug-in receives from here on; null events come every 100 ms anyway.
    const size_t from = testsupport::readFile(calls).size();
    auto received = [&](const std::string& what)
    {
        const std::string text = testsupport::readFile(calls).substr(from);
        int count = 0;
        for (size_t at = text.find("NPP_HandleEvent what=" + what + " "); at != std::string::npos;
             at = text.find("NPP_HandleEvent what=" + what + " ", at + 1))
            ++count;
        return count;
    };
    // Out of the window and back into the page's middle, a click and a key there.
    testsupport::runCommand({"xdotool", "mousemove", "1350", "860"});
    EXPECT_TRUE(programtest::waitFor([&] { return received("33") >= 1; }, 10)) << "no exit record";
    testsupport::runCommand({"xdotool", "mousemove", "750", std::to_string(top + 150)});
    EXPECT_TRUE(programtest::waitFor([&] { return received("33") >= 2; }, 10)) << "no enter record";
    click(750, top + 150);
    EXPECT_TRUE(programtest::waitFor([&] { return received("1") >= 1 && received("2") >= 1; }, 10))
        << "the click never reached the plug-in";
    testsupport::runCommand({"xdotool", "key", "k"});
    EXPECT_TRUE(programtest::waitFor([&] { return received("3") >= 1 && received("4") >= 1; }, 10))
        << "the key never reached the plug-in";
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    if (HasFailure())
        ADD_FAILURE() << testsupport::readFile(calls).substr(from, 4000);
}

TEST(StoreOnTheXServer, TheSearchFieldSearchesTheStore)
{
    xvfbshot::runOnXServer(kStoreShotVariable, "store-search-1280x800.ppm", "StoreProgram.TheSearchFieldSearchesTheStore",
                           "1280x800x24");
}

TEST_F(StoreProgram, TheSearchFieldSearchesTheStore)
{
    const char* shot = xvfbshot::shotPath(kStoreShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool"))
        GTEST_SKIP() << "needs sox and xdotool";
    installPlugIn();
    // The store's movie declares itself ready, so that the store's commands reach it at once.
    const std::filesystem::path calls = m_dir.path() / "calls.txt";
    const std::filesystem::path movie = m_dir.path() / "movie.txt";
    testsupport::writeFile(movie, "#movie\nFlushCommands <ready/>\n");
    ASSERT_TRUE(start(5, {}, {"DISQORA_TEST_PLUGIN_RECORD=" + calls.string(), "DISQORA_TEST_PLUGIN_MOVIE=" + movie.string()}));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(60, lines[9] + 4);
    ASSERT_TRUE(programtest::waitFor(
        [&] { return testsupport::readFile(calls).find("script FlushCommands -> <true/>") != std::string::npos; }, 20))
        << "the store's movie never became ready:\n"
        << testsupport::readFile(calls);
    grab(pixels);
    const std::vector<uint32_t> storeShown = pixels;

    // Typed into the field over the tree and committed with Return, the text goes to the store as
    // a search in everything, its words one keyword; the page stays the store's.
    const size_t from = testsupport::readFile(calls).size();
    clickAt(60, top + 12);
    xdo({"type", "--delay", "60", "deep house"});
    xdo({"key", "Return"});
    const std::string searched = "movie Search <search type=\"all\" keyword=\"deep house\"/>";
    const bool reached = programtest::waitFor(
        [&] { return testsupport::readFile(calls).find(searched, from) != std::string::npos; }, 20);
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    ASSERT_TRUE(reached) << "the search never reached the store; the screen is in " << shot << "; the plug-in heard:\n"
                         << testsupport::readFile(calls).substr(from, 4000);
    EXPECT_EQ(at(pixels, 750, top + 150), at(storeShown, 750, top + 150)) << "the store page went; the screen is in " << shot;
}
