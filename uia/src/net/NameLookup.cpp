/*
 * Looks up one host name at a time with c-ares on the calling thread, in a wait that another
 * thread can break. run opens a channel, starts the query and polls the channel's sockets together
 * with an event descriptor until the callback has filled an Answer on run's stack. interrupt only
 * raises the event descriptor; whether to give up is decided on run's own thread by asking
 * stillWanted. A channel lives for one run, the event descriptor as long as the object.
 */
#include "uia/src/net/NameLookup.h"

#include "foundation/Log.h"

#include <ares.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace QV::UIA
{

namespace
{

constexpr const char* kServersVariable = "DISQORA_NAME_SERVERS";

// Filled by the callback through a pointer into run's stack frame, so the channel must be
// destroyed before this goes out of scope. calledOff is kept apart from result because a cancelled
// look-up has no result to report.
struct Answer
{
    NetworkAddressOS& address;
    bool done = false;
    bool calledOff = false;
    tResolveResult result = eResolveFailed;
};

const ares_addrinfo_node* firstOfFamily(const ares_addrinfo* list, int family)
{
    for (const ares_addrinfo_node* node = list->nodes; node != nullptr; node = node->ai_next)
        if (node->ai_family == family && node->ai_addr != nullptr)
            return node;
    return nullptr;
}

void answered(void* argument, int status, int, ares_addrinfo* list)
{
    auto* answer = static_cast<Answer*>(argument);
    answer->done = true;
    // ares_cancel ends a query with the first status, ares_destroy with the second when a query is
    // still pending.
    if (status == ARES_ECANCELLED || status == ARES_EDESTRUCTION)
        answer->calledOff = true;
    else if (status == ARES_ENODATA)
        answer->result = eResolveNoAddress;
    else if (status == ARES_SUCCESS && list != nullptr)
    {
        const ares_addrinfo_node* chosen = firstOfFamily(list, AF_INET);
        if (chosen == nullptr)
            chosen = firstOfFamily(list, AF_INET6);
        // Stands when the list holds neither family or the address would not fit the storage.
        answer->result = eResolveNoAddress;
        if (chosen != nullptr && chosen->ai_addrlen <= sizeof(answer->address.m_storage))
        {
            // Zeroed first, so the bytes behind a 16-byte IPv4 address hold nothing of an earlier
            // one.
            answer->address = NetworkAddressOS();
            std::memcpy(&answer->address.m_storage, chosen->ai_addr, chosen->ai_addrlen);
            answer->result = eResolveOK;
        }
    }
    // c-ares hands the list over to the callback, which has to free it.
    if (list != nullptr)
        ares_freeaddrinfo(list);
}

bool openChannel(ares_channel& channel)
{
    // Runs once per process, even with several threads arriving together; a failure is remembered
    // and fails every later call too.
    static const int s_library = ares_library_init(ARES_LIB_INIT_ALL);
    int status = s_library == ARES_SUCCESS ? ares_init(&channel) : s_library;
    if (status != ARES_SUCCESS)
    {
        Log::warnf("Cannot set up the host-name look-up: %s", ares_strerror(status));
        return false;
    }
    // An unset or empty variable leaves the channel with the system's servers.
    if (const char* servers = std::getenv(kServersVariable); servers != nullptr && *servers != '\0')
    {
        status = ares_set_servers_ports_csv(channel, servers);
        if (status != ARES_SUCCESS)
            Log::warnf("The name servers \"%s\" in %s cannot be used (%s); the system's are asked", servers,
                       kServersVariable, ares_strerror(status));
    }
    return true;
}

// Milliseconds until the channel's next time-out, -1 for none.
int nextTimeout(ares_channel channel)
{
    timeval limit{};
    const timeval* next = ares_timeout(channel, nullptr, &limit);
    if (next == nullptr)
        return -1;
    // Rounded up, so that poll does not return just before the time-out and spin: 1 s and 500 µs
    // give 1000 + 1499 / 1000 = 1001.
    return static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
}

} // namespace

// Without a descriptor m_iWake is -1, an entry poll ignores: look-ups still work but interrupt
// cannot wake them.
NameLookup::NameLookup() : m_iWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_iWake < 0)
        Log::warnf("Cannot make the host-name look-up's wake-up: %s", std::strerror(errno));
}

