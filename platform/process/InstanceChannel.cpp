#include "platform/process/InstanceChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat
{

namespace
{

// A message of one peer: paths, each ended by a NUL, at most this much.
constexpr size_t kMaxMessage = 64 * 1024;

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connectTo(const std::string& path)
{
    sockaddr_un address;
    if (!fillAddress(path, address))
        return -1;
    // Only a socket of this user itself: connect would follow a link to whatever it names.
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != getuid())
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool samePeerUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
}

// The session's runtime folder; without one (a root login, some desktops) a folder in the user's
// cache folder, and only without a home one in the temporary folder, each under the same checks.
std::string privateFolder()
{
    const auto given = [](const char* name) -> std::string
    {
        const char* value = std::getenv(name);
        return value != nullptr && *value == '/' ? std::string(value) : std::string();
    };
    if (const std::string runtime = given("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime + "/disqora";
    std::string cache = given("XDG_CACHE_HOME");
    if (cache.empty() && !given("HOME").empty())
        cache = given("HOME") + "/.cache";
    if (cache.empty())
        return "/tmp/disqora-" + std::to_string(getuid());
    // The cache folder itself is made private when it is made here.
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return cache + "/disqora-runtime";
}

} // namespace

std::string InstanceChannel::socketPath()
{
    const std::string folder = privateFolder();
    if (folder.empty())
        return {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info{};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder + "/instance";
}

bool InstanceChannel::sendDocuments(const std::vector<std::string>& paths)
{
    const int fd = connectTo(socketPath());
    if (fd < 0)
        return false;
    std::string message;
    // Each path ends with a NUL, the one byte no path holds: a name with a line break in it is
    // handed over whole.
    for (const std::string& path : paths)
        message += path + '\0';
    bool ok = samePeerUser(fd) && message.size() <= kMaxMessage;
    for (size_t sent = 0; ok && sent < message.size();)
    {
        const ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        sent += ok ? size_t(n) : 0;
    }
    ::close(fd);
    return ok;
}

bool InstanceChannel::fail(const std::string& reason)
{
    const int error = errno;
    close();
    m_offReason = reason + (error ? std::string(": ") + std::strerror(error) : std::string());
    return false;
}

bool InstanceChannel::listen(std::function<void(const std::string&)> onDocument)
{
    close();
    m_offReason.clear();
    m_path = socketPath();
    sockaddr_un address;
    if (m_path.empty())
    {
        errno = 0;
        return fail("no private folder for its socket (its folder in XDG_RUNTIME_DIR, or without it in the "
                    "user's cache folder, is a link, not the user's or open to others)");
    }
    if (!fillAddress(m_path, address))
    {
        m_path.clear();
        errno = ENAMETOOLONG;
        return fail("the socket path is too long");
    }
    // A program answering there runs already; a socket nobody answers on is left from an ended one.
    if (const int other = connectTo(m_path); other >= 0)
    {
        ::close(other);
        const std::string path = m_path;
        m_path.clear();
        errno = 0;
        return fail("another program listens at " + path);
    }
    unlink(m_path.c_str());
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_fd, 16) != 0 || pipe2(m_wake, O_CLOEXEC) != 0)
        return fail("cannot listen at " + m_path);
    m_onDocument = std::move(onDocument);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void InstanceChannel::serve()
{
    using Clock = std::chrono::steady_clock;
    struct Peer
    {
        int fd;
        Clock::time_point deadline;
        std::string message;
    };
    std::vector<Peer> peers;
    auto drop = [&peers](size_t index)
    {
        ::close(peers[index].fd);
        peers.erase(peers.begin() + std::ptrdiff_t(index));
    };
    for (;;)
    {
        std::vector<pollfd> fds = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        for (const Peer& peer : peers)
        {
            fds.push_back({peer.fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(peer.deadline - now).count();
            timeout = int(std::clamp<long long>(left + 1, 0, timeout < 0 ? kPeerDeadlineMs : timeout));
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        // The peers polled, from the last, so that dropping one keeps the others' places.
        for (size_t i = peers.size(); i-- > 0;)
        {
            if (!fds[2 + i].revents)
                continue;
            char buffer[4096];
            ssize_t n;
            while ((n = recv(peers[i].fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0 &&
                   peers[i].message.size() <= kMaxMessage)
                peers[i].message.append(buffer, size_t(n));
            if (peers[i].message.size() > kMaxMessage || (n < 0 && errno != EAGAIN && errno != EINTR))
                drop(i);
            else if (n == 0)
            {
                // The peer finished: its paths, each ended by a NUL.
                const std::string message = std::move(peers[i].message);
                drop(i);
                for (size_t start = 0, end; (end = message.find('\0', start)) != std::string::npos; start = end + 1)
                    if (end > start)
                        m_onDocument(message.substr(start, end - start));
            }
        }
        const Clock::time_point later = Clock::now();
        for (size_t i = peers.size(); i-- > 0;)
            if (peers[i].deadline <= later)
                drop(i);
        if (fds[0].revents)
            for (int peer; (peer = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            {
                // Another user's program gets nothing in: not even a reply.
                if (!samePeerUser(peer))
                {
                    ::close(peer);
                    continue;
                }
                if (peers.size() >= kMaxPeers)
                    drop(0);
                peers.push_back({peer, later + std::chrono::milliseconds(kPeerDeadlineMs), {}});
            }
    }
    for (const Peer& peer : peers)
        ::close(peer.fd);
}

void InstanceChannel::close()
{
    if (m_thread.joinable())
    {
        const char byte = 'x';
        [[maybe_unused]] ssize_t n = write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_wake[0], &m_wake[1]})
        if (*fd >= 0)
        {
            ::close(*fd);
            *fd = -1;
        }
    if (!m_path.empty())
        unlink(m_path.c_str());
    m_path.clear();
}

} // namespace plat
