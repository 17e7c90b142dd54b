/*
 * Drives Socket, the name look-ups and the shared TLS context against real peers on the loopback
 * address. A test hooks an EventRecorder to the object, starts an operation and waits on the
 * recorder before it checks anything, because state changes and readiness are reported from the
 * socket's own thread. The usual order is installHook, create, then connect or bind and listen, so
 * that the recorder sees the very first transition. Recorders are mostly declared before the
 * sockets they watch, which makes them outlive those sockets at the end of the scope.
 */
#include "uia/src/net/Socket.h"
#include "uia/src/net/NameServices.h"
#include "uia/src/net/SocketImplPOSIX.h"

#include "tests/uia/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace QV::UIA;
using nettest::EventRecorder;
using nettest::Listener;

namespace
{

// Reads on the raw peer descriptor until count bytes are there, since one recv may deliver only
// part of a message. If the peer closes or recv fails, the shorter string gathered so far comes
// back, and the caller's comparison then fails.
std::string readAll(int fd, size_t count)
{
    std::string bytes;
    char buffer[256];
    while (bytes.size() < count)
    {
        // The cap leaves later bytes in the kernel's buffer for the next read: with count 300 the
        // first call asks for 256 bytes, and after a full read the second asks for 44.
        ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

} // namespace

TEST(SocketTest, CreateRefusesUnknownTypes)
{
    Socket socket;
    // A refused type must leave the object closed and still usable, which is why the valid create
    // below runs on the same socket.
    for (int type : {0, 1, 6, -1})
        EXPECT_FALSE(socket.create(type)) << type;
    EXPECT_EQ(socket.getState(), eSocketClosed);
    EXPECT_TRUE(socket.create(Socket::eTCPv4));
}

TEST(SocketTest, ConnectExchangeAndPeerClose)
{
    Listener listener;
    EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    EXPECT_EQ(socket.writeSocket("x", 1), 0u) << "nothing is sent before the connection stands";
    ASSERT_TRUE(socket.connect("127.0.0.1", listener.port()));
    int peer = listener.acceptOne();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(recorder.waitForEvent(kEventSocketWritable));

    // This is a copy of the record so far, so it has to be fetched again after the peer closes.
    // Writable is awaited first because both transitions up to connected are expected to be
    // recorded by then.
    auto states = recorder.stateEvents();
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0].newState, eSocketConnecting);
    EXPECT_EQ(states[0].oldState, eSocketClosed);
    EXPECT_EQ(states[1].newState, eSocketConnected);
    EXPECT_EQ(states[1].oldState, eSocketConnecting);
    EXPECT_EQ(socket.getState(), eSocketConnected);

    int parts[4] = {};
    // With a null array the call only tells how many parts the address has. An array of 3 is too
    // short for the 4 parts of an IPv4 address and gives 0.
    EXPECT_EQ(socket.getPeerIP(nullptr, 0), 4);
    EXPECT_EQ(socket.getPeerIP(parts, 3), 0);
    ASSERT_EQ(socket.getPeerIP(parts, 4), 4);
    EXPECT_EQ(parts[0], 127);
    EXPECT_EQ(parts[3], 1);
    EXPECT_EQ(socket.getPort(), listener.port());