NameLookup::~NameLookup()
{
    if (m_iWake >= 0)
        ::close(m_iWake);
}

void NameLookup::interrupt()
{
    // The descriptor counts, so a wake-up sent before run reaches its poll is not lost, and
    // several sent together are cleared by one read.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_iWake, &one, sizeof one);
}

// An empty optional means the look-up was called off; eResolveFailed means it could not be carried
// out.
std::optional<tResolveResult> NameLookup::run(const std::string& host, NetworkAddressOS& address,
                                              const std::function<bool()>& stillWanted)
{
    if (!stillWanted())
        return std::nullopt;
    // A numeric address needs no name server (and this c-ares would ask one).
    if (Str2OSAddr(host, address, true) == eResolveOK)
        return eResolveOK;
    ares_channel channel = nullptr;
    if (!openChannel(channel))
        return eResolveFailed;
    Answer answer{address};
    ares_addrinfo_hints hints{};
    // Asks for both families in one query, which lets the callback prefer IPv4.
    hints.ai_family = AF_UNSPEC;
    // Answered at once for a name in the hosts file.
    ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, answered, &answer);
    // Kept apart because destroying the channel with the query pending also sets calledOff, which
    // would make a failed poll look like a cancelled look-up.
    bool waitFailed = false;
    while (!answer.done)
    {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int wanted = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM + 1] = {};
        nfds_t count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i)
        {
            const short events = static_cast<short>((ARES_GETSOCK_READABLE(wanted, i) ? POLLIN : 0) |
                                                    (ARES_GETSOCK_WRITABLE(wanted, i) ? POLLOUT : 0));
            if (events != 0)
                fds[count++] = {sockets[i], events, 0};
        }
        // Goes behind the channel's sockets, at index count, so the loop over them below never
        // hands it to c-ares.
        fds[count] = {m_iWake, POLLIN, 0};
        if (poll(fds, count + 1, nextTimeout(channel)) < 0 && errno != EINTR)
        {
            Log::warnf("The look-up of host %s failed: %s", host.c_str(), std::strerror(errno));
            waitFailed = true;
            break;
        }
        if ((fds[count].revents & POLLIN) != 0)
        {
            // Reading resets the counter; otherwise each later poll would return at once. A
            // wake-up left over from an earlier request ends here too: stillWanted says yes and
            // the wait goes on.
            uint64_t scratch;
            [[maybe_unused]] ssize_t got = ::read(m_iWake, &scratch, sizeof scratch);
            if (!stillWanted())
            {
                // Runs the callback before it returns, so calledOff is already set when the loop
                // ends.
                ares_cancel(channel);
                break;
            }
        }
        bool handled = false;
        for (nfds_t i = 0; i < count; ++i)
        {
            const short got = fds[i].revents;
            if (got == 0)
                continue;
            // An error or hang-up counts as both readable and writable, so that c-ares touches the
            // socket and finds the failure itself.
            const bool readable = (got & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (got & (POLLOUT | POLLERR | POLLHUP)) != 0;
            ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                            writable ? fds[i].fd : ARES_SOCKET_BAD);
            handled = true;
        }
        // Nothing to read or write: the time-outs are due.
        if (!handled)
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
    // Must come before the return: a query still pending gets its callback here, while answer
    // exists.
    ares_destroy(channel);
    if (waitFailed)
        return eResolveFailed;
    if (answer.calledOff)
        return std::nullopt;
    return answer.result;
}

} // namespace QV::UIA
