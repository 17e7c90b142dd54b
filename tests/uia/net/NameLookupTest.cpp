// Host-name look-ups through a name server of the test's own on 127.0.0.1: one that answers, and
// one that keeps every question waiting, as the name servers of a machine without a network do
// until their time-outs pass (the first try alone waits seconds).
#include "uia/src/net/NameServices.h"
#include "uia/src/net/Socket.h"

#include "tests/support/NameServerStub.h"
#include "tests/uia/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

using namespace QV::UIA;
using testsupport::NameServerStub;

namespace
{

// Far below the name servers' first time-out: a wait this short cannot have been for them.
constexpr auto kCalledOffAtOnce = std::chrono::milliseconds(1000);

} // namespace

// Leaving a page or a download while its host name is still being looked up must not freeze the
// thread that lets it go until the name servers give up.
TEST(NameLookupTest, ASocketGoesAtOnceWhileItsNameIsStillLookedUp)
{
    NameServerStub silent({}, true);
    auto socket = std::make_unique<Socket>();
    ASSERT_TRUE(socket->create(Socket::eTCPv4));
    ASSERT_TRUE(socket->connect("store.held.test", 80));
    ASSERT_TRUE(silent.waitForQuery("store.held.test"));
    const auto start = std::chrono::steady_clock::now();
    socket.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    RecordProperty("destroyed_in_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, kCalledOffAtOnce) << "the socket waited for the look-up";
}

// A newer request calls the running look-up off: its answer comes at once, without waiting for
// the older one's.
TEST(NameLookupTest, ANewerRequestCallsTheRunningLookUpOff)
{
    NameServerStub silent({}, true);
    nettest::EventRecorder recorder;
    std::string answered;
    recorder.setAction(
        [&](uint32_t id, EventData* data)
        {
            if (id == kEventNameResolved)
                answered = static_cast<NameResolvedEventData*>(data)->m_strText;
        });
    AsyncNameServices resolver;
    resolver.installHook(&recorder);
    resolver.resolveAsync("first.held.test", false);
    ASSERT_TRUE(silent.waitForQuery("first.held.test"));
    const auto start = std::chrono::steady_clock::now();
    resolver.resolveAsync("192.0.2.9", false);
    ASSERT_TRUE(recorder.waitForEvent(kEventNameResolved));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCalledOffAtOnce);
    EXPECT_EQ(answered, "192.0.2.9");
    EXPECT_EQ(recorder.count(kEventNameResolved), 1);
    recorder.clearAction();
    resolver.deinstallHook(&recorder);
}

// The answer of a slow look-up still arrives once the name server gives it: a name that cannot be
// found ends the attempt as a failed connection.
TEST(NameLookupTest, ASlowLookUpThatFailsStillEndsTheAttempt)
{
    NameServerStub held({}, true);
    nettest::EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    ASSERT_TRUE(socket.connect("radio.held.test", 8000));
    ASSERT_TRUE(held.waitForQuery("radio.held.test"));
    EXPECT_TRUE(recorder.stateEvents().empty());
    held.release();
    ASSERT_TRUE(recorder.waitForState(eSocketClosed));
    const auto states = recorder.stateEvents();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].error, eSocketErrorOther);
}

// A name the name server knows is connected to the address it gives.
TEST(NameLookupTest, ANameFromTheNameServerIsConnected)
{
    NameServerStub server(std::map<std::string, std::string>{{"radio.example.test", "127.0.0.1"}});
    nettest::Listener listener;
    nettest::EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    ASSERT_TRUE(socket.connect("Radio.Example.Test", listener.port()));
    ASSERT_TRUE(recorder.waitForState(eSocketConnected));
    const int peer = listener.acceptOne();
    EXPECT_GE(peer, 0);
    ::close(peer);
}