    EXPECT_EQ(socket.writeSocket("hello", 5), 5u);
    EXPECT_EQ(readAll(peer, 5), "hello");

    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    ASSERT_TRUE(recorder.waitForEvent(kEventSocketReadable));
    char buffer[8] = {};
    EXPECT_EQ(socket.readSocket(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    ::close(peer);
    // The close by the peer adds two entries, at indexes 2 and 3, because the socket passes
    // through disconnecting on its way to closed. An orderly end carries no error.
    ASSERT_TRUE(recorder.waitForState(eSocketClosed));
    states = recorder.stateEvents();
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[2].newState, eSocketDisconnecting);
    EXPECT_EQ(states[2].oldState, eSocketConnected);
    EXPECT_EQ(states[3].newState, eSocketClosed);
    EXPECT_EQ(states[3].oldState, eSocketDisconnecting);
    EXPECT_EQ(states[3].error, eSocketErrorNone);
    EXPECT_EQ(socket.getState(), eSocketClosed);
    EXPECT_EQ(socket.getPeerIP(nullptr, 0), 0);

    size_t before = recorder.events().size();
    socket.close();
    EXPECT_EQ(recorder.events().size(), before) << "closing a closed socket reports nothing";
}

TEST(SocketTest, ReadableIsReportedOnceUntilRead)
{
    Listener listener;
    EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    socket.connect("127.0.0.1", listener.port());
    int peer = listener.acceptOne();
    ASSERT_TRUE(recorder.waitForEvent(kEventSocketWritable));
    ::send(peer, "1", 1, 0);
    ASSERT_TRUE(recorder.waitForEvent(kEventSocketReadable));
    ::send(peer, "2", 1, 0);
    // A round trip through the socket thread: a write re-arms 2002, whose arrival shows that the
    // thread has made a pass since the second byte came in.
    socket.writeSocket("w", 1);
    // Two are needed because the first writable event came with the connection itself and proves
    // nothing about the second byte.
    ASSERT_TRUE(recorder.waitFor(
        [](const auto& events)
        {
            int writable = 0;
            for (const auto& event : events)
                writable += event.id == kEventSocketWritable;
            return writable >= 2;
        }));
    // Both bytes have arrived by now but nothing was read, so the one notice still stands for
    // both.
    EXPECT_EQ(recorder.count(kEventSocketReadable), 1);
    char buffer[4];
    // One read takes "1" and "2" together. It also arms the readable event again, so the third
    // byte must bring a second event.
    EXPECT_EQ(socket.readSocket(buffer, sizeof buffer), 2u);
    ::send(peer, "3", 1, 0);
    ASSERT_TRUE(recorder.waitFor(
        [](const auto& events)
        {
            int readable = 0;
            for (const auto& event : events)
                readable += event.id == kEventSocketReadable;
            return readable >= 2;
        }));
    ::close(peer);
}

TEST(SocketTest, RefusedConnectionIsReportedAsRefused)
{
    Listener notListening(false);
    EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    // The attempt itself starts well, hence true; the refusal only arrives later as a state event.
    EXPECT_TRUE(socket.connect("127.0.0.1", notListening.port()));
    ASSERT_TRUE(recorder.waitForState(eSocketClosed));
    auto states = recorder.stateEvents();
    // Exactly two entries: a failed attempt goes straight from connecting to closed, without
    // passing through connected or disconnecting.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].newState, eSocketConnecting);
    EXPECT_EQ(states[1].oldState, eSocketConnecting);
    EXPECT_EQ(states[1].error, eSocketErrorRefused);
}

TEST(SocketTest, AnUnresolvableNameEndsTheAttemptAsAFailedConnection)
{
    EventRecorder recorder;
    Socket socket;
    socket.installHook(&recorder);
    ASSERT_TRUE(socket.create(Socket::eTCPv4));
    // A label longer than a name may have: the resolver refuses it without asking the network.
    EXPECT_TRUE(socket.connect(std::string(70, 'a') + ".invalid", 80));
    ASSERT_TRUE(recorder.waitForState(eSocketClosed)) << "the failed look-up was never told";
    auto states = recorder.stateEvents();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].newState, eSocketConnecting);
    EXPECT_EQ(states[1].oldState, eSocketConnecting);
    // The sequence is the same as for a refused connection, and only the error code tells the two
    // apart.
    EXPECT_EQ(states[1].error, eSocketErrorOther);
    EXPECT_EQ(socket.getState(), eSocketClosed);
}

TEST(SocketTest, DestroyingAConnectedSocketDoesNotHang)
{
    Listener listener;
    EventRecorder recorder;
    {
        // The inner scope ends the socket while the recorder is still alive, so events sent during
        // destruction have somewhere to go.
        Socket socket;
        socket.installHook(&recorder);
        ASSERT_TRUE(socket.create(Socket::eTCPv4));
        socket.connect("127.0.0.1", listener.port());
        int peer = listener.acceptOne();
        ASSERT_TRUE(recorder.waitForState(eSocketConnected));
        ::close(peer);
    }
    {
        // Destroyed while waiting in poll with nothing to report, and while idle.
        Socket idle;
        Socket created;
        ASSERT_TRUE(created.create(Socket::eTCPv4));
    }
    // There is nothing to compare: reaching this line shows that the destructors returned.
    SUCCEED();
}

TEST(SocketTest, ListenAcceptAndReconnect)
{
    EventRecorder serverEvents;
    Socket server;
    server.installHook(&serverEvents);
    ASSERT_TRUE(server.create(Socket::eTCPv4));
    EXPECT_FALSE(server.bind("localhost", 0)) << "bind takes numeric addresses only";
    // Port 0 lets the system pick a free port, so getPort has to return the assigned number and
    // not the one passed in.
    ASSERT_TRUE(server.bind("127.0.0.1", 0));
    EXPECT_NE(server.getPort(), 0);
    ASSERT_EQ(server.listen(), eSocketErrorNone);
    EXPECT_EQ(server.getState(), eSocketListening);

    Socket client;
    // The second round shows that a closed client can be created and connected again, and that the
    // server goes on listening after an accept.
    for (int round = 1; round <= 2; ++round)
    {
        EventRecorder acceptedEvents;
        EventRecorder clientEvents;
        client.installHook(&clientEvents);
        ASSERT_TRUE(client.create(Socket::eTCPv4));
        client.connect("127.0.0.1", server.getPort());
        ASSERT_TRUE(serverEvents.waitForEvent(kEventSocketAccept));
        // Connected on the client side: the connection is in the listener's queue.
        ASSERT_TRUE(clientEvents.waitForState(eSocketConnected)) << "round " << round;
        Socket accepted;
        accepted.installHook(&acceptedEvents);
        // The accepted socket never goes through create; accept hands it the connection and it is
        // connected at once.
        ASSERT_EQ(server.accept(accepted), eSocketErrorNone);
        EXPECT_EQ(accepted.getState(), eSocketConnected);
        ASSERT_TRUE(clientEvents.waitForState(eSocketConnected));
        ASSERT_TRUE(clientEvents.waitForEvent(kEventSocketWritable));
        EXPECT_EQ(client.writeSocket("ping", 4), 4u);
        ASSERT_TRUE(acceptedEvents.waitForEvent(kEventSocketReadable));
        char buffer[8];
        EXPECT_EQ(accepted.readSocket(buffer, sizeof buffer), 4u);
        client.close();
        EXPECT_EQ(client.getState(), eSocketClosed);
        ASSERT_TRUE(acceptedEvents.waitForState(eSocketClosed));
        // The recorder ends with this round while the client lives on, so the closing event is
        // awaited first.
        clientEvents.waitForState(eSocketClosed);
    }
}

