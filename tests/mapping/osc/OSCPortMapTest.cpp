/*
 * Exercises the peer table through its public calls: adding, updating, finding, listing and
 * removing named addresses, and the limits on name length and peer count. A name identifies an
 * entry, so adding a known name changes that entry's address. Removal invalidates an entry, yet
 * pointers to it can still be read.
 */
#include "mapping/osc/OSCPortMap.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mapping::osc;

TEST(OSCPortMapTest, FindsPeersByWholeNameAndKeepsRemovedOnes)
{
    TOSCPortMap map;
    int notified = 0;
    // Counts notifications: the two additions and the in-place update make three.
    map.getChangeListeners().add([](void* count, TOSCPortMap*) { ++*static_cast<int*>(count); return false; },
                                 &notified);
    EXPECT_TRUE(map.addPort("Studio", TUDPAddress(osctest::kOscLoopback, 10001)));
    EXPECT_TRUE(map.addPort("studio2", TUDPAddress(osctest::kOscLoopback, 10002)));
    EXPECT_TRUE(map.addPort("Studio", TUDPAddress(osctest::kOscLoopback, 10003))); // updated in place
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(map.findPortByName("studio"), nullptr);
    ASSERT_NE(map.findPortByName("Studio"), nullptr);
    EXPECT_EQ(map.findPortByName("Studio")->getAddress().m_uPort, 10003u);
    EXPECT_EQ(map.findPortByAddress(TUDPAddress(osctest::kOscLoopback, 10002)), map.findPortByName("studio2"));

    // Taken before the removal, so the checks below read the old entry itself.
    TOSCPort* removed = map.findPortByName("Studio");
    map.removePort("Studio");
    EXPECT_FALSE(removed->isValid());
    EXPECT_FALSE(removed->getAddress().isUsable());
    EXPECT_TRUE(map.addPort("Studio", TUDPAddress(osctest::kOscLoopback, 10004)));
    std::vector<TOSCPort*> ports;
    map.getPorts(ports);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0]->getIdentity(), "studio2");
    EXPECT_EQ(ports[1]->getIdentity(), "Studio");
    EXPECT_NE(ports[1], removed); // the old entry is not reused
}

TEST(OSCPortMapTest, RefusesPeersBeyondItsPlaces)
{
    TOSCPortMap map;
    EXPECT_FALSE(map.addPort(std::string(), TUDPAddress(1, 1)));
    EXPECT_FALSE(map.addPort(std::string(TOSCPortMap::kMaxIdentity + 1, 'x'), TUDPAddress(1, 1)));
    // Takes the first place, so the loop below starts at 1 and fills exactly the rest. Equal
    // addresses do not clash.
    EXPECT_TRUE(map.addPort(std::string(TOSCPortMap::kMaxIdentity, 'x'), TUDPAddress(1, 1)));
    for (size_t i = 1; i < TOSCPortMap::kMaxPorts; ++i)
        EXPECT_TRUE(map.addPort("peer" + std::to_string(i), TUDPAddress(1, 1)));
    EXPECT_FALSE(map.addPort("one too many", TUDPAddress(1, 1)));
    EXPECT_TRUE(map.addPort("peer1", TUDPAddress(2, 2))) << "a known peer still updates";
}
