// Documents handed from a second start of the program to the one already running, over a local
// socket in a folder of the user's runtime directory that only the user can enter. The running
// program accepts only peers of its own user.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace plat
{

class InstanceChannel
{
public:
    InstanceChannel() = default;
    ~InstanceChannel() { close(); }
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // $XDG_RUNTIME_DIR/disqora/instance; without XDG_RUNTIME_DIR ${XDG_CACHE_HOME:-$HOME/.cache}/
    // disqora-runtime/instance (/tmp/disqora-<uid>/instance without a home). The folder is made
    // with mode 0700 and refused (empty) when it is a link, not the user's, or open to others.
    static std::string socketPath();

    // The second start: hands the paths to the running program. False when none runs (or it
    // could not take them all); the caller then starts normally.
    static bool sendDocuments(const std::vector<std::string>& paths);

    // The running program: accepts peers of the same user on its own thread and calls
    // onDocument there for each path received. Peers are served side by side, each within
    // kPeerDeadline of its connection, so no peer holds the channel for another. A stale socket
    // of an ended program (or anything else at its path, a link included) is replaced; false
    // when another program listens already or the socket cannot be made: offReason says why.
    bool listen(std::function<void(const std::string&)> onDocument);
    void close();
    const std::string& offReason() const { return m_offReason; }

    static constexpr int kPeerDeadlineMs = 2000;
    // Beyond this many open peers the oldest is dropped for the newest.
    static constexpr size_t kMaxPeers = 64;

private:
    void serve();
    bool fail(const std::string& reason);

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_path;
    std::string m_offReason;
    std::function<void(const std::string&)> m_onDocument;
    std::thread m_thread;
};

} // namespace plat