TEST(SocketTest, ErrorNumbersMapToSocketErrors)
{
    using DETAIL::SocketImplPOSIXBase;
    // Several error numbers share one result, such as EPIPE and ECONNRESET, while EAFNOSUPPORT
    // stands for numbers that have no result of their own.
    struct Case
    {
        int error;
        tSocketError mapped;
    } cases[] = {{0, eSocketErrorNone},
                 {EBADF, eSocketErrorBadDescriptor},
                 {EPIPE, eSocketErrorBroken},
                 {ECONNRESET, eSocketErrorBroken},
                 {EAGAIN, eSocketErrorWouldBlock},
                 {EINPROGRESS, eSocketErrorWouldBlock},
                 {ECONNREFUSED, eSocketErrorRefused},
                 {EAFNOSUPPORT, eSocketErrorOther}};
    for (const Case& c : cases)
        EXPECT_EQ(SocketImplPOSIXBase::mapError(c.error), c.mapped) << c.error;
}

TEST(SocketTest, SharedTLSContextFollowsTheSockets)
{
    using DETAIL::SocketImplPOSIXBase;
    int before = SocketImplPOSIXBase::getInstanceCount();
    // The counter is shared by the whole process, so a socket left alive elsewhere would spoil the
    // counts below.
    ASSERT_EQ(before, 0);
    // The second round starts without a context, which shows that the first one was released with
    // its sockets and can be built anew.
    for (int round = 0; round < 2; ++round)
    {
        Socket a;
        Socket b;
        EXPECT_EQ(SocketImplPOSIXBase::getInstanceCount(), 2);
        EXPECT_FALSE(SocketImplPOSIXBase::hasSharedContext()) << "plain sockets do not load TLS";
        // Has to come before create, after which the context is expected to exist.
        b.setUseSSL(true);
        ASSERT_TRUE(b.create(Socket::eTCPv4));
        EXPECT_TRUE(SocketImplPOSIXBase::hasSharedContext());
    }
    EXPECT_EQ(SocketImplPOSIXBase::getInstanceCount(), 0);
    EXPECT_FALSE(SocketImplPOSIXBase::hasSharedContext());
}

TEST(NameServicesTest, SynchronousLookups)
{
    NetworkAddressOS address;
    EXPECT_FALSE(NameServices::parseAddress("localhost", address));
    ASSERT_TRUE(NameServices::parseAddress("::1", address));
    EXPECT_EQ(address.getFamily(), AF_INET6);
    // 28 and 16 are the sizes of sockaddr_in6 and sockaddr_in; an address that was never filled in
    // gives 0, as checked at the end.
    EXPECT_EQ(NameServices::getAddressStorageSize(address), 28);
    ASSERT_TRUE(NameServices::parseAddress("192.0.2.7", address));
    EXPECT_EQ(NameServices::getAddressStorageSize(address), 16);
    std::string text;
    ASSERT_TRUE(NameServices::makeReadable(address, text));
    EXPECT_EQ(text, "192.0.2.7");
    EXPECT_EQ(NameServices::resolveName(std::string("localhost"), text), eResolveOK);
    EXPECT_EQ(text, "127.0.0.1");
    NetworkAddressOS none;
    EXPECT_EQ(NameServices::getAddressStorageSize(none), 0);
}

TEST(NameServicesTest, AsyncAnswerAndNumericRequest)
{
    EventRecorder recorder;
    std::string answered;
    recorder.setAction(
        [&](uint32_t id, EventData* data)
        {
            // The cast is only valid for this event id, so the check must come first.
            if (id == kEventNameResolved)
                answered = static_cast<NameResolvedEventData*>(data)->m_strText;
        });
    AsyncNameServices resolver;
    resolver.installHook(&recorder);
    EXPECT_TRUE(resolver.resolveAsync("127.0.0.1", true));
    EXPECT_TRUE(resolver.resolveAsync("localhost", false));
    ASSERT_TRUE(recorder.waitForEvent(kEventNameResolved));
    // Both requests would yield the same text, so the count is what shows that the numeric one
    // stayed silent.
    EXPECT_EQ(recorder.count(kEventNameResolved), 1) << "a numeric request has no answer";
    EXPECT_EQ(answered, "127.0.0.1");
    // The action refers to locals of this test, so it is removed before they go out of scope.
    recorder.clearAction();
    resolver.deinstallHook(&recorder);
}
