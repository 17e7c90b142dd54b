// Discovery and the network clock between two port managers in a network namespace the test
// makes (loopback up, a 255.255.255.255 route on lo, so broadcasts stay inside), and a third
// host joined by a veth pair that is not allowed. Nothing leaves the namespaces.
#include "foundation/RealTimeScope.h"
#include "mapping/osc/OSCPortManager.h"
#include "tests/mapping/osc/OSCRegistryFixture.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace mapping::osc;

namespace
{

// Runs a shell command with its output discarded; only exit status 0 counts as success.
bool netRun(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Two namespaces: "a" holds the two instances on lo, "b" is the foreign host at 10.77.0.2.
class OSCNetworkTest : public OSCRegistryTest
{
protected:
    void SetUp() override
    {
        OSCRegistryTest::SetUp();
        // The process id keeps the namespace and interface names of test programs running at the
        // same time apart. It also keeps "va" plus the id within the 15 characters Linux allows
        // for an interface name.
        const std::string id = std::to_string(getpid());
        m_nsA = "dsqosc-a-" + id;
        m_nsB = "dsqosc-b-" + id;
        const std::string a = "ip netns exec " + m_nsA + " ";
        const std::string b = "ip netns exec " + m_nsB + " ";
        // The commands depend on each other, so the chain stops at the first that fails: the
        // namespaces come first, then loopback and its broadcast route, then the veth pair and its
        // addresses. A failure skips the test, because the machine may lack the rights or the
        // tool.
        if (!netRun("ip netns add " + m_nsA) || !netRun("ip netns add " + m_nsB) ||
            !netRun(a + "ip link set lo up") || !netRun(a + "ip route add 255.255.255.255 dev lo src 127.0.0.1") ||
            !netRun(b + "ip link set lo up") ||
            !netRun("ip link add va" + id + " netns " + m_nsA + " type veth peer name vb" + id + " netns " + m_nsB) ||
            !netRun(a + "ip addr add 10.77.0.1/24 dev va" + id) || !netRun(a + "ip link set va" + id + " up") ||
            !netRun(b + "ip addr add 10.77.0.2/24 dev vb" + id) || !netRun(b + "ip link set vb" + id + " up"))
            GTEST_SKIP() << "network namespaces cannot be made here (needs ip and CAP_NET_ADMIN)";
        m_made = true;
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too, when a namespace may not exist, so the results are
        // ignored. Deleting a namespace also removes the veth end in it, and with it the other
        // end.
        netRun("ip netns del " + m_nsA);
        netRun("ip netns del " + m_nsB);
        OSCRegistryTest::TearDown();
    }
    // Runs body on a thread that has entered the namespace; the sockets and threads it makes
    // stay there.
    template <typename F> void netInside(const std::string& ns, F&& body)
    {
        // setns moves only the calling thread, so a thread of its own leaves the test's main
        // thread in the original namespace.
        std::thread inside(
            [&]
            {
                const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
                // A failed ASSERT returns from this lambda only: body does not run, and the caller
                // carries on after the join. A caller that depends on what body made has to check
                // it.
                ASSERT_GE(fd, 0);
                ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
                close(fd);
                body();
            });
        // Waiting here keeps ns, body and everything body captures by reference alive while the
        // thread uses them.
        inside.join();
    }

    std::string m_nsA;
    std::string m_nsB;
    bool m_made = false;
};

// One instance of the program as the network sees it: a port manager, with block() in the place of
// its audio callback. Construction does not open the socket; a test calls start() inside the
// wanted namespace.
struct NetNode
{
    explicit NetNode(uint32_t port, const char* ident)
    {
        // initialize() comes first because it sets the identity and port from the registry or the
        // defaults, which would otherwise replace the values given here.
        manager.initialize();
        manager.setIdent(ident);
        manager.setPort(port);
        manager.setActive(true);
    }
    // Plays one audio block of 441 frames, or 10 ms. The clock moves first, then dispatch gets the
    // time of the block's end, 441 / 44100 = 0.01 seconds after its start.
    void block()
    {
        QV::RealTimeScope audio;
        manager.tick(441, 44100);
        manager.dispatch(manager.getClock().getLocalTime(441.0 / 44100.0));
    }
    TOSCPortManager manager;
};

} // namespace

// Takes two instances through the whole sequence: discovery by ping and pong, the clock lock, then
// tempo and start commands. Each step needs the one before it, since the slave can name its master
// only after finding it.
TEST_F(OSCNetworkTest, TwoInstancesFindEachOtherAndShareOneClock)
{
    netInside(m_nsA,
              [&]
              {
                  // Both ports lie in the discovery range 10000 to 10015; a ping would not reach
                  // an instance outside it.
                  NetNode master(10000, "master");
                  NetNode slave(10001, "slave");
                  ASSERT_TRUE(master.manager.start());
                  ASSERT_TRUE(slave.manager.start());
                  auto blocks = [&](int count)
                  {
                      for (int i = 0; i < count; ++i)
                      {
                          master.block();
                          slave.block();
                          usleep(10000); // ten milliseconds a block, near the real rate
                      }
                  };
                  // A ping reaches every discovery port; the other answers, the own pong is ignored.
                  master.manager.sendPing();
                  slave.manager.sendPing();
                  // Both nodes keep running blocks during the wait, because the pings, and the
                  // pongs that answer them, go out only as blocks are played.
                  ASSERT_TRUE(osctest::oscWaitFor(
                      [&]
                      {
                          blocks(1);
                          return master.manager.getPortMap().findPortByName("slave") != nullptr &&
                                 slave.manager.getPortMap().findPortByName("master") != nullptr;
                      },
                      5000));
                  EXPECT_EQ(master.manager.getPortMap().findPortByName("master"), nullptr);
                  EXPECT_EQ(master.manager.getPortMap().findPortByName("slave")->getAddress().m_uPort, 10001u);

                  master.manager.setSyncState(1);
                  master.manager.getClock().setStateMaster();
                  slave.manager.setSyncState(2);
                  slave.manager.setClockMaster(slave.manager.getPortMap().findPortByName("master"));
                  // The master must go on ticking as well: the slave compares itself with the
                  // master's time, which stands still without blocks.
                  ASSERT_TRUE(osctest::oscWaitFor(
                      [&]
                      {
                          blocks(1);
                          return slave.manager.getClock().getInfo().m_bLocked;
                      },
                      10000));
                  // Another 150 blocks, about 1.5 seconds, show that the two clocks stay together
                  // after the lock and do not merely meet once.
                  blocks(150);
                  EXPECT_NEAR(slave.manager.getClock().getLocalSeconds(), master.manager.getClock().getLocalSeconds(),
                              0.1);

                  // Tempo and start from the master move the slave.
                  master.manager.sendTempo(128);
                  master.manager.sendClockStart();
                  ASSERT_TRUE(osctest::oscWaitFor(
                      [&]
                      {
                          blocks(1);
                          return slave.manager.getClock().isRunning();
                      }));
                  // An exact comparison works here because 128 has an exact float representation.
                  EXPECT_EQ(slave.manager.getClockTempo(), 128.0);
                  EXPECT_TRUE(slave.manager.fetchTempoReceived());
                  EXPECT_TRUE(slave.manager.fetchStartReceived());
                  master.manager.stop();
                  slave.manager.stop();
              });
}

// Sends from the second namespace, over the veth pair, to a node listening in the first. The node
// must count the datagrams as foreign and act on none of them.
TEST_F(OSCNetworkTest, AHostThatIsNotAllowedIsRefused)
{
    uint64_t dropped = 0;
    NetNode* target = nullptr;
    // Held outside the lambda so that the node outlives the thread that made it; its socket still
    // belongs to the first namespace.
    std::unique_ptr<NetNode> node;
    netInside(m_nsA,
              [&]
              {
                  node = std::make_unique<NetNode>(10000, "studio");
                  ASSERT_TRUE(node->manager.start());
                  target = node.get();
              });
    ASSERT_NE(target, nullptr);
    netInside(m_nsB,
              [&]
              {
                  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
                  sockaddr_in to{};
                  to.sin_family = AF_INET;
                  to.sin_port = htons(10000);
                  inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
                  // One datagram of each kind: a discovery ping, a tempo of 90 and a control
                  // value. Each would leave a trace if it were accepted.
                  for (const auto& bytes : {osctest::oscMessage("/__PING", "", {}), osctest::oscFloats("/__BPM", {90}),
                                            osctest::oscFloats("/Disqora.XFader", {1})})
                      sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
                  close(fd);
              });
    // No block is played during this wait, so the count shows that the refusal happens on
    // reception, before dispatch.
    EXPECT_TRUE(osctest::oscWaitFor([&] { return target->manager.getDroppedForeign() == 3; }));
    // Twenty blocks give a message that had slipped through the chance to take effect; the tempo
    // would then be 90 instead of 0.
    for (int i = 0; i < 20; ++i)
        target->block();
    EXPECT_EQ(target->manager.getClockTempo(), 0.0);
    EXPECT_EQ(target->manager.getSender(TOSCPortManager::eSendLevel0).getQueued(), 0u) << "no pong";
    dropped = target->manager.getDroppedForeign();
    EXPECT_EQ(dropped, 3u);
    node.reset();
}

// In a namespace without a broadcast route the discovery pings are refused by the system: they
// are dropped, and level 0 goes on sending in the same block.
TEST_F(OSCNetworkTest, ARefusedBroadcastDoesNotHoldBackTheOtherLevel)
{
    netInside(m_nsB,
              [&]
              {
                  osctest::LoopPeer peer;
                  NetNode node(10000, "lonely");
                  ASSERT_TRUE(node.manager.start());
                  node.manager.getPortMap().addPort("peer", peer.address());
                  // The pings are queued before the control, so the refused sends are already
                  // waiting when the block sends level 0.
                  node.manager.sendPing();
                  node.manager.sendControl(TOSCPortManager::eSendLevel0,
                                           node.manager.getPortMap().findPortByName("peer"), "/x", 1);
                  node.block();
                  std::vector<uint8_t> got;
                  EXPECT_TRUE(peer.receive(got));
                  // An empty queue together with a count of failed sends shows that the pings were
                  // tried and given up, not kept for another block.
                  EXPECT_EQ(node.manager.getSender(TOSCPortManager::eSendLevel1).getQueued(), 0u);
                  EXPECT_GT(node.manager.getSender(TOSCPortManager::eSendLevel1).getFailedSends(), 0u);
                  node.manager.stop();
              });
}
