/*
 * Sends and receives IPv4 datagrams through one non-blocking descriptor and turns errno into the
 * UDP error codes. open must succeed before the other calls; with a callback it also starts the
 * thread that executes run. That thread reads nothing itself: it tells the callback that data
 * waits, and the callback fetches it with recv. The destructor sets m_bStop, wakes the thread
 * through m_iWake, joins it and then closes both descriptors.
 */
#include "mapping/osc/UDPSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mapping::osc
{

std::atomic<bool> TUDPSocket::sInitFlag{false};

bool TUDPSocket::initialize()
{
    sInitFlag = true;
    return true;
}

bool TUDPSocket::release()
{
    sInitFlag = false;
    return true;
}

int TUDPSocket::addressSet(TUDPAddress* address, const char* name, uint32_t port)
{
    char host[256];
    const char* lookup = name;
    if (std::strcmp(name, "localhost") == 0 && gethostname(host, sizeof(host)) == 0)
    {
        // gethostname need not terminate a name it had to cut, so the last byte is forced to zero.
        host[sizeof(host) - 1] = 0;
        lookup = host;
    }
    addrinfo hints{};
    // Asking for AF_INET results is what makes the cast to sockaddr_in below valid. The first
    // result is taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(lookup, nullptr, &hints, &found);
    if (status != 0 || found == nullptr)
    {
        address->m_uAddress = 0xffffffffu;
        address->m_uPort = 0;
        // Other resolver failures, such as a temporary one, come back as eUnknown.
        return status == EAI_NONAME || status == EAI_NODATA ? UDP::eHostNotFound : UDP::eUnknown;
    }
    address->m_uAddress = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    address->m_uPort = port;
    freeaddrinfo(found);
    return 0;
}

int TUDPSocket::addressSet(TUDPAddress* address, TUDPAddress::tSymbolicAddress symbolic, uint32_t port)
{
    switch (symbolic)
    {
    case TUDPAddress::eAny:
        // The INADDR constants are already in host order, as TUDPAddress keeps them, so no ntohl
        // is applied here.
        address->m_uAddress = INADDR_ANY;
        break;
    case TUDPAddress::eLoopback:
        address->m_uAddress = INADDR_LOOPBACK;
        break;
    case TUDPAddress::eBroadcast:
        address->m_uAddress = INADDR_BROADCAST;
        break;
    default:
        return UDP::eBadValue;
    }
    address->m_uPort = port;
    return 0;
}

// Converts from host to network order for the system calls. The port field has 16 bits, so valid
// ports are 0 to 65535.
static sockaddr_in toSockAddr(const TUDPAddress& address)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address.m_uAddress);
    in.sin_port = htons(static_cast<uint16_t>(address.m_uPort));
    return in;
}

int TUDPSocket::open(const TUDPAddress* bindAddress, tCallback callback, void* argument)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return UDP::eUnknown;
    // The present flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
    {
        close(fd);
        return UDP::eUnknown;
    }
    const int on = 1;
    // Without this option Linux refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (bindAddress != nullptr)
    {
        const sockaddr_in in = toSockAddr(*bindAddress);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof(in)) != 0)
        {
            // errno is saved first because close may overwrite it.
            const int error = errno;
            close(fd);
            return error == EADDRINUSE ? UDP::eAddressInUse : UDP::eUnknown;
        }
    }
    // Stored before the thread starts, since run copies the descriptor into its poll list. From
    // here on a failing return leaves the socket to the destructor.
    m_iSocket = fd;
    if (callback != nullptr)
    {
        m_iWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_iWake < 0)
            return UDP::eUnknown;
        // The flag, callback and argument are in place before create, so the new thread finds them
        // from its first pass.
        m_bStop = false;
        m_pCallback = callback;
        m_pArgument = argument;
        if (!m_hThread.hasThread() && !create(Priority(ePriorityNormal), 0, false))
            return UDP::eUnknown;
    }
    return 0;
}

int TUDPSocket::send(const void* bytes, size_t length, const TUDPAddress* to)
{
    const sockaddr_in in = toSockAddr(*to);
    const ssize_t sent =
        sendto(m_iSocket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof(in));
    if (sent >= 0)
        return static_cast<int>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK ? UDP::eWouldBlock : UDP::eUnknown;
}

