// The real program on an X server of the test's own with a track on a file that does not answer (a
// named pipe, as a hung network folder or a disk that spins up behaves): its load into a deck never
// holds the window, a second load of the deck is served once the reader gives way, and the
// system's request to end stores the collection and ends the program within the quit's bounds
// while the reader still waits.
#include "app/QuitWatchdog.h"
#include "tests/app/LifeTestApp.h"
#include "tests/app/OwnDisplayProgram.h"
#include "tests/support/SlowFile.h"
#include "tests/support/WaitFactor.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/support/WindowPing.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace
{

using namespace std::chrono_literals;

class SlowFileProgramTest : public owndisplay::OwnDisplayProgram
{
protected:
    void SetUp() override
    {
        owndisplay::OwnDisplayProgram::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!testsupport::haveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        m_slow = std::make_unique<testsupport::SlowFile>(data() / "slow.wav");
        ASSERT_TRUE(m_slow->made());
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone().string(), "synth",
                                           "3", "sine", "440"})
                      .exitCode,
                  0);
        // The collection lists the slow track first, then the tone.
        LifeTestApp writer;
        writer.lifeStartCollection(data());
        writer.lifeLoadCollection();
        writer.lifeAddTrack("A slow track", m_slow->path());
        writer.lifeAddTrack("B tone", tone());
        ASSERT_TRUE(writer.storeCollection());
        writer.lifeStopCollection();
    }
    void TearDown() override
    {
        // The program ends before the pipe goes, so no thread of it is let go mid-test.
        owndisplay::OwnDisplayProgram::TearDown();
        m_slow.reset();
    }

    std::filesystem::path tone() const { return data() / "tone.wav"; }

    void startAndWait()
    {
        start();
        ASSERT_TRUE(waitForLog("Collection loaded: 2 tracks.", 120s)) << testsupport::readFile(errors());
        ASSERT_TRUE(waitForLog(" started.", 120s)) << testsupport::readFile(errors());
        for (auto end = std::chrono::steady_clock::now() + 60s; m_window == 0 && std::chrono::steady_clock::now() < end;)
        {
            m_window = m_ping.windowOf(m_pid);
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(m_window, 0u) << "the program's window never showed";
    }
    // On the test's own X server.
    void xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{"env", "DISPLAY=" + m_server.display(), "xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::runCommand(argv);
    }
    // The browser's selection moved down one row, and loaded into deck A with its key.
    void loadNextRowIntoDeckA()
    {
        xdotool({"key", "--window", std::to_string(m_window), "Down"});
        std::this_thread::sleep_for(300ms);
        xdotool({"key", "--window", std::to_string(m_window), "1"});
    }
    // The first row, the slow track, into deck A, once the background work that times the tracks
    // waits in the file's open itself: then one more reader waits, the deck's.
    void loadSlowTrackIntoDeckA()
    {
        const auto waiting = [&] { return testsupport::SlowFile::threadsWaitingInOpen(m_pid); };
        for (auto end = std::chrono::steady_clock::now() + 30s; waiting() == 0 && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(50ms);
        const int before = waiting();
        loadNextRowIntoDeckA();
        bool held = false;
        for (auto end = std::chrono::steady_clock::now() + 30s; !held && std::chrono::steady_clock::now() < end;)
        {
            held = waiting() > before;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(held) << "no deck reader waits for the slow file\n" << testsupport::readFile(log());
    }
    // The longest the window took to answer over a few pings spread over a second and a half;
    // negative when one went unanswered for two seconds.
    std::chrono::milliseconds slowestAnswer()
    {
        std::chrono::milliseconds slowest{0};
        for (int i = 0; i < 6; ++i)
        {
            const std::chrono::milliseconds took = m_ping.ping(m_window, 2s);
            if (took.count() < 0)
                return took;
            slowest = std::max(slowest, took);
            std::this_thread::sleep_for(250ms);
        }
        return slowest;
    }
    static long long modified(const std::filesystem::path& file)
    {
        struct stat info{};
        return stat(file.c_str(), &info) == 0 ? info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec : 0;
    }

    std::unique_ptr<testsupport::SlowFile> m_slow;
    testsupport::WindowPing m_ping{m_server.display()};
    Window m_window = 0;
};

TEST_F(SlowFileProgramTest, ALoadHeldByAFileThatDoesNotAnswerNeverHoldsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(startAndWait());
    // The slow track into deck A: the deck's reader waits in the file's open.
    ASSERT_NO_FATAL_FAILURE(loadSlowTrackIntoDeckA());

    // The tone into deck A while the reader still waits: the window answers at once all along.
    loadNextRowIntoDeckA();
    const std::chrono::milliseconds slowest = slowestAnswer();
    EXPECT_GE(slowest.count(), 0) << "the window stopped answering";
    EXPECT_LE(slowest.count(), 500 * testsupport::kSlowBuildFactor) << "the window answered late";
    EXPECT_TRUE(testsupport::SlowFile::someThreadWaitsInOpen(m_pid)) << "the reader let go before the window was asked";
    std::cout << "The window answered within " << slowest.count() << " ms.\n";

    // The file answers at last (with nothing): the load it held is given up, the tone loads.
    m_slow->release();
    EXPECT_TRUE(waitForLog("was given up", 30s)) << testsupport::readFile(log());
    EXPECT_EQ(testsupport::readFile(log()).find("could not load " + m_slow->path().string()), std::string::npos);
    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(120s), 0) << testsupport::readFile(errors());
}

TEST_F(SlowFileProgramTest, TheSystemsRequestToEndStoresAndEndsWhileAReaderWaits)
{
    ASSERT_NO_FATAL_FAILURE(startAndWait());
    ASSERT_NO_FATAL_FAILURE(loadSlowTrackIntoDeckA());
    const long long storedBefore = modified(collection());

    ASSERT_EQ(kill(m_pid, SIGTERM), 0);
    const auto asked = std::chrono::steady_clock::now();
    const int status = waitExit(app::QuitWatchdog::kStoresBegin + app::QuitWatchdog::kStoresEnd +
                                app::QuitWatchdog::kEndAfterStores);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - asked);
    ASSERT_NE(status, -2) << "the quit waited for the reader\n" << testsupport::readFile(log());
    EXPECT_EQ(status, 0) << testsupport::readFile(errors()) << testsupport::readFile(log());
    EXPECT_GT(modified(collection()), storedBefore) << "the collection was not stored";
    EXPECT_NE(testsupport::readFile(collection()).find("B tone"), std::string::npos);
    // The stores came first; the reader was then waited for a short while only.
    EXPECT_NE(testsupport::readFile(log()).find("ends without waiting for a file that does not answer"), std::string::npos)
        << testsupport::readFile(log());
    std::cout << "The quit took " << took.count() << " s.\n";
}

} // namespace
