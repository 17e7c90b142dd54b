#include "platform/process/InstanceChannel.h"

#include <cerrno>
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

// A message of one peer: paths, one per line, at most this much.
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

} // namespace

std::string InstanceChannel::socketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string folder = std::string(runtime) + "/disqora";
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
    for (const std::string& path : paths)
        if (path.find('\n') == std::string::npos)
            message += path + "\n";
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

bool InstanceChannel::listen(std::function<void(const std::string&)> onDocument)
{
    close();
    m_path = socketPath();
    sockaddr_un address;
    if (!fillAddress(m_path, address))
        return false;
    // A program answering there runs already; a socket nobody answers on is left from an ended one.
    if (const int other = connectTo(m_path); other >= 0)
    {
        ::close(other);
        m_path.clear();
        return false;
    }
    unlink(m_path.c_str());
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_fd, 8) != 0 || pipe2(m_wake, O_CLOEXEC) != 0)
    {
        close();
        return false;
    }
    m_onDocument = std::move(onDocument);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void InstanceChannel::serve()
{
    for (;;)
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int peer = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // Another user's program gets nothing in: not even a reply.
        if (!samePeerUser(peer))
        {
            ::close(peer);
            continue;
        }
        timeval timeout{2, 0};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        std::string message;
        char buffer[4096];
        for (ssize_t n; message.size() <= kMaxMessage && (n = recv(peer, buffer, sizeof(buffer), 0)) > 0;)
            message.append(buffer, size_t(n));
        ::close(peer);
        if (message.size() > kMaxMessage)
            continue;
        for (size_t start = 0, end; (end = message.find('\n', start)) != std::string::npos; start = end + 1)
            if (end > start)
                m_onDocument(message.substr(start, end - start));
    }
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
