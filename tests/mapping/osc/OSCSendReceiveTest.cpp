#include "foundation/Log.h"
#include "foundation/RealTimeScope.h"
#include "mapping/osc/OSCPortManager.h"
#include "tests/mapping/osc/OSCRegistryFixture.h"
#include "tests/mapping/osc/OSCTestSupport.h"
#include "tests/support/LogEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace mapping::osc;
using osctest::LoopPeer;
using osctest::oscFloats;
using osctest::oscMessage;

namespace
{

const auto* const s_logEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// The log's lines containing a text; the socket thread logs while the test reads.
class LockedLogLines : public LogSink
{
public:
    LockedLogLines() { Log::addCallbackSink(this); }
    ~LockedLogLines() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.emplace_back(static_cast<const char*>(entry.getLine()));
    }
    size_t countWith(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return size_t(std::count_if(m_lines.begin(), m_lines.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// What the application's listener saw: the first 64 addresses in fixed storage (the listener
// runs under the real-time guard) and the count of all.
struct IoSeen
{
    size_t count = 0;
    char names[64][32] = {};

    std::vector<std::string> list() const
    {
        std::vector<std::string> all;
        for (size_t i = 0; i < count && i < 64; ++i)
            all.emplace_back(names[i]);
        return all;
    }
    std::string last() const { return count == 0 ? std::string() : std::string(names[(count - 1) % 64]); }
};

// A started manager on a port the system picks, with one peer played by the test.
class OSCSendReceiveTest : public OSCRegistryTest
{
protected:
    void SetUp() override
    {
        OSCRegistryTest::SetUp();
        m_manager.initialize();
        m_manager.setIdent("me");
        m_manager.setPort(0);
        ASSERT_TRUE(m_manager.start());
        m_manager.setActive(true);
        m_manager.getPortMap().addPort("peer", m_peer.address());
        m_manager.getMessageListeners().add(
            [](void* seen, const OSC::TMessage* message)
            {
                auto* s = static_cast<IoSeen*>(seen);
                std::strncpy(s->names[s->count % 64], message->m_pAddress, 31);
                ++s->count;
                return false;
            },
            &m_seen);
    }
    void TearDown() override
    {
        m_manager.stop();
        OSCRegistryTest::TearDown();
    }
    // One audio block: tick, then the dispatch of what is due, under the real-time guard.
    void ioBlock()
    {
        QV::RealTimeScope audio;
        m_manager.tick(128, 44100);
        m_manager.dispatch(m_manager.getClock().getLocalTime(128.0 / 44100.0));
    }
    // Sends datagrams to the manager and runs blocks until it has taken count of them.
    void ioDeliver(const std::vector<std::vector<uint8_t>>& datagrams, uint64_t dispatched)
    {
        for (const auto& bytes : datagrams)
            m_peer.sendTo(m_manager.getBoundPort(), bytes);
        ASSERT_TRUE(osctest::oscWaitFor(
            [&]
            {
                ioBlock();
                return m_seen.count >= dispatched;
            }));
    }

    TOSCPortManager m_manager;
    LoopPeer m_peer;
    IoSeen m_seen;
};

} // namespace

TEST_F(OSCSendReceiveTest, ControlsLeaveAsBundlesAtTheNextTick)
{
    TOSCPort* peer = m_manager.getPortMap().findPortByName("peer");
    {
        QV::RealTimeScope audio;
        m_manager.sendControl(TOSCPortManager::eSendLevel0, peer, "/Disqora.Deck0.Volume", 0.5f);
    }
    std::vector<uint8_t> got;
    EXPECT_FALSE(m_peer.receive(got, 50)) << "nothing leaves before the tick";
    ioBlock();
    ASSERT_TRUE(m_peer.receive(got));
    EXPECT_EQ(got, osctest::oscBundle(1, {oscFloats("/Disqora.Deck0.Volume", {0.5f})})); // clock off: tag 1

    // A peer without a port, and a disabled manager, send nothing.
    m_manager.getPortMap().addPort("noport", TUDPAddress(osctest::kOscLoopback, 0));
    m_manager.sendControl(TOSCPortManager::eSendLevel0, m_manager.getPortMap().findPortByName("noport"), "/x", 1);
    m_manager.setActive(false);
    m_manager.sendControl(TOSCPortManager::eSendLevel0, peer, "/x", 1);
    m_manager.setActive(true);
    EXPECT_EQ(m_manager.getSender(TOSCPortManager::eSendLevel0).getQueued(), 0u);

    // 127 writes fill a level; the 128th is dropped; one tick sends all 127 in order.
    for (int i = 0; i < 128; ++i)
        m_manager.sendControl(TOSCPortManager::eSendLevel0, peer, "/n", static_cast<float>(i));
    ioBlock();
    for (int i = 0; i < 127; ++i)
    {
        ASSERT_TRUE(m_peer.receive(got)) << i;
        EXPECT_EQ(got, osctest::oscBundle(1, {oscFloats("/n", {static_cast<float>(i)})}));
    }
    EXPECT_FALSE(m_peer.receive(got, 50));
}

TEST_F(OSCSendReceiveTest, TimeTagsFollowALockedClockAndArbitraryEventsSplitIntoWords)
{
    EXPECT_TRUE(TOSCPortManager::IsSymbol("1e5"));
    EXPECT_TRUE(TOSCPortManager::IsSymbol(""));
    EXPECT_TRUE(TOSCPortManager::IsSymbol("x1"));
    EXPECT_FALSE(TOSCPortManager::IsSymbol("-0.25"));
    EXPECT_FALSE(TOSCPortManager::IsSymbol("2.5"));

    TOSCPort* peer = m_manager.getPortMap().findPortByName("peer");
    m_manager.sendArbitraryEvent(TOSCPortManager::eSendLevel1, peer, "Deck.Play 1 go", 0);
    ioBlock();
    std::vector<uint8_t> got;
    ASSERT_TRUE(m_peer.receive(got));
    std::vector<uint8_t> arguments;
    osctest::oscFloat(arguments, 1.0f);
    osctest::oscText(arguments, "go");
    EXPECT_EQ(got, osctest::oscBundle(1, {oscMessage("/Deck.Play", "fs", arguments)}));

    // A master clock at 2.5 s with an offset of 0.1 s tags 2.6 s.
    m_manager.getClock().setStateMaster();
    m_manager.setClockSecondOffset(0.1);
    m_manager.getClock().tick(0, 1000);
    m_manager.getClock().tick(2500, 1000);
    m_manager.getClock().tick(0, 1000);
    ASSERT_DOUBLE_EQ(m_manager.getClock().getLocalSeconds(), 2.5);
    m_manager.sendControl(TOSCPortManager::eSendLevel0, peer, "/t", 1);
    ioBlock();
    ASSERT_TRUE(m_peer.receive(got));
    EXPECT_EQ((uint64_t(OSC::readBE32(&got[8])) << 32) | OSC::readBE32(&got[12]), uint64_t(2.6 * 4294967296.0));
}

TEST_F(OSCSendReceiveTest, NetworkSyncMessagesMoveTheClockInASlaveState)
{
    // Tempo and start queued in one block leave as "/__BPM" first, then "/__REALTIME" 250.
    m_manager.sendTempo(128);
    m_manager.sendClockStart();
    ioBlock();
    std::vector<uint8_t> got;
    ASSERT_TRUE(m_peer.receive(got));
    EXPECT_EQ(got, osctest::oscBundle(1, {oscFloats("/__BPM", {128})}));
    ASSERT_TRUE(m_peer.receive(got));
    EXPECT_EQ(got, osctest::oscBundle(1, {oscFloats("/__REALTIME", {250})}));

    std::vector<uint8_t> stopInt;
    osctest::oscWord(stopInt, 252);
    std::vector<uint8_t> text;
    osctest::oscText(text, "fast");

    m_manager.setSyncState(1); // master: received transport changes nothing
    m_manager.getClock().continueClock();
    ioDeliver({oscMessage("/__REALTIME", "i", stopInt)}, 1);
    EXPECT_TRUE(m_manager.getClock().isRunning());
    EXPECT_FALSE(m_manager.fetchStopReceived());
    EXPECT_EQ(m_seen.last(), "/__REALTIME") << "the application sees it too";

    m_manager.setSyncState(2);
    ioDeliver({oscMessage("/__REALTIME", "i", stopInt)}, 2);
    EXPECT_FALSE(m_manager.getClock().isRunning());
    EXPECT_TRUE(m_manager.fetchStopReceived());
    EXPECT_FALSE(m_manager.fetchStopReceived());

    // 250.7 counts as 250; with tempo 120 and an offset of 0.5 s beat 0 comes one beat later.
    m_manager.setClockSecondOffset(0.5);
    m_manager.getClock().setTempo(120);
    ioDeliver({oscFloats("/__REALTIME", {250.7f})}, 3);
    EXPECT_TRUE(m_manager.fetchStartReceived());
    EXPECT_DOUBLE_EQ(m_manager.getClock().getTempoPosition(), -1.0);

    // "/__BPM" is taken by the port manager: without arguments it does nothing, with a string it
    // is a parse error that only drops the message.
    const size_t seen = m_seen.count;
    ioDeliver({oscMessage("/__BPM", "", {}), oscMessage("/__BPM", "s", text), oscFloats("/__BPM", {99}),
               oscFloats("/after", {1})},
              seen + 1);
    EXPECT_EQ(m_seen.last(), "/after");
    EXPECT_EQ(m_manager.getParseErrors(), 1u);
    EXPECT_TRUE(m_manager.fetchTempoReceived());
    EXPECT_EQ(m_manager.getClockTempo(), 99.0);

    // With the manager stopped tick sends nothing and the clock stands still.
    m_manager.getClock().setStateMaster();
    m_manager.stop();
    m_manager.sendTempo(100);
    const double before = m_manager.getClock().getLocalSeconds();
    for (int i = 0; i < 10; ++i)
        ioBlock();
    EXPECT_EQ(m_manager.getClock().getLocalSeconds(), before);
    EXPECT_FALSE(m_peer.receive(got, 50));
}

TEST_F(OSCSendReceiveTest, PingsAreAnsweredAndPongsAddPeers)
{
    // Discovery pointed at loopback: the ping goes to 10000..10015 there. The test peer pings
    // the manager directly and reads the pong.
    m_peer.sendTo(m_manager.getBoundPort(), oscMessage("/__PING", "", {}));
    std::vector<uint8_t> got;
    ASSERT_TRUE(osctest::oscWaitFor(
        [&]
        {
            ioBlock();
            return m_peer.receive(got, 5);
        }));
    std::vector<uint8_t> pong = oscMessage("/__PONG", "s", {});
    osctest::oscText(pong, "me");
    EXPECT_EQ(got, pong);

    std::vector<uint8_t> name;
    osctest::oscText(name, "other");
    std::vector<uint8_t> number;
    osctest::oscFloat(number, 1);
    ioDeliver({oscMessage("/__PONG", "", {}), oscMessage("/__PONG", "f", number), oscMessage("/__PONG", "s", name),
               oscFloats("/after", {1})},
              1);
    TOSCPort* other = m_manager.getPortMap().findPortByName("other");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->getAddress().sameEndpoint(m_peer.address()));
    EXPECT_EQ(m_manager.getParseErrors(), 1u);
    EXPECT_EQ(m_seen.list(), (std::vector<std::string>{"/after"})) << "pongs and pings are the manager's own";

    // sendPing queues one ping per discovery port on level 1 (left unsent: this test does not
    // knock on the machine's real discovery ports).
    m_manager.sendPing();
    EXPECT_EQ(m_manager.getSender(TOSCPortManager::eSendLevel1).getQueued(), 16u);
    m_manager.sendPing();
    EXPECT_EQ(m_manager.getSender(TOSCPortManager::eSendLevel1).getQueued(), 32u);
}

// A host may not fill the log: a host that is not allowed gets one line whatever it sends, and
// an allowed one flooding oversized datagrams gets one line per interval with the count.
TEST_F(OSCSendReceiveTest, FloodsOfDroppedDatagramsDoNotFillTheLog)
{
    LockedLogLines log;
    // A loaded machine may lose some of the datagrams in the socket's buffer: what counts is that
    // many were dropped and the count has come to rest.
    auto flood = [&](auto dropped)
    {
        for (int i = 0; i < 40; ++i)
            m_peer.sendTo(m_manager.getBoundPort(), std::vector<uint8_t>(5000, '/'));
        return osctest::oscWaitFor(
            [&]
            {
                const uint64_t before = dropped();
                usleep(100000);
                return before >= 2 && dropped() == before;
            },
            10000);
    };
    ASSERT_TRUE(m_manager.setAllowedPeers("10.0.0.0/8"));
    ASSERT_TRUE(flood([&] { return m_manager.getDroppedForeign(); }));
    ASSERT_TRUE(m_manager.setAllowedPeers("127.0.0.1"));
    ASSERT_TRUE(flood([&] { return m_manager.getDroppedOversized(); }));
    ioDeliver({oscFloats("/after", {1})}, 1);
    EXPECT_EQ(log.countWith("not among the allowed OSC peers"), 1u);
    EXPECT_EQ(log.countWith("is dropped (more than 4096 bytes)"), 1u);
}

TEST_F(OSCSendReceiveTest, DropsForeignOversizedAndFloodedDatagramsWithinBounds)
{
    // A disabled manager reads and drops what arrives; enabled again, it hears the next one.
    m_manager.setActive(false);
    m_peer.sendTo(m_manager.getBoundPort(), oscFloats("/disabled", {1}));
    ASSERT_TRUE(osctest::oscWaitFor([&] { return m_manager.getDroppedDisabled() == 1; }));
    m_manager.setActive(true);
    ioDeliver({oscFloats("/enabled", {1})}, 1);
    EXPECT_EQ(m_seen.list(), (std::vector<std::string>{"/enabled"}));
    m_seen.count = 0;

    // Only allowed hosts are heard: loopback refused here, then allowed again.
    ASSERT_FALSE(m_manager.setAllowedPeers("10.0.0.0/33"));
    ASSERT_TRUE(m_manager.setAllowedPeers("10.0.0.0/8"));
    m_peer.sendTo(m_manager.getBoundPort(), oscFloats("/foreign", {1}));
    m_peer.sendTo(m_manager.getBoundPort(), oscMessage("/__PING", "", {}));
    ASSERT_TRUE(osctest::oscWaitFor([&] { return m_manager.getDroppedForeign() == 2; }));
    ASSERT_TRUE(m_manager.setAllowedPeers("127.0.0.1"));

    // More than 4,096 bytes: dropped whole, never cut.
    m_peer.sendTo(m_manager.getBoundPort(), std::vector<uint8_t>(5000, '/'));
    ioDeliver({oscFloats("/ok", {1})}, 1);
    EXPECT_EQ(m_manager.getDroppedOversized(), 1u);
    EXPECT_EQ(m_seen.list(), (std::vector<std::string>{"/ok"}));

    // A flood of valid, malformed and oversized datagrams: the audio thread keeps its rules
    // (RealTimeScope in every block) and the packets in flight never exceed the pool.
    std::vector<uint8_t> bad = {'/', 'x', 0, 0, ',', 'f', 0, 0, 1};
    std::vector<uint8_t> huge(4097, 0);
    const std::vector<uint8_t> good = oscFloats("/flood", {1});
    const std::vector<uint8_t> early = osctest::oscBundle(5, {good});
    for (int i = 0; i < 100000; ++i)
    {
        const int kind = i % 4;
        m_peer.sendTo(m_manager.getBoundPort(), kind == 0 ? good : kind == 1 ? bad : kind == 2 ? huge : early);
        if (i % 64 == 0)
            ioBlock();
    }
    for (int i = 0; i < 200; ++i)
    {
        ioBlock();
        usleep(500);
    }
    EXPECT_GT(m_manager.getDroppedOversized(), 1u);
    EXPECT_LE(m_manager.getReceiveQueue().size(), TOSCPortManager::kQueueCapacity);
    ioDeliver({oscFloats("/still", {1})}, m_seen.count + 1);
}
