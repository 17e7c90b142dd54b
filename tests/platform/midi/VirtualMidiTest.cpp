// The in-process ports as a backend: delivery on the sender's thread ends with close.
#include "platform/midi/VirtualMidi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using plat::midi::VirtualMidi;

namespace
{

// Counts packets and whether one is being handled; each takes a while, as a busy parser's would.
class SlowSink : public plat::midi::InputSink
{
public:
    void onPacket(int, const uint8_t*, size_t, uint64_t) override
    {
        m_bInside.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_uPackets.fetch_add(1);
        m_bInside.store(false);
    }
    std::atomic<bool> m_bInside{false};
    std::atomic<unsigned> m_uPackets{0};
};

// The sink's owner frees what the sink uses once close returns: a packet that a sender's thread
// is handing over at that moment must be done by then, and none may follow.
TEST(VirtualMidiTest, CloseReturnsOnlyOnceADeliveryInProgressHasEnded)
{
    VirtualMidi::removeAll();
    const int source = VirtualMidi::addSource("Pad");
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        SlowSink sink;
        VirtualMidi& midi = VirtualMidi::instance();
        ASSERT_TRUE(midi.open(&sink));
        midi.connectSource(source, true);
        std::atomic<bool> stop{false};
        std::thread sender(
            [&]
            {
                const uint8_t note[3] = {0x90, 0x3C, 0x64};
                while (!stop.load())
                    VirtualMidi::inject(source, note, sizeof note, 0);
            });
        for (int i = 0; i < 500 && sink.m_uPackets.load() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        midi.close();
        EXPECT_FALSE(sink.m_bInside.load()) << "a packet was still being handed over";
        const unsigned closed = sink.m_uPackets.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(sink.m_uPackets.load(), closed) << "a packet came after close";
        stop.store(true);
        sender.join();
    }
    VirtualMidi::removeAll();
}

} // namespace
