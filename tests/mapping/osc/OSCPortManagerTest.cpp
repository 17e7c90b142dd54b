/*
 * Checks how the port manager loads its settings from the registry, writes them back and opens its
 * port. The tests put values in the registry, call initialize() and look at the result, or change
 * the manager, call release() and look at the registry. One of them also goes through the global
 * entry points that the audio host uses, whose instance is created and freed without initialize().
 */
#include "mapping/osc/OSCEntryPoints.h"
#include "mapping/osc/OSCPortManager.h"
#include "tests/mapping/osc/OSCRegistryFixture.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

using namespace mapping::osc;
using QV::GP::Registry;

using OSCPortManagerTest = OSCRegistryTest;

TEST_F(OSCPortManagerTest, TakesIdentityPortOffsetAndTargetsFromTheRegistry)
{
    {
        // Nothing stored: the default identity from the local address, port 10000.
        TOSCPortManager manager;
        manager.setAppIdent("Disqora");
        Registry::set("OscLocalIdent", std::string("studio"));   // without a port: ignored
        Registry::set("OscTimeOffset", -0.5f);
        ASSERT_TRUE(manager.initialize());
        const std::string dotted = manager.getLocalAddress().getIPAddressString();
        EXPECT_EQ(manager.getIdent(), "Disqora-" + dotted.substr(dotted.rfind('.') + 1));
        EXPECT_EQ(manager.getPort(), 10000u);
        EXPECT_EQ(manager.getClockSecondOffset(), 0.0);
        EXPECT_EQ(manager.getPortRange(), std::make_pair(10000u, 10015u));
    }
    Registry::set("OscLocalPort", 10007);
    Registry::set("OscTimeOffset", 0.25f);
    Registry::set("OscTarget1", std::string("studio|10.0.0.9|10001"));
    // Has no port field, so it is passed over, but reading goes on: OscTarget3 becomes the second
    // peer.
    Registry::set("OscTarget2", std::string("broken|10.0.0.8"));
    Registry::set("OscTarget3", std::string("lab|127.0.0.1|10002"));
    Registry::set("OscTimeMasterIdent", std::string("lab"));
    Registry::set("OscNetSyncState", 2);
    TOSCPortManager manager;
    // The discovery range is empty until initialize() sets it.
    EXPECT_EQ(manager.getPortRange(), std::make_pair(0u, 0u));
    manager.initialize();
    EXPECT_EQ(manager.getIdent(), "studio");
    EXPECT_EQ(manager.getPort(), 10007u);
    EXPECT_DOUBLE_EQ(manager.getClockSecondOffset(), 0.25);
    std::vector<TOSCPort*> peers;
    manager.getPortMap().getPorts(peers);
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0]->getIdentity(), "studio");
    EXPECT_EQ(peers[0]->getAddress().getIPAddressString(), "10.0.0.9");
    EXPECT_EQ(peers[0]->getAddress().m_uPort, 10001u);
    // The stored master identity "lab" is matched against the loaded peers, and finding it makes
    // the clock a slave.
    EXPECT_EQ(manager.getClockMaster(), peers[1]);
    EXPECT_EQ(manager.getClock().getState(), TOSCClock::eSlave);
    EXPECT_EQ(manager.getNetSyncState(), 2);
}

TEST_F(OSCPortManagerTest, WritesEightTargetsAndOnlyFromAnInitialisedInstance)
{
    {
        TOSCPortManager manager;
        manager.initialize();
        // Nine peers for eight stored targets: the ninth is not written.
        for (int i = 1; i <= 9; ++i)
            manager.getPortMap().addPort("p" + std::to_string(i), TUDPAddress(osctest::kOscLoopback, 20000 + i));
        manager.setIdent("me");
        manager.release();
    }
    EXPECT_EQ(oscRegistryText("OscTarget1"), "p1|127.0.0.1|20001");
    EXPECT_EQ(oscRegistryText("OscTarget8"), "p8|127.0.0.1|20008");
    EXPECT_EQ(oscRegistryText("OscTarget9"), "<none>");
    EXPECT_EQ(oscRegistryText("OscLocalIdent"), "me");
    {
        // Leaves a gap at the first target. The other seven, p2 to p8, still load, and all but p2
        // and p3 are then removed. The release writes these two without the gap, so p3 lands in
        // OscTarget2, and deletes the entries left from 3 to 8.
        Registry::remove("OscTarget1");
        TOSCPortManager manager;
        manager.initialize();
        std::vector<TOSCPort*> peers;
        manager.getPortMap().getPorts(peers);
        ASSERT_EQ(peers.size(), 7u);
        for (size_t i = 2; i < peers.size(); ++i)
            manager.getPortMap().removePort(peers[i]->getIdentity());
        manager.release();
    }
    EXPECT_EQ(oscRegistryText("OscTarget2"), "p3|127.0.0.1|20003");
    EXPECT_EQ(oscRegistryText("OscTarget3"), "<none>");
    EXPECT_EQ(oscRegistryText("OscTarget8"), "<none>");

    // The audio host's instance is never initialised: freeing it leaves the stored values alone.
    TOSCPortManager* host = OSCCreate();
    ASSERT_NE(host, nullptr);
    // Only one instance can exist at a time; a second request gets null.
    EXPECT_EQ(OSCCreate(), nullptr);
    host->getClock().setTempo(120);
    host->getClock().startClock(0.25);
    EXPECT_DOUBLE_EQ(OSCgetTempoPhase(), -0.5);
    OSCFree();
    EXPECT_EQ(OSCgetTempoPhase(), 0.0);
    EXPECT_EQ(OSCgetTempoPosition(), 0.0);
    EXPECT_EQ(oscRegistryText("OscLocalIdent"), "me");
    EXPECT_EQ(oscRegistryText("OscTarget2"), "p3|127.0.0.1|20003");
}

TEST_F(OSCPortManagerTest, StartsOnceAndReportsAPortInUse)
{
    osctest::LoopPeer holder;
    TOSCPortManager manager;
    manager.initialize();
    // Port 0 lets the system choose a free port, which getBoundPort() then reports.
    manager.setPort(0);
    EXPECT_TRUE(manager.start());
    const uint32_t port = manager.getBoundPort();
    EXPECT_NE(port, 0u);
    EXPECT_TRUE(manager.start());
    EXPECT_EQ(manager.getBoundPort(), port) << "one socket";
    manager.setActive(true);
    // The bar separates the fields of a stored target, so it is replaced in an identity.
    EXPECT_TRUE(manager.applyIdentity("desk|left", 0));
    EXPECT_EQ(manager.getIdent(), "desk_left");
    EXPECT_TRUE(manager.isStarted());
    // One ping for each port from 10000 to 10015, still queued because no block has been played.
    EXPECT_EQ(manager.getSender(TOSCPortManager::eSendLevel1).getQueued(), 16u) << "pinged after the restart";
    manager.stop();
    EXPECT_FALSE(manager.isStarted());

    TOSCPortManager other;
    other.initialize();
    TUDPSocket blocker;
    TUDPAddress any(0, 0);
    // The blocker takes a port chosen by the system and keeps it open, so the start below meets a
    // port in use.
    ASSERT_EQ(blocker.open(&any, nullptr, nullptr), 0);
    other.setPort(blocker.getLocalPort());
    EXPECT_FALSE(other.start());
    EXPECT_FALSE(other.isStarted());
}
