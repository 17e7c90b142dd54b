/*
 * Checks the error texts, address parsing and printing, and a real socket on loopback. The socket
 * test opens sockets with and without a receive callback, sends datagrams from a test peer and
 * watches the callback's loop through atomics. It ends by deleting a socket whose thread is still
 * waiting.
 */
#include "mapping/osc/UDPSocket.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace mapping::osc;

TEST(UDPSocketTest, ErrorTextsAndAddresses)
{
    // Besides the named codes, the table probes their edges: -50001 is still unknown, while -49995
    // and -9999 fall to the internal error text.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {{-50000, "unknown error"}, {-50001, "unknown error"},   {-49999, "bad value"},
                 {-49998, "bad pointer"},   {-49997, "host not found"}, {-49996, "address in use"},
                 {-9999, "internal error"}, {-49995, "internal error"}};
    for (const auto& c : cases)
        EXPECT_STREQ(UDP::getErrorText(c.code), c.text) << c.code;

    TUDPAddress address;
    // A refused value leaves the address and port at zero.
    EXPECT_EQ(address.set(3, 10000), UDP::eBadValue);
    EXPECT_EQ(address.m_uAddress, 0u);
    EXPECT_EQ(address.m_uPort, 0u);
    EXPECT_EQ(address.set(TUDPAddress::eBroadcast, 10001), 0);
    EXPECT_EQ(address.m_uAddress, 0xffffffffu);

    TUDPAddress dotted((192u << 24) | (168u << 16) | (1u << 8) | 23u, 0);
    EXPECT_EQ(dotted.getIPAddressString(), "192.168.1.23");
    EXPECT_STREQ(dotted.getName(), ""); // port 0: nothing printed
    dotted.m_uPort = 9;
    EXPECT_STREQ(dotted.getName(), "192.168.1.23");

    TUDPAddress named;
    EXPECT_EQ(named.set("127.0.0.1", 5), 0);
    EXPECT_STREQ(named.getName(), "127.0.0.1");
    // A copy takes the endpoint but not the printed name, which stays empty in the copy.
    const TUDPAddress copy(named);
    EXPECT_STREQ(copy.m_acName, "");
    EXPECT_TRUE(copy.sameEndpoint(named));
    EXPECT_EQ(named.set("no-such-host.invalid", 5), UDP::eHostNotFound);
    EXPECT_EQ(named.m_uAddress, 0xffffffffu);
    EXPECT_EQ(named.m_uPort, 0u);
}

TEST(UDPSocketTest, BindsReceivesOnItsThreadAndStopsAtOnce)
{
    TUDPSocket first;
    TUDPAddress any(0, 0);
    // Port 0 lets the system choose. Without a callback, the test itself can call recv on this
    // socket further down.
    ASSERT_EQ(first.open(&any, nullptr, nullptr), 0);
    const uint32_t port = first.getLocalPort();
    ASSERT_NE(port, 0u);
    TUDPSocket second;
    TUDPAddress same(0, port);
    EXPECT_EQ(second.open(&same, nullptr, nullptr), UDP::eAddressInUse);

    struct Seen
    {
        TUDPSocket* socket;
        std::atomic<int> datagrams{0};
        std::atomic<size_t> lastFull{0};
        std::atomic<uint32_t> fromPort{0};
    };
    // On the heap, so that its destruction can be timed at the end while seen is still alive.
    auto* socket = new TUDPSocket;
    Seen seen{socket};
    ASSERT_EQ(socket->open(&any,
                           [](void* argument)
                           {
                               auto* s = static_cast<Seen*>(argument);
                               uint8_t buffer[64];
                               TUDPAddress from;
                               size_t full = 0;
                               // A negative result ends the loop and with it the callback.
                               while (s->socket->recv(buffer, sizeof(buffer), &from, &full) >= 0)
                               {
                                   // The counter goes up last: once the test reads 2, the length
                                   // and port stored are those of the second datagram.
                                   s->lastFull = full;
                                   s->fromPort = from.m_uPort;
                                   ++s->datagrams;
                               }
                           },
                           &seen),
              0);
    osctest::LoopPeer peer;
    peer.sendTo(socket->getLocalPort(), std::vector<uint8_t>(10, 1));
    peer.sendTo(socket->getLocalPort(), std::vector<uint8_t>(100, 2));
    ASSERT_TRUE(osctest::oscWaitFor([&] { return seen.datagrams == 2; }));
    EXPECT_EQ(seen.lastFull.load(), 100u); // the real length of a datagram cut to 64 bytes
    EXPECT_EQ(seen.fromPort.load(), peer.port());

    uint8_t nothing[4];
    // Nothing was sent to this socket, so recv returns at once instead of waiting.
    EXPECT_EQ(first.recv(nothing, sizeof(nothing), nullptr), UDP::eWouldBlock);

    const auto before = std::chrono::steady_clock::now();
    delete socket; // its thread waits in poll
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}