int TUDPSocket::sendMany(const tDatagram* datagrams, unsigned count)
{
    // The message arrays live on the stack, so sending allocates nothing. Of 100 datagrams 64 are
    // offered; the caller goes on from the returned count.
    constexpr unsigned kBatch = 64;
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    sockaddr_in targets[kBatch];
    count = count < kBatch ? count : kBatch;
    for (unsigned i = 0; i < count; ++i)
    {
        targets[i] = toSockAddr(*datagrams[i].m_pTo);
        parts[i].iov_base = const_cast<void*>(datagrams[i].m_pBytes);
        parts[i].iov_len = datagrams[i].m_uLength;
        // Zeroing clears the control data and flags. The name and iovec pointers refer to the
        // local arrays, which stay alive until sendmmsg returns.
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &targets[i];
        messages[i].msg_hdr.msg_namelen = sizeof(targets[i]);
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // If a later datagram fails, the call still returns the number sent before it; errno counts
    // when not even the first went out.
    const int sent = sendmmsg(m_iSocket, messages, count, MSG_NOSIGNAL);
    if (sent > 0)
        return sent;
    return errno == EAGAIN || errno == EWOULDBLOCK ? UDP::eWouldBlock : UDP::eUnknown;
}

int TUDPSocket::recv(void* buffer, size_t size, TUDPAddress* from, size_t* fullLength)
{
    sockaddr_in in{};
    socklen_t inLength = sizeof(in);
    // MSG_TRUNC makes the kernel report the datagram's real length when it was longer than size.
    const ssize_t got = recvfrom(m_iSocket, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&in), &inLength);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? UDP::eWouldBlock : UDP::eUnknown;
    if (from != nullptr)
    {
        from->m_uAddress = ntohl(in.sin_addr.s_addr);
        from->m_uPort = ntohs(in.sin_port);
    }
    if (fullLength != nullptr)
        *fullLength = static_cast<size_t>(got);
    // A 1500 byte datagram read with size 1024 gives got 1500: fullLength receives 1500 and the
    // result is 1024, the bytes really in the buffer.
    return static_cast<int>(static_cast<size_t>(got) < size ? static_cast<size_t>(got) : size);
}

uint32_t TUDPSocket::getLocalPort() const
{
    sockaddr_in in{};
    socklen_t inLength = sizeof(in);
    if (getsockname(m_iSocket, reinterpret_cast<sockaddr*>(&in), &inLength) != 0)
        return 0;
    return ntohs(in.sin_port);
}

void TUDPSocket::run()
{
    m_bRunning = true;
    // The descriptors are copied once, so neither may be replaced while the thread runs.
    pollfd waits[2] = {{m_iSocket, POLLIN, 0}, {m_iWake, POLLIN, 0}};
    while (!m_bStop)
    {
        // Data or the wake event ends the wait early; otherwise m_bStop is looked at again after
        // 1000 ms.
        const int ready = poll(waits, 2, 1000);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        // Stop is checked before the data, so no further callback begins once it is seen. The wake
        // event is never read back and stays signalled until the loop condition ends the loop.
        if (ready == 0 || m_bStop || (waits[1].revents & POLLIN) != 0)
            continue;
        if ((waits[0].revents & POLLIN) != 0)
            m_pCallback(m_pArgument);
        else if ((waits[0].revents & POLLNVAL) != 0)
            break;
        else if ((waits[0].revents & POLLERR) != 0)
        {
            // A pending error (an ICMP answer to an earlier send) is taken and forgotten.
            int error = 0;
            socklen_t errorLength = sizeof(error);
            // Reading SO_ERROR also clears it; left pending, it would make poll return at once
            // again and the loop would spin.
            getsockopt(m_iSocket, SOL_SOCKET, SO_ERROR, &error, &errorLength);
        }
    }
    m_bRunning = false;
}

TUDPSocket::~TUDPSocket()
{
    if (m_iSocket <= 0)
        return;
    // Set before the write, so the woken thread already sees it.
    m_bStop = true;
    if (m_iWake >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_iWake, &one, sizeof(one));
    }
    if (m_hThread.hasThread())
    {
        // The thread must be gone before the descriptors close: their numbers could be reused
        // while poll or the callback still works with them.
        m_hThread.waitTermination();
        m_hThread.close();
    }
    close(m_iSocket);
    if (m_iWake >= 0)
        close(m_iWake);
    m_iSocket = 0;
    m_iWake = -1;
    m_pCallback = nullptr;
    m_pArgument = nullptr;
}

} // namespace mapping::osc
