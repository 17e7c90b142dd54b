// What the audio thread pays for OSC in one engine block (128 frames at 44.1 kHz): the port
// manager's tick (20 control bundles to the target peer out of 8 known peers, 50 received
// packets into the queue), the changed-control pass over 20 controls and the dispatch of the
// 50 packets to the control tables. Goal: at most 2 % of the block, with no allocation (the block
// runs under the real-time guard, which aborts on one).
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "mapping/osc/ControlAccessorManagerOSC.h"
#include "mapping/osc/OSCPortManager.h"
#include "tests/support/AppBaseDouble.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace mapping::osc;

constexpr double kOscBlockSeconds = 128.0 / 44100.0;
constexpr uint32_t kOscBenchLoopback = 0x7f000001;

// A loopback socket: a peer that swallows what it gets, or the sender of the received packets.
struct OscBenchPeer
{
    OscBenchPeer()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(kOscBenchLoopback);
        bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
        socklen_t length = sizeof(in);
        getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
        port = ntohs(in.sin_port);
    }
    ~OscBenchPeer() { close(fd); }
    void drain() const
    {
        char buffer[512];
        while (recv(fd, buffer, sizeof(buffer), 0) > 0)
        {
        }
    }
    int fd;
    uint32_t port;
};

// The tables' sends go to the port manager's chosen peer, as the application's dispatch does.
class OscBenchApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return &m_controls; }
    void sendOscControl(const std::string& name, int deck, float value) override
    {
        char address[64] = "/Disqora.Deck0.";
        std::strncat(address, name.c_str(), sizeof(address) - 16);
        address[13] = static_cast<char>('0' + (deck < 0 ? 0 : deck));
        m_pManager->sendControl(TOSCPortManager::eSendLevel0, m_pTarget, address, value);
    }
    ControlManager m_controls;
    TOSCPortManager* m_pManager = nullptr;
    TOSCPort* m_pTarget = nullptr;
};

// One received control message for the tables.
std::vector<uint8_t> oscBenchMessage(int i)
{
    std::string address = "/Disqora.Deck" + std::to_string(i % 4) + ".C" + std::to_string(i % 20);
    std::vector<uint8_t> bytes(address.begin(), address.end());
    do
        bytes.push_back(0);
    while (bytes.size() % 4 != 0);
    for (uint8_t b : std::initializer_list<uint8_t>{',', 'f', 0, 0, 0x3f, 0, 0, 0}) // 0.5
        bytes.push_back(b);
    return bytes;
}

void BM_OSCBlock(benchmark::State& state)
{
    OscBenchApp app;
    TOSCPortManager manager;
    app.m_pManager = &manager;
    manager.setPort(0);
    manager.start();
    manager.setActive(true);
    std::vector<std::unique_ptr<OscBenchPeer>> peers;
    for (int i = 0; i < 8; ++i)
    {
        peers.push_back(std::make_unique<OscBenchPeer>());
        manager.getPortMap().addPort("peer" + std::to_string(i), TUDPAddress(kOscBenchLoopback, peers.back()->port));
    }
    app.m_pTarget = manager.getPortMap().findPortByName("peer7");
    ControlAccessorManagerOSC tables(&app);
    std::vector<Control*> controls;
    for (unsigned i = 0; i < 20; ++i)
    {
        app.m_controls.createControl("C", 5000 + i, 4, Control::eKindContinuous, 0, 255, 0);
        controls.push_back(app.m_controls.getControlByID(5000 + i));
        tables.addChannel("C" + std::to_string(i), controls.back(), 255);
    }
    struct Listener
    {
        ControlAccessorManagerOSC* tables;
    } listener{&tables};
    manager.getMessageListeners().add(
        [](void* user, const OSC::TMessage* message)
        {
            const char* address = message->m_pAddress;
            if (std::strncmp(address, "/Disqora.Deck", 13) == 0)
                static_cast<Listener*>(user)->tables->handleMessage(message, address + 15, address[13] - '0');
            return false;
        },
        &listener);
    OscBenchPeer sender;
    std::vector<std::vector<uint8_t>> received;
    for (int i = 0; i < 50; ++i)
        received.push_back(oscBenchMessage(i));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kOscBenchLoopback);
    to.sin_port = htons(static_cast<uint16_t>(manager.getBoundPort()));

    double total = 0.0;
    int value = 0;
    for (auto _ : state)
    {
        // Untimed: 50 datagrams reach the receive ring, 20 controls change on deck 1.
        for (const auto& bytes : received)
            sendto(sender.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        for (int wait = 0; wait < 2000 && manager.getReceivedWaiting() < received.size(); ++wait)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        ++value;
        for (Control* control : controls)
            control->setValue(1, value % 200);
        const auto start = std::chrono::steady_clock::now();
        {
            QV::RealTimeScope realTime;
            manager.tick(128, 44100);
            tables.sendMessages();
            manager.dispatch(manager.getClock().getLocalTime(kOscBlockSeconds));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        for (const auto& peer : peers)
            peer->drain();
    }
    if (state.iterations() > 0)
        state.counters["block_percent"] = total / static_cast<double>(state.iterations()) / kOscBlockSeconds * 100.0;
    manager.stop();
}
BENCHMARK(BM_OSCBlock)->UseManualTime();

} // namespace
