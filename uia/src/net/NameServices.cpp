/*
 * Turns text into socket addresses and back, and runs look-ups on a resolver thread. The
 * synchronous calls are thin layers over Str2OSAddr and OSAddr2Str. An asynchronous request is
 * stored in Shared under its lock and wakes run, which lets go of the lock while NameLookup waits
 * for the name servers and takes it again to deliver the answer. Clearing the owner pointer in
 * Shared is what tells the thread to end.
 */
#include "uia/src/net/NameServices.h"

#include "gp/src/DebugTrace.h"
#include "uia/src/net/NameLookup.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <optional>

namespace QV::UIA
{

// With numericOnly, getaddrinfo only parses the text and asks no name server; otherwise the call
// blocks until the system has an answer. The address is written only on success.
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
    // An unknown family has size 0 and fails before the call. Without NI_NUMERICHOST an address
    // that has no name still succeeds and yields its numeric text, so eResolveOK does not prove
    // that a name was found.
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

// Goes from name to address to numeric text; a failure of the first step is returned as it is and
// leaves numericText alone.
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

// The text has to be a numeric address; a host name is not looked up here but fails in the first
// step.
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

// What the resolver and its thread share.
struct AsyncNameServices::Shared
{
    // Recursive: a hook answering on the resolver's thread may ask for the next look-up.
    std::recursive_mutex lock;
    // The _any kind, because std::condition_variable waits only on a plain std::mutex.
    std::condition_variable_any wake;
    // Null once the resolver is destroyed; read and written under the lock.
    AsyncNameServices* owner = nullptr;
    // Set by take and cleared by run when it picks the request up. It keeps a request made before
    // the thread waits from being missed, and a spurious wake-up from counting as one.
    bool woken = false;
    int kind = 0; // 0 idle, 1 numeric, 2 name look-up
    std::string request;
    std::string queued;
    bool queuedNumeric = false;
    // Used by run without the lock; other threads only call its interrupt.
    NameLookup lookup;

    // Under the lock: starts the request, or queues it while one runs (calling that one off).
    void take(const std::string& text, bool numeric)
    {
        // During a delivery kind is still 2, so a request made from a hook is queued here and
        // started once the hook returns.
        if (kind != 0)
        {
            queued = text;
            queuedNumeric = numeric;
            lookup.interrupt();
            return;
        }
        kind = numeric ? 1 : 2;
        request = text;
        woken = true;
        wake.notify_all();
    }

    // Whether the look-up under way is still wanted: its resolver is there and nothing queued.
    bool lookupWanted()
    {
        // NameLookup asks this on the resolver's thread while run has let go of the lock, so it
        // has to be taken here.
        std::lock_guard guard(lock);
        return owner != nullptr && queued.empty();
    }
};

AsyncNameServices::AsyncNameServices() : m_pShared(std::make_shared<Shared>())
{
    // Must be set before the thread starts, since run takes a null owner as the order to quit.
    m_pShared->owner = this;
    m_thread = std::thread(run, m_pShared);
}

AsyncNameServices::~AsyncNameServices()
{
    {
        // Waits for an answer being delivered on the resolver's thread (it is delivered under the
        // lock); a look-up under way is called off.
        std::lock_guard lock(m_pShared->lock);
        m_pShared->owner = nullptr;
        m_pShared->wake.notify_all();
        // One call for each place the thread can be waiting: the condition variable when idle,
        // this one inside a look-up. The lock is released at the end of this block, before the
        // join, because the thread needs it once more to see that the owner is gone.
        m_pShared->lookup.interrupt();
    }
    // A hook that destroys the resolver while its answer is delivered runs on the resolver's
    // thread, which ends once the delivery returns.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

bool AsyncNameServices::resolveAsync(const std::string& text, bool numeric)
{
    std::lock_guard lock(m_pShared->lock);
    m_pShared->take(text, numeric);
    QV::GP::DebugTrace::outputString("NameServices: Starting resolve worker...\n");
    return true;
}

// Holds the lock throughout, except while a name look-up is under way.
void AsyncNameServices::run(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->lock);
    for (;;)
    {
        QV::GP::DebugTrace::outputString("NameServices: Worker idle...\n");
        shared->wake.wait(lock, [&shared] { return shared->owner == nullptr || shared->woken; });
        if (shared->owner == nullptr)
        {
            QV::GP::DebugTrace::outputString("NameServices: Worker quitting...\n");
            return;
        }
        shared->woken = false;
        const int kind = shared->kind;
        const std::string request = shared->request;
        if (kind == 0)
            continue;
        QV::GP::DebugTrace::outputString("NameServices: Worker processing operation...\n");
        if (kind == 2)
        {
            // Lets resolveAsync and the destructor in during the wait for the name servers; both
            // can then call the look-up off.
            lock.unlock();
            NetworkAddressOS address;
            NameResolvedEventData data;
            const std::optional<tResolveResult> result =
                shared->lookup.run(request, address, [&shared] { return shared->lookupWanted(); });
            if (result)
            {
                data.m_result = *result;
                // An address that cannot be written as text is reported as a failed look-up.
                if (data.m_result == eResolveOK && OSAddr2Str(address, data.m_strText, true) != eResolveOK)
                    data.m_result = eResolveFailed;
                // Points at the local address, also after a failure, when it is all zero; a hook
                // has to copy what it wants to keep.
                data.m_pAddress = &address;
            }
            lock.lock();
            // The resolver was destroyed during the look-up. Only Shared may be touched now, which
            // this thread's own reference keeps alive.
            if (shared->owner == nullptr)
                return;
            // Even a finished answer is dropped when a newer request was queued in the meantime.
            if (result && shared->queued.empty())
                shared->owner->sendEvent(kEventNameResolved, &data);
            // A hook may have destroyed the resolver during the delivery.
            if (shared->owner == nullptr)
                return;
        }
        // Back to idle before take is called; with kind still set, take would queue the request
        // again and nothing would wake the thread for it.
        shared->kind = 0;
        if (!shared->queued.empty())
        {
            std::string queued;
            // Empties the queue as well, or lookupWanted would call off the very request that is
            // started here.
            queued.swap(shared->queued);
            shared->take(queued, shared->queuedNumeric);
        }
    }
}

} // namespace QV::UIA
