#include "platform/audio/JackOpen.h"

#include "platform/audio/JackCall.h"

#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace plat::audio
{

namespace
{

// One open under way or answered late, per server.
struct PendingOpen
{
    bool returned = false;
    jack_client_t* client = nullptr;
};

// The opens left waiting; never destroyed, as a thread left in an open may return at any time,
// also while the process ends.
struct Pending
{
    std::mutex mutex;
    std::condition_variable returned;
    std::map<std::string, std::shared_ptr<PendingOpen>> byServer;
    // Servers whose last open did not answer within the bound: their next open is not waited for
    // at all, so that a server stopped for good costs the window no wait after the first.
    std::set<std::string> unanswered;
};

Pending& pendingOpens()
{
    static Pending* s_pending = new Pending;
    return *s_pending;
}

void closeLeftClient(jack_client_t* client)
{
    if (client != nullptr)
        callWithin([client] { jack_client_close(client); });
}

} // namespace

jack_client_t* openJackClient(const std::string& name, const std::string& server, unsigned int boundMs)
{
    Pending& opens = pendingOpens();
    std::unique_lock lock(opens.mutex);
    if (auto it = opens.byServer.find(server); it != opens.byServer.end())
    {
        const std::shared_ptr<PendingOpen> left = it->second;
        if (!left->returned)
            return nullptr;
        // It answered, if late: the server is waited for again. Its client is not taken, as the
        // server may have gone since without telling it (no shutdown callback was set yet), and it
        // is closed before the new open so that the new client gets the name.
        opens.byServer.erase(it);
        opens.unanswered.erase(server);
        lock.unlock();
        closeLeftClient(left->client);
        lock.lock();
    }
    auto pending = std::make_shared<PendingOpen>();
    std::thread(
        [pending, name, server, &opens]
        {
            jack_status_t status{};
            jack_client_t* client =
                jack_client_open(name.c_str(),
                                 static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                 server.c_str());
            std::lock_guard done(opens.mutex);
            pending->client = client;
            pending->returned = true;
            opens.returned.notify_all();
        })
        .detach();
    const unsigned int wait = opens.unanswered.count(server) != 0 ? 0 : boundMs;
    if (opens.returned.wait_for(lock, std::chrono::milliseconds(wait), [&] { return pending->returned; }))
    {
        opens.unanswered.erase(server);
        return pending->client;
    }
    opens.unanswered.insert(server);
    opens.byServer[server] = pending;
    return nullptr;
}

bool isJackOpenPending(const std::string& server)
{
    Pending& opens = pendingOpens();
    std::lock_guard lock(opens.mutex);
    const auto it = opens.byServer.find(server);
    return it != opens.byServer.end() && !it->second->returned;
}

} // namespace plat::audio
