// The real program on an X server of the test's own, playing through a private JACK server that
// stops under it ten times, asked to end or killed as a crashing server is: each time the window
// goes on answering the window system at once, and the program joins the server again when it is
// back.
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

namespace
{

using namespace std::chrono_literals;
using programtest::waitWhileRunning;

constexpr const char* kShotVariable = "DISQORA_JACKLOSS_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
// What a desktop allows a window before it calls it not responding is some seconds; the program's
// own bound on a call to a lost server is half a second.
constexpr auto kAnswerBound = std::chrono::milliseconds(2000 * testsupport::kSlowBuildFactor);

class JackServerLossProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(log()).c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path log() const { return home() / "Disqora3" / "Disqora DJ Studio 3.log"; }
};

} // namespace

TEST(JackServerLossProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "jackloss.ppm", "JackServerLossProgram.TheWindowAnswersWhileTheServerStops",
                           "1280x800x24");
}

TEST_F(JackServerLossProgram, TheWindowAnswersWhileTheServerStops)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {});
    std::filesystem::create_directories(home() / "Music");
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home(), kWidth, kHeight, {},
                                 programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    Window window = 0;
    ASSERT_TRUE(waitWhileRunning(program, [&] { return (window = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    ASSERT_TRUE(x.answersPing(window, kAnswerBound)) << "the window does not answer before any server stopped";
    // A program whose main thread stands still does not answer: the ping sees a held window.
    program.signal(SIGSTOP);
    EXPECT_FALSE(x.answersPing(window, 500ms)) << "a stopped program answered";
    program.signal(SIGCONT);
    ASSERT_TRUE(x.answersPing(window, kAnswerBound));

    for (int stop = 0; stop < 10; ++stop)
    {
        const int signal = stop % 2 == 0 ? SIGTERM : SIGKILL;
        SCOPED_TRACE("stop " + std::to_string(stop + 1) + " by " + (signal == SIGTERM ? "SIGTERM" : "SIGKILL"));
        server.stop(signal);
        // The program finds the device gone within a second and closes it: the window answers
        // every ping meanwhile, and after.
        const auto watchedUntil = std::chrono::steady_clock::now() + 3s;
        int pings = 0;
        while (std::chrono::steady_clock::now() < watchedUntil)
        {
            const auto sent = std::chrono::steady_clock::now();
            ASSERT_TRUE(x.answersPing(window, kAnswerBound)) << "ping " << pings << " after the stop went unanswered";
            ++pings;
            std::this_thread::sleep_until(sent + 100ms);
        }
        ASSERT_TRUE(program.running());
        ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
        ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program did not join the server again";
        ASSERT_TRUE(x.answersPing(window, kAnswerBound));
    }
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        xvfbshot::writePPM(xvfbshot::shotPath(kShotVariable), pixels.data(), kWidth, kHeight);
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(60), 0);
}

TEST(JackServerLossProgramOnTheXServer, StoppedBeforeTheStart)
{
    xvfbshot::runOnXServer(kShotVariable, "jackstopped.ppm", "JackServerLossProgram.AStoppedServerDoesNotHoldTheStart",
                           "1280x800x24");
}

TEST_F(JackServerLossProgram, AStoppedServerDoesNotHoldTheStart)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {});
    std::filesystem::create_directories(home() / "Music");
    jacktest::JackServer server(48000, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    // Stopped, the server takes a client's connection and never answers it: libjack waits for minutes.
    server.signal(SIGSTOP);
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home(), kWidth, kHeight, {},
                                 programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    Window window = 0;
    // The window comes while the server is still stopped: the start does not wait on it.
    ASSERT_TRUE(waitWhileRunning(program, [&] { return (window = x.findWindow("Disqora 3")) != 0; }, 40))
        << "the main window did not show while the JACK server was stopped";
    ASSERT_TRUE(x.answersPing(window, kAnswerBound)) << "the window does not answer while the server is stopped";
    // The program says it has no sound, as when the server is missing.
    EXPECT_TRUE(programtest::waitFor(
        [&]
        {
            return testsupport::readFile(log()).find("Audio device \"" + server.deviceName() + "\" cannot be opened.") !=
                   std::string::npos;
        },
        10));
    server.signal(SIGCONT);
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program did not join the server once it answered";
    ASSERT_TRUE(x.answersPing(window, kAnswerBound));
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        xvfbshot::writePPM(xvfbshot::shotPath(kShotVariable), pixels.data(), kWidth, kHeight);
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(60), 0);
}
