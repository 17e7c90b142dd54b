// A look-up that takes long, as on a machine without a network where the system resolver waits out
// its own time-outs: this program's getaddrinfo holds every name under ".held.test" until the test
// lets it go, and passes every other request to the system.
#include "uia/src/net/NameServices.h"
#include "uia/src/net/Socket.h"

#include "tests/uia/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <netdb.h>

namespace
{

constexpr const char* kHeldSuffix = ".held.test";

std::mutex g_heldMutex;
std::condition_variable g_heldChanged;
int g_heldLookups = 0;
bool g_released = false;

bool isHeld(const char* node)
{
    const size_t length = node != nullptr ? std::strlen(node) : 0;
    const size_t suffix = std::strlen(kHeldSuffix);
    return length > suffix && std::strcmp(node + length - suffix, kHeldSuffix) == 0;
}

// Lets every held look-up go (they then fail) when the test ends, however it ends.
struct HeldLookups
{
    HeldLookups()
    {
        std::lock_guard lock(g_heldMutex);
        g_heldLookups = 0;
        g_released = false;
    }
    ~HeldLookups() { release(); }
    void release()
    {
        std::lock_guard lock(g_heldMutex);
        g_released = true;
        g_heldChanged.notify_all();
    }
    bool waitForLookup()
    {
        std::unique_lock lock(g_heldMutex);
        return g_heldChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_heldLookups > 0; });
    }
};

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Lookup s_lookup = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (isHeld(node))
    {
        std::unique_lock lock(g_heldMutex);
        ++g_heldLookups;
        g_heldChanged.notify_all();
        g_heldChanged.wait(lock, [] { return g_released; });
        return EAI_AGAIN;
    }
    return s_lookup != nullptr ? s_lookup(node, service, hints, result) : EAI_FAIL;
}

using namespace QV::UIA;

// Leaving a page or a download while its host name is still being looked up must not freeze the
// thread that lets it go until the system resolver gives up.
TEST(NameLookupTest, ASocketGoesAtOnceWhileItsNameIsStillLookedUp)
{
    HeldLookups held;
    auto socket = std::make_unique<Socket>();
    ASSERT_TRUE(socket->create(Socket::eTCPv4));
    ASSERT_TRUE(socket->connect("store.held.test", 80));
    ASSERT_TRUE(held.waitForLookup());
    auto destroyed = std::async(std::launch::async, [&socket] { socket.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the socket waited for the look-up";
    held.release();
    destroyed.wait();
}

// The answer of a slow look-up still arrives once the system gives it: a name that cannot be found
// ends the attempt as a failed connection.
TEST(NameLookupTest, ASlowLookUpThatFailsStillEndsTheAttempt)
{
    HeldLookups held;
    nettest::EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    ASSERT_TRUE(socket.connect("radio.held.test", 8000));
    ASSERT_TRUE(held.waitForLookup());
    EXPECT_TRUE(recorder.stateEvents().empty());
    held.release();
    ASSERT_TRUE(recorder.waitForState(eSocketClosed));
    const auto states = recorder.stateEvents();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].error, eSocketErrorOther);
}
