/*
 * Checks the host side of a client's life: attaching it, building its buses, choosing its sample
 * rate and running audio cycles. A test attaches a client first and then calls init, and
 * processing stays off if either step is missing or fails. Sample rate changes arrive from the
 * device, and the host picks a rate the client accepts and converts when the two differ. Bus masks
 * are changed first and reach the blocks when they are applied.
 */
#include "tests/ab/TestHost.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace QV::AB;
using abtest::TestClient;
using abtest::TestHost;

namespace
{
TestClient* attachClient(TestHost& host, int arrangement = 1)
{
    return host.attachClient(arrangement);
}
} // namespace

TEST(InterfaceBase, BusesAreBuiltUntilTheHostChannelsAreCovered)
{
    struct Case
    {
        int arrangement;
        unsigned int channels;
        unsigned int blocks;
        unsigned int perBlock;
    };
    // Blocks are the host channels divided by the channels per bus, rounded up: 5 channels in
    // pairs need 3 buses, and 9 channels in eights need 2. The last bus may reach past the host's
    // channels.
    for (const Case& c :
         {Case{1, 8, 8, 1}, Case{2, 5, 3, 2}, Case{3, 4, 2, 3}, Case{4, 4, 2, 3}, Case{9, 9, 2, 8}})
    {
        TestHost host(c.channels, c.channels);
        attachClient(host, c.arrangement);
        ASSERT_TRUE(host.init());
        const AudioBlockArray& in = host.getInstrument()->m_inputBlocks;
        ASSERT_EQ(in.m_uNumBlocks, c.blocks) << c.arrangement;
        EXPECT_EQ(in.m_ppBlocks[0]->m_uNumChannels, c.perBlock);
        EXPECT_EQ(host.getInstrument()->m_outputBlocks.m_uNumBlocks, c.blocks);
        EXPECT_EQ(host.getInputMaskCount(), c.blocks);
    }
}

TEST(InterfaceBase, InitFailsWithoutAClientOrWhenTheClientFails)
{
    TestHost host(2, 2);
    EXPECT_FALSE(host.init());
    EXPECT_FALSE(host.isProcessing());
    // A client whose init fails, which must fail the host's init too.
    struct Refusing : TestClient
    {
        using TestClient::TestClient;
        bool init() override { return false; }
    };
    host.attachClient<Refusing>();
    EXPECT_FALSE(host.init());
    EXPECT_FALSE(host.isProcessing());
}

TEST(InterfaceBase, BusMasksBecomeSilenceOrChannelOffBits)
{
    TestHost host(4, 4);
    attachClient(host, 2);
    ASSERT_TRUE(host.init());
    AudioBlockArray& out = host.getInstrument()->m_outputBlocks;

    // Channel -1 means the whole bus.
    host.muteOutputBusChannel(0, -1, true);
    host.muteOutputBusChannel(1, 1, true);
    host.applyOutputBusStates();
    // A bus with every channel muted is marked silent, while a partly muted one only gets channel
    // bits.
    EXPECT_TRUE(out.m_ppBlocks[0]->m_bSilent);
    EXPECT_FALSE(out.m_ppBlocks[1]->m_bSilent);
    // Bit 1 is the muted channel. The bits above it, for channels this bus does not have, are set
    // as well, so only bit 0 is clear.
    EXPECT_EQ(out.m_ppBlocks[1]->m_uChannelOffMask, 0xFFFE);

    // Muting a bus that is all muted already is no change at all.
    host.applyOutputBusStates();
    host.muteOutputBusChannel(0, -1, true);
    auto* client = static_cast<TestClient*>(host.getInstrument());
    const int before = client->m_iIOStateChanges;
    // Channel 0 of bus 1 is already connected and nothing else is pending, so the client must not
    // be told.
    host.connectOutputBusChannel(1, 0, true);
    EXPECT_EQ(client->m_iIOStateChanges, before);

    // A pending change still reaches the client when the connect itself changes nothing.
    host.muteOutputBusChannel(1, 0, true);
    host.connectOutputBusChannel(1, 0, true);
    EXPECT_EQ(client->m_iIOStateChanges, before + 1);
}

