// A session of the program as a user has it, on a real X server at 1280x800, in a layout without
// details panels: "Coarse" chosen from the menu of deck A's gain knob goes into the GUI mapping
// file at the quit, and a second start puts the resolution back on the knob (its menu marks
// "Coarse", and the next quit writes it again).
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_SESSION_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
// The first deck row: menu strip, header 44, messages row 88, bar 8. Deck A's channel strip is at
// x 456 in it; its gain knob (form 28, control 130) at 20,4 in the strip, 48 by 44, with the button
// that opens its resolution menu in the knob's bottom right corner (12 by 12).
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;
constexpr int kMenuButtonX = 456 + 20 + 48 - 6, kMenuButtonY = kRowTop + 4 + 44 - 6;
// The menu opens at the knob's bottom right, less 5; its rows "Min", "Fine", "Default", "Coarse",
// "Switch".
constexpr int kMenuLeft = 456 + 20 + 48 - 5, kMenuTop = kRowTop + 4 + 44 - 5;
constexpr int kMenuEntryX = 21, kRowPitch = 15, kMinRowY = 10, kDefaultRowY = kMinRowY + 2 * kRowPitch,
              kCoarseRowY = kDefaultRowY + kRowPitch;
constexpr QV::GP::Point kQuestionSize(400, 160), kQuestionYes(244, 140);
// The menu's face, where no entry's mark or text reaches.
constexpr uint32_t kMenuFace = 0xFF34373C;

class SessionProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(data() / "Disqora DJ Studio 3.log").c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    template <class Fn> bool until(Fn&& done, int seconds = 20) { return waitWhileRunning(*m_program, done, seconds); }
    void keep(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height)
    {
        std::string path = xvfbshot::shotPath(kShotVariable);
        if (!name.empty())
            path.insert(path.size() - 4, "-" + name);
        xvfbshot::writePPM(path, pixels.data(), width, height);
    }
    void keepScreen(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        keep(name, pixels, kWidth, kHeight);
    }
    // The main window shown and drawn, its collection loaded: on a loaded machine the window is
    // mapped seconds before its first picture.
    bool start()
    {
        m_program = std::make_unique<Program>(home(), kWidth, kHeight);
        return waitWhileRunning(*m_program, [&] { return (m_window = m_x.findWindow("Disqora 3")) != 0; }, 120) &&
               waitWhileRunning(
                   *m_program,
                   [&]
                   {
                       const uint32_t header = programtest::screenPixel(40, kMenuBar + 22);
                       return m_program->collectionLoaded() && header != 0 && (header & 0xFFFFFF) != 0;
                   },
                   120);
    }
    // The close box, the question answered Yes.
    bool quit()
    {
        m_x.close(m_window);
        Window question = 0;
        if (!until([&] { return (question = m_x.findWindow("Disqora 3", kQuestionSize)) != 0; }) ||
            !until([&] { return programtest::messageBoxDrawn(m_x.origin(question)); }))
            return false;
        const QV::GP::Point corner = m_x.origin(question);
        programtest::clickAt(corner.x + kQuestionYes.x, corner.y + kQuestionYes.y, 1);
        return true;
    }
    // The menu's face shows on its first row, left of the marks and right of the texts.
    static bool menuShown()
    {
        return programtest::screenPixel(kMenuLeft + 4, kMenuTop + kMinRowY) == kMenuFace &&
               programtest::screenPixel(kMenuLeft + 60, kMenuTop + kMinRowY) == kMenuFace;
    }
    // The resolution menu of deck A's gain knob: opened with a right click on its button, drawn.
    bool openResolutionMenu()
    {
        programtest::xdotool({"mousemove", std::to_string(kMenuButtonX - 8), std::to_string(kMenuButtonY - 8)});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        programtest::xdotool({"mousemove", std::to_string(kMenuButtonX), std::to_string(kMenuButtonY)});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        programtest::clickAt(kMenuButtonX, kMenuButtonY, 3);
        return until(menuShown);
    }
    // The pixels of a menu row that are not the menu's face: the row of the resolution in force
    // is marked, the others show only their text on the face (taken right of the short "Min").
    static int markedPixels(int rowY)
    {
        // The menu's face left of the mark column, where no entry's mark or text reaches.
        const uint32_t face = programtest::screenPixel(kMenuLeft + 4, kMenuTop + kMinRowY);
        std::vector<uint32_t> band;
        if (!screengrab::grab(kMenuLeft + 2, kMenuTop + rowY - 4, 40, 8, band))
            return -1;
        return int(std::count_if(band.begin(), band.end(), [&](uint32_t p) { return p != face; }));
    }
    std::string guiMapping() const { return testsupport::readFile(data() / "DSQ3Gui.qks"); }

    XServer m_x;
    std::unique_ptr<Program> m_program;
    Window m_window = 0;
};

} // namespace

TEST_F(SessionProgram, AFaderResolutionIsKeptAcrossAQuit)
{
    if (xvfbshot::shotPath(kShotVariable) == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    ASSERT_TRUE(m_x.open());
    // The user's music folder is there: the start asks nothing.
    std::filesystem::create_directories(home() / "Music");

    ASSERT_TRUE(start()) << "the main window never showed";
    keepScreen("");

    const bool opened = openResolutionMenu();
    keepScreen("menu");
    ASSERT_TRUE(opened) << "the gain knob's menu never showed";
    EXPECT_GT(markedPixels(kDefaultRowY), 250) << "the menu does not mark \"Default\" on a first start";
    programtest::clickAt(kMenuLeft + kMenuEntryX, kMenuTop + kCoarseRowY, 1);
    ASSERT_TRUE(until([] { return !menuShown(); })) << "the choice left the menu open";

    ASSERT_TRUE(quit()) << "no question when the window was closed";
    EXPECT_EQ(m_program->waitExit(60), 0);
    const std::string first = guiMapping();
    EXPECT_NE(first.find("<ACCESSOR ID=\"117\" RESOLUTION=\"3\"/>"), std::string::npos) << first;

    // The second start puts it back: the menu marks "Coarse", and the quit writes it again.
    ASSERT_TRUE(start()) << "the main window never showed the second time";
    const bool again = openResolutionMenu();
    keepScreen("menu-again");
    ASSERT_TRUE(again) << "the gain knob's menu never showed after the restart";
    EXPECT_GT(markedPixels(kCoarseRowY), 250) << "the menu does not mark \"Coarse\" after the restart";
    EXPECT_LT(markedPixels(kDefaultRowY), 220) << "the menu still marks \"Default\"";
    // A click on the browser's empty list closes the menu without a choice.
    programtest::clickAt(700, 600, 1);
    const bool closed = until([] { return !menuShown(); });
    keepScreen("menu-closed");
    ASSERT_TRUE(closed) << "a click beside the menu left it open";
    ASSERT_TRUE(quit()) << "no question when the window was closed the second time";
    EXPECT_EQ(m_program->waitExit(60), 0);
    const std::string second = guiMapping();
    EXPECT_NE(second.find("<ACCESSOR ID=\"117\" RESOLUTION=\"3\"/>"), std::string::npos) << second;
}

TEST(SessionOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "session-1280x800.ppm",
                           "SessionProgram.AFaderResolutionIsKeptAcrossAQuit", "1280x800x24");
}
