#include "uia/src/net/NameServices.h"

#include "gp/src/DebugTrace.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <pthread.h>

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

namespace
{

// One look-up, shared between the thread that makes it and the resolver waiting for it: whichever
// lets go last frees it.
struct PendingLookup
{
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::string m_strName;
    bool m_bDone = false;
    tResolveResult m_result = eResolveFailed;
    NetworkAddressOS m_address;
    std::string m_strText;
};

// How often a resolver waiting for a look-up checks whether it is being destroyed.
constexpr std::chrono::milliseconds kStopCheck{20};

void* runLookup(void* argument)
{
    // The thread's own reference, handed over by lookUp.
    std::unique_ptr<std::shared_ptr<PendingLookup>> held(
        static_cast<std::shared_ptr<PendingLookup>*>(argument));
    PendingLookup& pending = **held;
    NetworkAddressOS found;
    std::string numeric;
    tResolveResult result = Str2OSAddr(pending.m_strName, found, false);
    if (result == eResolveOK && OSAddr2Str(found, numeric, true) != eResolveOK)
        result = eResolveFailed;
    std::lock_guard lock(pending.m_mutex);
    pending.m_result = result;
    pending.m_address = found;
    pending.m_strText = numeric;
    pending.m_bDone = true;
    pending.m_done.notify_all();
    return nullptr;
}

} // namespace

tResolveResult AsyncNameServices::lookUp(const std::string& name, NetworkAddressOS& address,
                                         std::string& text)
{
    auto pending = std::make_shared<PendingLookup>();
    pending->m_strName = name;
    auto* reference = new std::shared_ptr<PendingLookup>(pending);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, runLookup, reference);
    pthread_attr_destroy(&attributes);
    if (started != 0)
    {
        delete reference;
        return eResolveFailed;
    }
    std::unique_lock lock(pending->m_mutex);
    while (!pending->m_bDone)
    {
        if (m_bStop)
            return eResolveFailed;
        pending->m_done.wait_for(lock, kStopCheck);
    }
    address = pending->m_address;
    text = pending->m_strText;
    return pending->m_result;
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
            data.m_result = lookUp(request, address, data.m_strText);
            if (m_bStop)
                return;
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
