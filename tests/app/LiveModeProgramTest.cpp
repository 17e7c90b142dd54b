// LIVE mode as a DJ uses it in the real program, on an X server of the test's own with a private
// JACK server: a key of the user's keyboard mapping switches LIVE on, and the window's close is
// then refused with the program's message and the program keeps running; the same key switches
// LIVE off, the close asks, and Yes ends the program with status 0 and its data folder free.
#include "controls/ControlManager.h"
#include "engine/logic/ApplicationControls.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "qvxml/src/Init_XML.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

using programtest::waitFor;
using programtest::xdotool;

constexpr const char* kShotVariable = "DISQORA_LIVEMODE_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
// The key the DJ gives LIVE: F9, without modifiers.
constexpr int kF9 = 169;
// The program's message box, its frame and its text panel, and its buttons: OK alone, or Yes and
// No.
constexpr QV::GP::Point kBox(400, 160), kOk(340, 140), kYes(244, 140);
constexpr uint32_t kBoxFrame = 0xFF202124, kBoxPanel = 0xFF0E0F10;
const std::string kRefusal = "Message: Disable \"LIVE\" mode to quit Disqora.";

class LiveModeProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(log()).c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }
    int refusals() const
    {
        const std::string text = testsupport::readFile(log());
        int n = 0;
        for (size_t at = text.find(kRefusal); at != std::string::npos; at = text.find(kRefusal, at + 1))
            ++n;
        return n;
    }

    // The user's keyboard mapping with F9 on "Live Mode", written by the program's own writer into
    // the data folder, which is the collection folder the start-up reads it from.
    bool mapLiveKey()
    {
        std::filesystem::create_directories(data());
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        mapping::ControlAccessorManager::init();
        bool written = false;
        {
            ControlManager controls;
            controls.createControl("Live Mode", engine::AppLiveMode, 1, Control::eKindToggle, 0, 1, 0);
            mapping::keyboard::ControlAccessorManagerKeyboard keys;
            written = keys.createAccessor(0, controls.getControlByID(engine::AppLiveMode),
                                          mapping::ControlAccessor::eAccessToggle, 0, kF9, 0) != nullptr &&
                      keys.writeConfig(name("home:Disqora3:DSQ3Keyboard.qks"), String("Disqora 3"));
        }
        mapping::ControlAccessorManager::deInit();
        QV::XML::Lib::deInit();
        return written;
    }

    // The message box the close brought up, once it is drawn (its frame, its text panel and the
    // text's first line); 0 when none came.
    static bool lightText(uint32_t pixel) { return ((pixel >> 8) & 0xFF) > 0xA0; }
    static Window drawnBox(programtest::XServer& x)
    {
        Window box = 0;
        const bool drawn = waitFor(
            [&]
            {
                if ((box = x.findWindow("Disqora 3", kBox)) == 0)
                    return false;
                const QV::GP::Point corner = x.origin(box);
                return programtest::screenPixel(corner.x + 2, corner.y + 2) == kBoxFrame &&
                       programtest::screenPixel(corner.x + 200, corner.y + 70) == kBoxPanel &&
                       programtest::countPixels(corner.x + 24, corner.y + 20, 176, 16, lightText) > 10;
            },
            30);
        return drawn ? box : 0;
    }
    // That box answered at the button; true once it is gone.
    static bool answer(programtest::XServer& x, Window box, QV::GP::Point button)
    {
        const QV::GP::Point corner = x.origin(box);
        programtest::clickAt(corner.x + button.x, corner.y + button.y, 1);
        return waitFor([&] { return x.findWindow("Disqora 3", kBox) == 0; }, 30);
    }
};

} // namespace

TEST(LiveModeProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "livemode-refused.ppm",
                           "LiveModeProgram.AKeySwitchesLiveAndLiveRefusesTheQuit", "1280x800x24");
}

TEST_F(LiveModeProgram, AKeySwitchesLiveAndLiveRefusesTheQuit)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool"});
    ASSERT_TRUE(mapLiveKey());
    // The user's music folder is there: the start asks nothing.
    std::filesystem::create_directories(home() / "Music");
    jacktest::JackServer server(44100, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home(), kWidth, kHeight, {},
                                 programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return program.running() && (window = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    ASSERT_EQ(testsupport::readFile(log()).find("DSQ3Keyboard.qks"), std::string::npos)
        << "the keyboard mapping was not taken whole";

    // LIVE on: the close is refused with the program's message, and the program keeps running.
    xdotool({"key", "F9"});
    x.close(window);
    Window box = drawnBox(x);
    ASSERT_NE(box, 0u) << "the close showed nothing";
    ASSERT_TRUE(waitFor([&] { return refusals() == 1; }, 10)) << "the close was not refused";
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        xvfbshot::writePPM(xvfbshot::shotPath(kShotVariable), pixels.data(), kWidth, kHeight);
    }
    ASSERT_TRUE(answer(x, box, kOk)) << "the refusal's OK did not close it";
    EXPECT_TRUE(program.running());
    EXPECT_NE(x.findWindow("Disqora 3"), 0u);

    // LIVE off: the close asks, and Yes ends the program, which frees its data folder.
    xdotool({"key", "F9"});
    x.close(window);
    ASSERT_NE(box = drawnBox(x), 0u) << "the close asked nothing";
    ASSERT_EQ(refusals(), 1) << "the close was refused with LIVE off";
    ASSERT_TRUE(answer(x, box, kYes));
    EXPECT_EQ(program.waitExit(60), 0);
    const int lock = open((data() / "Disqora DJ Studio 3.lock").c_str(), O_RDWR);
    EXPECT_GE(lock, 0);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the data folder is still locked";
    if (lock >= 0)
        close(lock);
}
