#include "uia/src/net/NameServices.h"

#include "gp/src/DebugTrace.h"

#include <cstring>
#include <netdb.h>

namespace QV::UIA
{

tResolveResult Str2OSAddr(const std::string& text, NetworkAddressOS& address, bool numericOnly)
{
    addrinfo hints{};
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    int answer = getaddrinfo(text.c_str(), nullptr, &hints, &list);
    if (answer != 0)
        return answer == EAI_NODATA ? eResolveNoAddress : eResolveFailed;
    const addrinfo* chosen = nullptr;
    for (const addrinfo* entry = list; entry != nullptr && chosen == nullptr; entry = entry->ai_next)
        if (entry->ai_family == AF_INET)
            chosen = entry;
    for (const addrinfo* entry = list; entry != nullptr && chosen == nullptr; entry = entry->ai_next)
        if (entry->ai_family == AF_INET6)
            chosen = entry;
    tResolveResult result = eResolveNoAddress;
    if (chosen != nullptr && chosen->ai_addrlen <= sizeof(address.m_storage))
    {
        address = NetworkAddressOS();
        std::memcpy(&address.m_storage, chosen->ai_addr, chosen->ai_addrlen);
        result = eResolveOK;
    }
    freeaddrinfo(list);
    return result;
}

tResolveResult OSAddr2Str(const NetworkAddressOS& address, std::string& text, bool numeric)
{
    char host[1025];
    int size = NameServices::getAddressStorageSize(address);
    if (size == 0 || getnameinfo(&address.m_addr, static_cast<socklen_t>(size), host, sizeof host, nullptr, 0,
                                 numeric ? NI_NUMERICHOST : 0) != 0)
    {
        text.clear();
        return eResolveNoName;
    }
    text = host;
    return eResolveOK;
}

int NameServices::getAddressStorageSize(const NetworkAddressOS& address)
{
    switch (address.getFamily())
    {
    case AF_INET:
        return sizeof(sockaddr_in);
    case AF_INET6:
        return sizeof(sockaddr_in6);
    default:
        return 0;
    }
}

bool NameServices::parseAddress(const std::string& text, NetworkAddressOS& address)
{
    return Str2OSAddr(text, address, true) == eResolveOK;
}

tResolveResult NameServices::resolveName(const std::string& host, NetworkAddressOS& address)
{
    return Str2OSAddr(host, address, false);
}

tResolveResult NameServices::resolveName(const std::string& host, std::string& numericText)
{
    NetworkAddressOS address;
    tResolveResult result = Str2OSAddr(host, address, false);
    if (result != eResolveOK)
        return result;
    return OSAddr2Str(address, numericText, true);
}

tResolveResult NameServices::resolveAddress(const NetworkAddressOS& address, std::string& name)
{
    return OSAddr2Str(address, name, false);
}

tResolveResult NameServices::resolveAddress(const std::string& numericText, std::string& name)
{
    NetworkAddressOS address;
    tResolveResult result = Str2OSAddr(numericText, address, true);
    if (result != eResolveOK)
        return result;
    return OSAddr2Str(address, name, false);
}

bool NameServices::makeReadable(const NetworkAddressOS& address, std::string& text)
{
    return OSAddr2Str(address, text, true) == eResolveOK;
}

AsyncNameServices::AsyncNameServices()
{
    m_lock.init();
    m_wake.create(false);
    Thread::create(Priority(ePriorityNormal), 0, false);
}

AsyncNameServices::~AsyncNameServices()
{
    m_bStop = true;
    m_wake.signal();
    getHThread().waitTermination();
    getHThread().close();
    m_wake.destroy();
    m_lock.deInit();
}

bool AsyncNameServices::resolveAsync(const std::string& text, bool numeric)
{
    m_lock.enter();
    if (m_iKind != 0)
    {
        m_strQueued = text;
        m_bQueuedNumeric = numeric;
        m_lock.leave();
        return true;
    }
    m_iKind = numeric ? 1 : 2;
    // Written under the lock too (unlike a bare field write), so the resolver thread never reads a
    // text that is being replaced.
    m_strRequest = text;
    m_lock.leave();
    QV::GP::DebugTrace::outputString("NameServices: Starting resolve worker...\n");
    m_wake.signal();
    return true;
}

void AsyncNameServices::run()
{
    for (;;)
    {
        if (m_bStop)
            return;
        QV::GP::DebugTrace::outputString("NameServices: Worker idle...\n");
        m_wake.wait();
        if (m_bStop)
        {
            QV::GP::DebugTrace::outputString("NameServices: Worker quitting...\n");
            return;
        }
        m_lock.enter();
        int kind = m_iKind;
        std::string request = m_strRequest;
        m_lock.leave();
        if (kind == 0)
            continue;
        QV::GP::DebugTrace::outputString("NameServices: Worker processing operation...\n");
        if (kind == 2)
        {
            NameResolvedEventData data;
            NetworkAddressOS address;
            data.m_result = Str2OSAddr(request, address, false);
            if (data.m_result == eResolveOK && OSAddr2Str(address, data.m_strText, true) != eResolveOK)
                data.m_result = eResolveFailed;
            data.m_pAddress = &address;
            m_lock.enter();
            if (m_strQueued.empty())
                sendEvent(kEventNameResolved, &data);
            m_lock.leave();
        }
        m_lock.enter();
        m_iKind = 0;
        if (!m_strQueued.empty())
        {
            std::string queued;
            queued.swap(m_strQueued);
            resolveAsync(queued, m_bQueuedNumeric);
        }
        m_lock.leave();
    }
}

} // namespace QV::UIA
