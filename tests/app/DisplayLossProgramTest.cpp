// The real program on an X server of the test's own that goes away under it, as when a session or
// a capture script ends the server: a layout chosen over OSC since the start must be in the
// settings file afterwards, a track a peer loaded since the start in the collection file, the log says why the program ended, the exit status is not 0, and
// nothing faults on the way out (the sanitizers' reports go to standard error).
#include "tests/app/OwnDisplayProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using DisplayLossProgramTest = owndisplay::OwnDisplayProgram;

TEST_F(DisplayLossProgramTest, TheXServerEndingStoresEverythingAndEndsTheProgram)
{
    start();
    ASSERT_TRUE(waitForLog(" started.", 120s)) << testsupport::readFile(errors());
    osc({"/Disqora.Window.Layout.3", "f", "1.0"});
    // A track a peer loads joins the collection.
    const std::filesystem::path tone = data() / "peer tone.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth",
                                       "3", "sine", "440"})
                  .exitCode,
              0);
    osc({"/Disqora.Deck1.Load", "s", tone.string()});
    std::this_thread::sleep_for(2s);

    m_server.end();
    const int status = waitExit(120s);
    const std::string errorText = testsupport::readFile(errors());
    ASSERT_NE(status, -2) << "the program kept running without its display\n" << errorText;
    EXPECT_EQ(status, 1) << errorText;
    EXPECT_EQ(errorText.find("Sanitizer"), std::string::npos) << errorText;
    EXPECT_EQ(errorText.find("runtime error"), std::string::npos) << errorText;
    const std::string logText = testsupport::readFile(log());
    EXPECT_NE(logText.find("The connection to the X server was lost: Disqora stores everything and ends."),
              std::string::npos)
        << logText;
    EXPECT_NE(logText.find("Disqora stopped."), std::string::npos) << "the shutdown did not run\n" << logText;
    EXPECT_NE(testsupport::readFile(settings()).find("Name=\"View.ScreenSet.Selected\" Type=\"1\" Value=\"2\""),
              std::string::npos)
        << testsupport::readFile(settings());
    const std::string collectionText = testsupport::readFile(collection());
    EXPECT_NE(collectionText.find("peer tone.wav"), std::string::npos) << collectionText;
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", collection().string()}).exitCode, 0);
}

} // namespace
