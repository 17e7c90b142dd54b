// Host names and numeric addresses to socket addresses and back, synchronously and on a
// resolver thread of its own.
#pragma once

#include "uia/src/events/EventHook.h"

#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace QV::UIA
{

// The system's socket address, IPv4 or IPv6, in its own layout.
struct NetworkAddressOS
{
    union
    {
        sockaddr m_addr;
        sockaddr_in m_in4;
        sockaddr_in6 m_in6;
        sockaddr_storage m_storage;
    };
    NetworkAddressOS() : m_storage{} {}
    int getFamily() const { return m_addr.sa_family; }
};

enum tResolveResult : int
{
    eResolveOK = 0,
    eResolveNoAddress = 1,
    eResolveNoName = 2,
    eResolveFailed = 3,
};

// Event 2345: the resolver's answer, valid only during the call.
constexpr uint32_t kEventNameResolved = 2345;
struct NameResolvedEventData : EventData
{
    tResolveResult m_result = eResolveOK;
    const NetworkAddressOS* m_pAddress = nullptr;
    std::string m_strText; // the address as numeric text, empty when the look-up failed
};

// The first IPv4 entry, else the first IPv6 entry.
tResolveResult Str2OSAddr(const std::string& text, NetworkAddressOS& address, bool numericOnly);
tResolveResult OSAddr2Str(const NetworkAddressOS& address, std::string& text, bool numeric);

class NameServices
{
public:
    // 16 for IPv4, 28 for IPv6, 0 otherwise.
    static int getAddressStorageSize(const NetworkAddressOS& address);
    static bool parseAddress(const std::string& text, NetworkAddressOS& address);
    static tResolveResult resolveName(const std::string& host, NetworkAddressOS& address);
    static tResolveResult resolveName(const std::string& host, std::string& numericText);
    static tResolveResult resolveAddress(const NetworkAddressOS& address, std::string& name);
    static tResolveResult resolveAddress(const std::string& numericText, std::string& name);
    static bool makeReadable(const NetworkAddressOS& address, std::string& text);
};

// One look-up at a time on its own thread; the answer (event 2345) goes through the hook chain on
// that thread, under the resolver's lock. A request made while one runs waits in a queue of one:
// the newest request replaces a queued one, and a queued request calls the running one off, so its
// answer never comes. The look-up asks the name servers itself (NameLookup) and can be called off
// at once: the destructor waits for an answer being delivered, never for the name servers.
class AsyncNameServices : public NameServices, public HookableEventTarget
{
public:
    AsyncNameServices();
    ~AsyncNameServices() override;

    // Always true. A numeric request produces no answer.
    bool resolveAsync(const std::string& text, bool numeric);

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    // Shared with the thread, which keeps it when a hook destroys the resolver during a delivery.
    std::shared_ptr<Shared> m_pShared;
    std::thread m_thread;
};

} // namespace QV::UIA
