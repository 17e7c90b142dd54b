/*
 * Runs HTTPDownloadManager against a local HTTP server and checks the files it leaves on disk.
 * Jobs are queued by addJob and make progress only while the test sends timer events, which
 * tickUntil does until a condition holds. The end of a job is announced from a socket thread, so a
 * test waits for that separately from the job's status. One server serves the whole suite, while
 * each test gets its own folder, owner and manager.
 */
#include "uia/src/net/HTTPDownloadManager.h"

#include "tests/support/TestSupport.h"
#include "tests/uia/net/HttpTestServer.h"
#include "tests/uia/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace QV::UIA;
using Job = HTTPDownloadJob;

namespace
{

// Counts the ended jobs the manager hands to its owner.
struct Owner : EventHook
{
    // Atomic because the socket thread counts while the test thread reads.
    std::atomic<int> ended{0};
    bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                     EventData* data) override
    {
        if (id == kEventDownloadEnded)
            ++ended;
        return callNextHook(handle, target, id, data);
    }
};

class HTTPDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Direct mode for all four protocol types, so that a configured proxy cannot come between
        // the jobs and the local server.
        for (int type = 0; type < 4; ++type)
            ProtocolClient::setProxyMode(static_cast<ProtocolClient::tProtocolType>(type),
                                         ProtocolClient::eProxyDirect);
        s_server = new nettest::HttpTestServer;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        for (int type = 0; type < 4; ++type)
            ProtocolClient::s_ProxyData[type] = ProtocolClient::tProxyData();
    }
    void SetUp() override
    {
        m_manager.init();
        m_manager.setTargetDirectoryPath(m_dir.path().string());
    }

    // Drives the manager's timer as the master timer does (through the hook chain, which the
    // owner's hook is in), until the condition holds (10 s at most).
    bool tickUntil(const std::function<bool()>& condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first event, so one that already holds returns true
        // without driving the manager at all.
        while (!condition())
        {
            // A job that hangs makes the surrounding ASSERT_TRUE fail instead of blocking the run.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_manager.sendEvent(kEventTimer, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // True for either outcome, so each test still has to check which one it got. An unknown id has
    // status none and never counts as finished.
    bool finished(unsigned id)
    {
        Job::eJobStatus status = m_manager.getJobStatus(id);
        return status == Job::eStatusDone || status == Job::eStatusFailed;
    }

    static nettest::HttpTestServer* s_server;
    testsupport::TempDir m_dir;
    // Declared before the manager, which holds its address: members are destroyed in reverse
    // order, so the owner and the folder outlive the manager.
    Owner m_owner;
    HTTPDownloadManager m_manager{&m_owner};
};

nettest::HttpTestServer* HTTPDownloadTest::s_server = nullptr;

} // namespace

TEST_F(HTTPDownloadTest, DownloadsIntoTheTargetFolder)
{
    // With an empty file name the manager takes the name from the URL, here "data" without its
    // query, and puts the file into the target folder.
    unsigned id = m_manager.addJob(s_server->url("/data?size=20000"), "");
    ASSERT_NE(id, 0u);
    // Still waiting, because no timer event has been sent yet.
    EXPECT_EQ(m_manager.getJobStatus(id), Job::eStatusWaiting);
    ASSERT_TRUE(tickUntil([&] { return finished(id); }));
    EXPECT_EQ(m_manager.getJobStatus(id), Job::eStatusDone);
    EXPECT_EQ(m_manager.getJobProgress(id), 100u);
    // The job shows its end before the socket thread, past the job's lock, tells the owner.
    ASSERT_TRUE(tickUntil([&] { return m_owner.ended.load() >= 1; }));
    EXPECT_EQ(m_owner.ended.load(), 1);
    EXPECT_TRUE(testsupport::readFile(m_dir / "data") == nettest::testData(0, 20000));
    // The manager becomes idle only after further timer events, not at the moment the job is done.
    ASSERT_TRUE(tickUntil([&] { return m_manager.getState() == HTTPDownloadManager::eIdle; }));
}

