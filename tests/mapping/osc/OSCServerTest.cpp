/*
 * Checks the time-ordered packet queue and the listener list without any socket. Hand-built
 * bundles go into the queue with chosen time tags and come out when the time passed in reaches
 * their tag. A release callback records each packet's tag, which shows who gave up a packet and
 * when. The listener test records the order of calls in the same way.
 */
#include "mapping/osc/ListenerList.h"
#include "mapping/osc/OSCServer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mapping::osc;

namespace
{

struct SrvPool
{
    std::vector<uint64_t> released;
};

// The initialiser leaves the bytes after the bundle header text zero, and the tag then goes
// big-endian into bytes 8 to 15. The packet owns nothing by itself: its callback frees both buffer
// and packet.
OSC::TPacket* srvPacket(SrvPool& pool, uint64_t tag)
{
    // A one-element bundle carries its time tag.
    auto* bytes = new uint8_t[28]{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
    OSC::writeBE32(bytes + 8, static_cast<uint32_t>(tag >> 32));
    OSC::writeBE32(bytes + 12, static_cast<uint32_t>(tag));
    return new OSC::TPacket(
        [](void* argument, OSC::TPacket* packet)
        {
            // The tag is read while the buffer still exists, and the buffer is deleted before the
            // packet that holds its pointer.
            static_cast<SrvPool*>(argument)->released.push_back(packet->getTimeTag());
            delete[] packet->getBuffer();
            delete packet;
        },
        &pool, bytes, 28, TUDPAddress());
}

} // namespace

TEST(OSCServerTest, GivesPacketsOutInTimeTagOrderWhenDue)
{
    // Declared outside the block because the server's destructor still releases packets into it.
    SrvPool pool;
    {
        OSC::TServer server(512);
        // One second: the upper 32 bits of a time tag count whole seconds.
        const uint64_t s = uint64_t(1) << 32;
        for (uint64_t tag : {30 * s, 10 * s, 20 * s})
            server.putPacket(srvPacket(pool, tag));
        EXPECT_EQ(server.getPacket(10 * s - 1), nullptr);
        std::vector<uint64_t> order;
        // The five calls give 10, nothing, 20, 30 and nothing: a packet is due at its exact tag
        // and leaves the queue when handed out.
        for (uint64_t now : {10 * s, 10 * s, 25 * s, 30 * s, 30 * s})
        {
            if (OSC::TPacket* packet = server.getPacket(now))
            {
                order.push_back(packet->getTimeTag() / s);
                packet->release();
            }
        }
        EXPECT_EQ(order, (std::vector<uint64_t>{10, 20, 30}));
        EXPECT_EQ(server.getPacket(OSC::kLatestTimeTag), nullptr);

        // With the clock off (now = 2^64-2) everything queued is due.
        for (uint64_t tag : {OSC::kLatestTimeTag, uint64_t(1)})
            server.putPacket(srvPacket(pool, tag));
        int due = 0;
        while (OSC::TPacket* packet = server.getPacket(OSC::kLatestTimeTag))
        {
            ++due;
            packet->release();
        }
        EXPECT_EQ(due, 2);

        // The 513th packet is released at once; the queue keeps 512, released on destruction.
        pool.released.clear();
        // Tags run from 100 to 612, so the refused last packet is the one tagged 612.
        for (int i = 0; i < 513; ++i)
            server.putPacket(srvPacket(pool, 100 + i));
        EXPECT_EQ(pool.released, (std::vector<uint64_t>{612}));
        EXPECT_EQ(server.size(), 512u);
    }
    EXPECT_EQ(pool.released.size(), 513u);
}

TEST(OSCServerTest, ListenersRunInOrderUntilOneTakesTheItem)
{
    struct Calls
    {
        std::vector<int> order;
        TListenerList<int>* list = nullptr;
    } calls;
    TListenerList<int> list;
    calls.list = &list;
    list.add(nullptr, &calls); // a null callback is skipped
    list.add([](void* a, int item)
             {
                 auto* c = static_cast<Calls*>(a);
                 c->order.push_back(1);
                 if (item == 0) // adds a listener while being called: it is reached in this pass
                     c->list->add([](void* b, int) { static_cast<Calls*>(b)->order.push_back(3); return false; }, a);
                 return item == 2;
             },
             &calls);
    list.add([](void* a, int) { static_cast<Calls*>(a)->order.push_back(2); return false; }, &calls);
    // The first listener returns false, so the pass goes on to 2 and then to the newly added 3.
    // With item 2 it returns true, which ends the pass after 1.
    EXPECT_FALSE(list.call(0));
    EXPECT_EQ(calls.order, (std::vector<int>{1, 2, 3}));
    calls.order.clear();
    EXPECT_TRUE(list.call(2));
    EXPECT_EQ(calls.order, (std::vector<int>{1}));
}
