// The system's request to end (SIGTERM) reaching the real program on an X server of the test's own
// at moments when a person would be asked something or the window system hangs: a question on the
// screen is closed and everything is stored; a second start that tells the user another program
// runs ends at once; a version of the collection another program put in place meanwhile is kept
// beside the stored one; a window system that never answers holds the quit only a bounded time,
// after which the program stores what the user owns itself and ends.
#include "app/QuitWatchdog.h"
#include "tests/app/LifeTestApp.h"
#include "tests/app/OwnDisplayProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace
{

using namespace std::chrono_literals;

class SystemQuitProgramTest : public owndisplay::OwnDisplayProgram
{
protected:
    // A collection of the named tracks in the folder, as the program writes it.
    void writeCollection(const std::filesystem::path& folder, const std::vector<std::string>& titles)
    {
        LifeTestApp writer;
        writer.lifeStartCollection(folder);
        writer.lifeLoadCollection();
        for (const std::string& title : titles)
            writer.lifeAddTrack(title, m_dir.path() / (title + ".mp3"));
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }
    // A tone a peer loads into deck A over OSC, until the program has it (a datagram may be lost):
    // it joins the collection.
    void peerLoadsATone()
    {
        // Inside the collection's folder: a peer loads nothing from elsewhere.
        const std::filesystem::path tone = data() / "peer tone.wav";
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth",
                                           "3", "sine", "440"})
                      .exitCode,
                  0);
        bool loaded = false;
        for (int attempt = 0; attempt < 6 && !loaded; ++attempt)
        {
            osc({"/Disqora.Deck1.Load", "s", tone.string()});
            loaded = waitForLog("Verifying peer tone.wav", 10s);
        }
        ASSERT_TRUE(loaded) << testsupport::readFile(log());
    }
    static bool wellFormed(const std::filesystem::path& file)
    {
        return std::filesystem::exists(file) && testsupport::runCommand({"xmllint", "--noout", file.string()}).exitCode == 0;
    }
    // The processes the program started itself (its message box on X is one), by id.
    static std::vector<pid_t> childrenOf(pid_t pid)
    {
        std::vector<pid_t> children;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        {
            std::ifstream in(task.path() / "children");
            for (pid_t child = 0; in >> child;)
                children.push_back(child);
        }
        return children;
    }
    // Gone, or ended and waiting for whoever took it over to reap it.
    static bool ended(pid_t pid)
    {
        const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t state = stat.rfind(") ");
        return state == std::string::npos || stat[state + 2] == 'Z' || stat[state + 2] == 'X';
    }
    static long long modified(const std::filesystem::path& file)
    {
        struct stat info{};
        return stat(file.c_str(), &info) == 0 ? info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec : 0;
    }
};

