// One host-name look-up at a time, asked of the name servers by the calling thread itself (c-ares)
// rather than through the system's getaddrinfo, so that another thread can call it off at once: a
// machine without a network otherwise keeps the caller until the name servers' time-outs pass.
// The name servers and the hosts file are the system's (/etc/resolv.conf, /etc/hosts); the
// environment variable DISQORA_NAME_SERVERS ("address[:port],...") names other servers to ask.
#pragma once

#include "uia/src/net/NameServices.h"

#include <functional>
#include <optional>
#include <string>

namespace QV::UIA
{

class NameLookup
{
public:
    NameLookup();
    ~NameLookup();
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;

    // Looks the host up on the calling thread: the first IPv4 address, else the first IPv6 one.
    // Whenever interrupt() is called, stillWanted is asked (on this thread); once it says no the
    // look-up is called off and nothing is returned.
    std::optional<tResolveResult> run(const std::string& host, NetworkAddressOS& address,
                                      const std::function<bool()>& stillWanted);

    // Any thread: wakes a run under way (or the next one) to ask whether it is still wanted.
    void interrupt();

private:
    // An event descriptor: the wait of run watches it beside the name servers' sockets.
    int m_iWake = -1;
};

} // namespace QV::UIA