TEST(InterfaceBase, RebuildingWithMoreBusesKeepsTheOldMasks)
{
    TestHost host(4, 4);
    TestClient* client = attachClient(host, 2);
    ASSERT_TRUE(host.init());
    host.connectInputBusChannel(1, 0, false);
    // Going from two channels per bus to one turns 2 buses into 4. Bus 1 keeps its disconnected
    // bit 0, and the added buses start connected.
    client->m_iArrangement = 1;
    host.setupIO();
    ASSERT_EQ(host.getInputMaskCount(), 4u);
    EXPECT_EQ(host.getInputDisconnected(1), 1u);
    EXPECT_EQ(host.getInputDisconnected(3), 0u);
}

TEST(InterfaceBase, MuteRequestsCountAndGateOSC)
{
    TestHost host(0, 2);
    abtest::TestOSC osc;
    host.setOSC(&osc);
    attachClient(host);
    ASSERT_TRUE(host.init());
    host.doMute(true);
    host.doMute(true);
    EXPECT_FALSE(osc.m_bActive);
    host.doMute(false);
    // Two mutes need two unmutes, so one is still held here.
    EXPECT_FALSE(osc.m_bActive);
    host.doMute(false);
    EXPECT_TRUE(osc.m_bActive);
    // One unmute too many leaves the count at 0, not at -1, so the next mute still works.
    host.doMute(false);
    EXPECT_EQ(host.getMuteCount(), 0);
}

TEST(InterfaceBase, DirectBlocksWithoutConversionAndASecondOfStorageWithIt)
{
    TestHost host(2, 2);
    TestClient* client = attachClient(host);
    client->m_rates = {48000};
    ASSERT_TRUE(host.init());
    host.notifySampleRateChange(48000);
    EXPECT_FALSE(host.isSRC());
    EXPECT_EQ(host.getDeviceOutputBlocks(), &client->m_outputBlocks);
    // Without conversion the device side uses the client's own block array, and those blocks have
    // no storage of their own.
    EXPECT_EQ(client->m_outputBlocks.m_ppBlocks[0]->m_uCapacity, 0u);
    EXPECT_EQ(host.toClientPosition(96), 96u);

    host.notifySampleRateChange(96000);
    EXPECT_TRUE(host.isSRC());
    EXPECT_NE(host.getDeviceOutputBlocks(), &client->m_outputBlocks);
    // One second at the client's rate of 48,000, not at the device's 96,000.
    EXPECT_EQ(client->m_outputBlocks.m_ppBlocks[0]->m_uCapacity, 48000u);
    EXPECT_EQ(client->m_inputBlocks.m_ppBlocks[1]->m_uCapacity, 48000u);
    EXPECT_EQ(host.toClientPosition(96), 48u) << "events move to the client's frame count";
}

TEST(InterfaceBase, DeInitLeavesNoQueuedEvent)
{
    TestHost host(0, 2);
    attachClient(host);
    ASSERT_TRUE(host.init());
    Event e;
    e.setMidi(0x90, 60, 100);
    for (int i = 0; i < 5; ++i)
        host.addEvent(e);
    host.deInit();
    EXPECT_EQ(host.getInstrument(), nullptr);
    // This would move any event left in the queue into the buffer, where the next line would find
    // it.
    host.prepareProcessAudio(64);
    EXPECT_TRUE(host.getEventBuffer().isEmpty());
}

TEST(InterfaceBase, ClientRateForEveryDeviceRate)
{
    struct Case
    {
        unsigned int device;
        unsigned int client;
    };
    TestHost host(2, 2);
    TestClient* client = attachClient(host);
    client->m_rates = {44100, 48000, 88200, 96000};
    ASSERT_TRUE(host.init());
    for (const Case& c :
         {Case{44100, 44100}, Case{176400, 88200}, Case{192000, 96000}, Case{32000, 48000},
          Case{22050, 44100}, Case{64000, 48000}, Case{16000, 48000}, Case{11025, 44100}, Case{8000, 44100}})
    {
        // The same host goes through all the rates in turn, so each choice must not depend on the
        // one before.
        host.notifySampleRateChange(c.device);
        EXPECT_EQ(host.getSampleRate(), c.client) << c.device;
        EXPECT_EQ(client->m_uRate, c.client);
        // The ratio is client over device: 88,200 / 176,400 is 0.5, and 44,100 / 11,025 is 4.
        EXPECT_DOUBLE_EQ(host.getRateRatio(), double(c.client) / c.device);
        EXPECT_TRUE(host.isProcessing());
    }
}

