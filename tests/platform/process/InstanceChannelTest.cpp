// Handing documents to the running program over its private socket.
#include "platform/process/InstanceChannel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

// Runs the channel's two ends in one process: sendDocuments connects to the socket at socketPath,
// and a listening InstanceChannel passes each path to the collector callback. The fixture points
// XDG_RUNTIME_DIR at a temporary folder, so each test has its own socket. The callback runs while
// the test thread polls, so m_received is touched only under m_mutex. A test must call listen
// before it can expect a document to arrive.
class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    // Returns a copy made under the lock, so the caller can compare it while further documents
    // arrive.
    std::vector<std::string> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // The callback captures the fixture, so a channel must not outlive it; the tests keep theirs
    // as local variables, which end first.
    std::function<void(const std::string&)> collector()
    {
        return [this](const std::string& path) {
            std::lock_guard lock(m_mutex);
            m_received.push_back(path);
        };
    }

    testsupport::TempDir m_dir;
    std::mutex m_mutex;
    std::vector<std::string> m_received;
};

TEST_F(InstanceChannelTest, DocumentsReachTheRunningProgramOnce)
{
    EXPECT_FALSE(plat::InstanceChannel::sendDocuments({"/music/a.mp3"})) << "nobody runs yet";
    plat::InstanceChannel running;
    ASSERT_TRUE(running.listen(collector()));
    struct stat info{};
    // Listening has created the folder. lstat looks at the entry itself, so a link in its place
    // would not pass on its target's mode.
    ASSERT_EQ(lstat((m_dir / "disqora").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    plat::InstanceChannel second;
    EXPECT_FALSE(second.listen(collector())) << "one program listens at a time";

    // The middle path holds a line break and must arrive as one document; cutting at line breaks
    // would give four entries instead of three.
    EXPECT_TRUE(plat::InstanceChannel::sendDocuments({"/music/a.mp3", "/music/with\nbreak.mp3", "/music/b c.flac"}));
    // A successful send does not mean the callback has run yet, so this waits up to 5 s and stops
    // as soon as all three are there.
    for (int i = 0; i < 500 && received().size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(received(), (std::vector<std::string>{"/music/a.mp3", "/music/with\nbreak.mp3", "/music/b c.flac"}));

    running.close();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "disqora" / "instance"));
    EXPECT_FALSE(plat::InstanceChannel::sendDocuments({"/music/a.mp3"}));
}

TEST_F(InstanceChannelTest, AStaleSocketIsReplacedAndAnOpenFolderRefused)
{
    // A socket left by a program that ended without closing it.
    ASSERT_FALSE(plat::InstanceChannel::socketPath().empty());
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Nothing here creates the folder by hand: socketPath has already made it, or bind would
        // fail.
        const std::string path = plat::InstanceChannel::socketPath();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // Closing the descriptor leaves the socket file on disk, so the path exists but nobody
        // answers there.
        close(fd);
    }
    plat::InstanceChannel running;
    EXPECT_TRUE(running.listen(collector()));
    running.close();

    // Read and search rights for others are enough for a refusal: socketPath turns empty and
    // listen fails with a reason.
    chmod((m_dir / "disqora").c_str(), 0755);
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty());
    EXPECT_FALSE(running.listen(collector()));
    EXPECT_NE(running.offReason().find("no private folder"), std::string::npos) << running.offReason();
    // The real folder has to go first, because a link cannot be created over an existing entry.
    std::filesystem::remove_all(m_dir / "disqora");
    std::filesystem::create_directory_symlink(m_dir.path(), m_dir / "disqora");
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty()) << "a link is never followed";
}

