// Handing documents to the running program over its private socket.
#include "platform/process/InstanceChannel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

class InstanceChannelTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    std::vector<std::string> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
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
    ASSERT_EQ(lstat((m_dir / "disqora").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    plat::InstanceChannel second;
    EXPECT_FALSE(second.listen(collector())) << "one program listens at a time";

    EXPECT_TRUE(plat::InstanceChannel::sendDocuments({"/music/a.mp3", "/music/with\nbreak.mp3", "/music/b c.flac"}));
    for (int i = 0; i < 500 && received().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(received(), (std::vector<std::string>{"/music/a.mp3", "/music/b c.flac"}));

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
        const std::string path = plat::InstanceChannel::socketPath();
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);
    }
    plat::InstanceChannel running;
    EXPECT_TRUE(running.listen(collector()));
    running.close();

    chmod((m_dir / "disqora").c_str(), 0755);
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty());
    EXPECT_FALSE(running.listen(collector()));
    std::filesystem::remove_all(m_dir / "disqora");
    std::filesystem::create_directory_symlink(m_dir.path(), m_dir / "disqora");
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty()) << "a link is never followed";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(plat::InstanceChannel::socketPath().empty());
}

} // namespace