TEST_F(SystemQuitProgramTest, ASigtermClosesTheQuestionStoresAndKeepsAnotherProgramsCollection)
{
    writeCollection(data(), {"Track 0", "Track 1"});
    start();
    ASSERT_TRUE(waitForLog("Collection loaded: 2 tracks.", 120s)) << testsupport::readFile(errors());
    ASSERT_TRUE(waitForLog(" started.", 120s)) << testsupport::readFile(errors());

    // A second start finds the data folder taken and says so in a box; the system's request ends
    // it at once, the box unanswered.
    const pid_t second = spawn("second-");
    ASSERT_GT(second, 0);
    const auto told = [&] {
        return testsupport::readFile(m_dir.path() / "second-stderr").find("already running") != std::string::npos;
    };
    for (auto end = std::chrono::steady_clock::now() + 60s; !told() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(told()) << testsupport::readFile(m_dir.path() / "second-stderr");
    // The box is a process of its own, the second start's child.
    std::vector<pid_t> box;
    for (auto end = std::chrono::steady_clock::now() + 30s; box.empty() && std::chrono::steady_clock::now() < end;)
    {
        box = childrenOf(second);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(box.empty()) << "no box process under the second start";
    ASSERT_EQ(kill(second, SIGTERM), 0);
    int secondStatus = 0;
    bool secondEnded = false;
    for (auto end = std::chrono::steady_clock::now() + 20s; !secondEnded && std::chrono::steady_clock::now() < end;)
    {
        secondEnded = waitpid(second, &secondStatus, WNOHANG) == second;
        std::this_thread::sleep_for(50ms);
    }
    if (!secondEnded)
    {
        kill(second, SIGKILL);
        waitpid(second, nullptr, 0);
    }
    EXPECT_TRUE(secondEnded) << "the second start's box held it past the system's request";
    // Its box went with it: nothing is left on the screen for someone to answer.
    for (const pid_t process : box)
    {
        bool gone = false;
        for (auto end = std::chrono::steady_clock::now() + 10s; !gone && std::chrono::steady_clock::now() < end;)
        {
            gone = ended(process);
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(gone) << "the box process " << process << " outlived the second start";
        if (!gone)
            kill(process, SIGKILL);
    }

    // Another program puts its collection in place; the running program then stores its own
    // collection (a track a peer loaded), keeps the other version and asks the user to note it.
    const std::filesystem::path other = m_dir.path() / "other";
    writeCollection(other, {"Track 0", "Track 1", "Other 0"});
    const std::string theirs = testsupport::readFile(other / "collection.qrb");
    std::filesystem::rename(other / "collection.qrb", collection());
    peerLoadsATone();
    ASSERT_TRUE(waitForLog("Message: The collection file " + collection().string() + " was changed by another program",
                           120s))
        << testsupport::readFile(log());

    // With the box up, the system's request: the box closes, everything is stored, the program ends.
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    const int status = waitExit(120s);
    ASSERT_NE(status, -2) << "the question held the quit\n" << testsupport::readFile(log());
    EXPECT_EQ(status, 0) << testsupport::readFile(errors());
    EXPECT_NE(testsupport::readFile(log()).find("Disqora stopped."), std::string::npos);
    EXPECT_TRUE(wellFormed(collection()));
    const std::string ours = testsupport::readFile(collection());
    EXPECT_NE(ours.find("peer tone.wav"), std::string::npos);
    EXPECT_EQ(ours.find("Other 0"), std::string::npos);
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(data() / "backup"))
        if (entry.path().filename().string().find("-elsewhere") != std::string::npos)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::readFile(kept[0]), theirs);
}

TEST_F(SystemQuitProgramTest, AWindowSystemThatNeverAnswersHoldsTheQuitOnlyABoundedTime)
{
    writeCollection(data(), {"Track 0", "Track 1"});
    start();
    ASSERT_TRUE(waitForLog("Collection loaded: 2 tracks.", 120s)) << testsupport::readFile(errors());
    ASSERT_TRUE(waitForLog(" started.", 120s)) << testsupport::readFile(errors());
    peerLoadsATone();
    const long long settingsBefore = modified(settings());
    const long long collectionBefore = modified(collection());

    // The X server stops answering, and the system asks the program to end.
    m_server.stop();
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    const int status = waitExit(app::QuitWatchdog::kStoresBegin + app::QuitWatchdog::kEndAfterStores + 120s);
    m_server.resume();
    const std::string logText = testsupport::readFile(log());
    ASSERT_NE(status, -2) << "the quit hung\n" << logText;
    // Held before its stores, the watchdog stored and ended the program with a failure; held after
    // them, it only ended the program, as a quit that stored everything ends.
    const bool heldBefore = logText.find("did not reach its stores") != std::string::npos;
    EXPECT_TRUE(heldBefore || logText.find("after storing everything: it ends now.") != std::string::npos) << logText;
    EXPECT_EQ(status, heldBefore ? 1 : 0) << testsupport::readFile(errors());
    EXPECT_TRUE(wellFormed(collection()));
    EXPECT_GT(modified(collection()), collectionBefore) << "the collection was not stored\n" << logText;
    EXPECT_NE(testsupport::readFile(collection()).find("Track 1"), std::string::npos);
    EXPECT_TRUE(wellFormed(settings()));
    EXPECT_GT(modified(settings()), settingsBefore) << "the settings were not stored";
    for (const char* mapping : {"DSQ3Keyboard.qks", "DSQ3Midi.qks", "DSQ3Gui.qks"})
        EXPECT_TRUE(wellFormed(data() / mapping)) << mapping;
}

} // namespace