TEST(InterfaceBase, SupportedRatesIncludeTheFortyFourFortyEightPair)
{
    TestHost host(0, 2);
    TestClient* client = attachClient(host);
    client->m_rates = {44100};
    EXPECT_TRUE(host.doesSupportSampleRate(48000));
    client->m_rates = {96000};
    // 96,000 is 12 times 8,000 and is refused, while 3 times 32,000 is accepted.
    EXPECT_FALSE(host.doesSupportSampleRate(8000));
    EXPECT_TRUE(host.doesSupportSampleRate(32000));
}

TEST(InterfaceBase, NoClientRateLeavesProcessingOffUntilOneIsFound)
{
    TestHost host(0, 2);
    TestClient* client = attachClient(host);
    ASSERT_TRUE(host.init());
    // A rate that cannot be paired with the device's 44,100.
    client->m_rates = {1};
    host.notifySampleRateChange(44100);
    EXPECT_FALSE(host.isProcessing());
    client->m_rates = {44100};
    // The device rate is the same as before, yet the search must run again, because the client's
    // list has changed.
    host.notifySampleRateChange(44100);
    EXPECT_TRUE(host.isProcessing());
    EXPECT_FALSE(host.isSRC());
    // A device reporting no rate leaves nothing to convert from.
    host.notifySampleRateChange(0);
    EXPECT_FALSE(host.isProcessing());
}

TEST(InterfaceBase, ForcedRatioRunsTheClientAtAFraction)
{
    TestHost host(0, 2);
    attachClient(host);
    ASSERT_TRUE(host.init());
    host.notifySampleRateChange(96000);
    // Two device frames to one client frame: 96,000 / 2 = 48,000.
    host.doForceSRC(2, 1);
    EXPECT_EQ(host.getSampleRate(), 48000u);
    EXPECT_TRUE(host.isSRC());
    host.doForceSRC(1, 1);
    EXPECT_EQ(host.getSampleRate(), 96000u);
    EXPECT_FALSE(host.isSRC());
    unsigned int device = 0, client = 0;
    // A ratio of 1 to 1 still counts as a forced setting, although nothing is converted.
    EXPECT_TRUE(host.getForceSRC(device, client));
    EXPECT_EQ(device, 1u);
}

TEST(InterfaceBase, ACycleNeverWaitsForAConfiguringThread)
{
    TestHost host(0, 2);
    attachClient(host);
    ASSERT_TRUE(host.init());
    abtest::DeviceBuffers in(0, 64), out(2, 64);
    // The first promise tells the test that the hold is taken, the second lets the other thread
    // give it up. This fixes the order without any sleep.
    std::promise<void> held, done;
    std::thread configurer(
        [&]
        {
            host.holdIOForConfig();
            held.set_value();
            done.get_future().wait();
            host.releaseIOForConfig();
        });
    held.get_future().wait();
    // A value that is not silence, so the 0 below must have been written by the refused cycle.
    out.samples[0].assign(64, 9.0f);
    // Must return at once: the hold ends only after done is set further down, so a cycle that
    // waited here would never finish.
    EXPECT_FALSE(host.runCycle(in.data(), out.data(), 64));
    EXPECT_EQ(out.samples[0][10], 0.0f);
    done.set_value();
    // After the join the hold is surely released, so the next cycle can run in full.
    configurer.join();
    EXPECT_TRUE(host.runCycle(in.data(), out.data(), 64));
    // 0.5 differs from both the 9.0 and the silence, so this cycle really produced output.
    EXPECT_EQ(out.samples[0][10], 0.5f);
}