TEST_F(InstanceChannelTest, WithoutARuntimeFolderTheUsersCacheFolderServesUnderTheSameChecks)
{
    unsetenv("XDG_RUNTIME_DIR");
    // Copied into strings at once, because a later setenv or unsetenv may invalidate the pointer
    // getenv returned.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string cache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
    setenv("HOME", (m_dir / "home").c_str(), 1);
    // Cleared so that the folder is derived from HOME, as HOME/.cache/disqora-runtime.
    unsetenv("XDG_CACHE_HOME");
    std::filesystem::create_directories(m_dir / "home");
    const std::filesystem::path folder = m_dir / "home" / ".cache" / "disqora-runtime";
    EXPECT_EQ(plat::InstanceChannel::socketPath(), (folder / "instance").string());
    plat::InstanceChannel running;
    EXPECT_TRUE(running.listen(collector())) << running.offReason();
    struct stat info{};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    EXPECT_TRUE(plat::InstanceChannel::sendDocuments({"/music/a.mp3"}));
    running.close();
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty()) << "a folder open to others is refused";
    setenv("HOME", home.c_str(), 1);
    if (!cache.empty())
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

// A socket file nobody listens on but the test, standing for a planted listener.
int listenAt(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // listen is tried only once bind has succeeded; either failure closes the descriptor and
    // returns -1. On success the caller owns the descriptor.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Connects without sending anything; the caller owns and closes the returned descriptor, or gets
// -1 on failure.
int connectAt(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Idle peers and a peer that trickles bytes neither delay a real one nor hold the channel: each
// is served beside the others and cut at its deadline.
TEST_F(InstanceChannelTest, IdleAndTricklingPeersNeitherDelayOthersNorHoldTheChannel)
{
    plat::InstanceChannel running;
    ASSERT_TRUE(running.listen(collector()));
    const std::string path = plat::InstanceChannel::socketPath();
    std::vector<int> idle;
    // These connections stay open and silent until the end of the test, so the real sender has to
    // get through beside them.
    for (int i = 0; i < 40; ++i)
        idle.push_back(connectAt(path));
    ASSERT_TRUE(plat::InstanceChannel::sendDocuments({"/music/real.mp3"}));
    // Far less than one peer's deadline per idle peer: they are not served one after another.
    for (int i = 0; i < 1000 && received().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(received(), std::vector<std::string>{"/music/real.mp3"});

    // A byte every 300 ms: the channel closes the connection at its deadline all the same.
    const int trickle = connectAt(path);
    ASSERT_GE(trickle, 0);
    const auto begin = std::chrono::steady_clock::now();
    bool closed = false;
    // The limit of 8 s lies above the channel's own deadline. A deadline that each byte renewed
    // would never run out here, and closed would stay false.
    while (!closed && std::chrono::steady_clock::now() - begin < std::chrono::seconds(8))
    {
        // Without MSG_NOSIGNAL, writing after the channel has hung up would raise SIGPIPE and end
        // the test program.
        send(trickle, "/", 1, MSG_NOSIGNAL);
        pollfd fd{trickle, POLLIN, 0};
        char byte;
        // The poll both paces the loop at 300 ms and notices the hang-up; recv then returns 0 at
        // the end of the stream or -1 on a reset.
        closed = poll(&fd, 1, 300) > 0 && recv(trickle, &byte, 1, MSG_DONTWAIT) <= 0;
    }
    EXPECT_TRUE(closed);
    close(trickle);
    for (const int fd : idle)
        close(fd);
}

// A link at the socket path is never followed to whatever it names.
TEST_F(InstanceChannelTest, ALinkAtTheSocketPathIsNotFollowed)
{
    const std::string path = plat::InstanceChannel::socketPath();
    ASSERT_FALSE(path.empty());
    const std::string planted = (m_dir / "planted").string();
    // The target really listens, so a sender that followed the link would connect and the refusal
    // below would fail.
    const int listener = listenAt(planted);
    ASSERT_GE(listener, 0);
    std::filesystem::create_symlink(planted, path);
    EXPECT_FALSE(plat::InstanceChannel::sendDocuments({"/music/secret.mp3"}));
    pollfd fd{listener, POLLIN, 0};
    // A listening socket polls readable once a connection is pending, so 0, the timeout, means
    // none came.
    EXPECT_EQ(poll(&fd, 1, 100), 0) << "the planted listener got a connection";

    // The running program replaces the link by its own socket.
    plat::InstanceChannel running;
    ASSERT_TRUE(running.listen(collector()));
    struct stat info{};
    // lstat does not follow links, so S_ISSOCK holds only if the link itself has been replaced.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_TRUE(plat::InstanceChannel::sendDocuments({"/music/a.mp3"}));
    close(listener);
}

} // namespace