TEST_F(HTTPDownloadTest, InterruptedJobResumesWithARange)
{
    std::string file = (m_dir / "part.bin").string();
    // The server breaks off after 600 of the 1000 bytes, which makes the job fail but leaves those
    // 600 in the file for the next attempt.
    unsigned id = m_manager.addJob(s_server->url("/data?size=1000&cut=600"), file);
    ASSERT_TRUE(tickUntil([&] { return finished(id); }));
    EXPECT_EQ(m_manager.getJobStatus(id), Job::eStatusFailed);
    EXPECT_EQ(m_manager.getFailReason(id), Job::eReasonInterrupted);
    EXPECT_EQ(testsupport::readFile(file).size(), 600u);

    // Suspending and resuming is what puts the interrupted job back to work. Each call returns 1
    // when it changes the state and -1 when the manager is already in it.
    EXPECT_EQ(m_manager.suspend(), 1);
    EXPECT_EQ(m_manager.suspend(), -1);
    EXPECT_EQ(m_manager.resume(), 1);
    EXPECT_EQ(m_manager.resume(), -1);
    ASSERT_TRUE(tickUntil([&] { return finished(id); }));
    EXPECT_EQ(m_manager.getJobStatus(id), Job::eStatusDone);
    EXPECT_TRUE(testsupport::readFile(file) == nettest::testData(0, 1000)) << "the rest continues at offset 600";
}

TEST_F(HTTPDownloadTest, WholeAnswerToARangeRestartsTheFile)
{
    std::string file = (m_dir / "whole.bin").string();
    unsigned id = m_manager.addJob(s_server->url("/data?size=1000&cut=600&norange=1"), file);
    // This failure is only the setup: it leaves 600 bytes behind, so that the second attempt asks
    // for a range.
    ASSERT_TRUE(tickUntil([&] { return finished(id); }));
    EXPECT_EQ(m_manager.getFailReason(id), Job::eReasonInterrupted);
    m_manager.suspend();
    m_manager.resume();
    ASSERT_TRUE(tickUntil([&] { return finished(id); }));
    // The server ignores the range and sends all 1000 bytes with 200: the file holds them once.
    EXPECT_EQ(m_manager.getJobStatus(id), Job::eStatusDone);
    // Appending the full answer to the first part would give 600 + 1000 = 1600 bytes; comparing
    // the whole content catches that.
    EXPECT_TRUE(testsupport::readFile(file) == nettest::testData(0, 1000));
}

TEST_F(HTTPDownloadTest, FailuresAndCancellation)
{
    nettest::Listener closedPort(false);
    std::string refusedFile = (m_dir / "refused.bin").string();
    unsigned refused =
        m_manager.addJob("http://127.0.0.1:" + std::to_string(closedPort.port()) + "/x", refusedFile);
    ASSERT_TRUE(tickUntil([&] { return finished(refused); }));
    EXPECT_EQ(m_manager.getJobStatus(refused), Job::eStatusFailed);
    // Unlike the interrupted job, which keeps its partial file, this one received nothing.
    EXPECT_FALSE(std::filesystem::exists(refusedFile)) << "no empty file is left behind";

    unsigned waiting = m_manager.addJob(s_server->url("/data?size=10"), (m_dir / "w.bin").string());
    // No timer event comes between adding and cancelling, so the job is cancelled while it still
    // waits, and its status changes at once.
    m_manager.cancelJob(waiting);
    EXPECT_EQ(m_manager.getJobStatus(waiting), Job::eStatusFailed);
    EXPECT_EQ(m_manager.getFailReason(waiting), Job::eReasonCancelled);
    EXPECT_EQ(m_manager.getJobProgress(waiting), 0u) << "a cancelled job does not report completion";

    EXPECT_EQ(m_manager.getJobStatus(12345), Job::eStatusNone);
    EXPECT_EQ(m_manager.getLastFailReason(true), 4);
    // The URL has nothing after its last slash, so no file name can be found for the empty second
    // argument, and the id 0 reports the refusal.
    EXPECT_EQ(m_manager.addJob("http://h/", ""), 0u);
    EXPECT_EQ(m_manager.getLastFailReason(false), 2);
}

TEST(HTTPDownloadFileNameTest, NamesStayInsideTheTargetFolder)
{
    // The name is what follows the last slash, cut at a question mark unless that comes first, as
    // in "?x". Names that are empty, are "..", or contain a colon or backslash are refused.
    // Percent signs are not decoded, so "%2e%2e" stays an ordinary file name.
    struct Case
    {
        const char* url;
        const char* name; // null: refused
    } cases[] = {{"http://h/a/track.mp3?sid=1", "track.mp3"},
                 {"http://h/?x", "?x"},
                 {"http://h/", nullptr},
                 {"http://h/dir/", nullptr},
                 {"http://h/..", nullptr},
                 {"http://h/a/b:c.mp3", nullptr},
                 {"http://h/a/%2e%2e", "%2e%2e"},
                 {"http://h/a\\..\\x", nullptr}};
    for (const Case& c : cases)
    {
        std::string name;
        bool ok = HTTPDownloadManager::findFileName(c.url, name);
        EXPECT_EQ(ok, c.name != nullptr) << c.url;
        // Refused cases have a null name, which must not reach the string comparison.
        if (ok && c.name != nullptr)
            EXPECT_EQ(name, c.name) << c.url;
    }
}
