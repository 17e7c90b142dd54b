// The whole chain under a real JACK server (dummy driver): device layer, host interface, audio
// glue and a stub engine, checked by JACK clients of the test.
#include "tests/support/JackFixture.h"
#include "platform/audio/JackDevice.h"
#include "platform/audio/JackOpen.h"
#include "StubEngine.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace QV::AB;
using jacktest::JackServer;
using jacktest::Process;
using jacktest::TestClient;
using jacktest::frequencyOf;

namespace
{

// The application's side: the glue over a stub engine, opened on one device with host output
// channels 0 and 1 on device ports 0 and 1, and host input 0 from device port 0.
class Player
{
public:
    explicit Player(StubEngine::Mode mode) : m_engine(mode), m_audio(&m_engine) {}
    ~Player() { m_audio.deInit(); }

    InterfaceVSA& host() { return *m_audio.getVSAInterface(); }

    long find(const std::string& name)
    {
        std::vector<long> ids;
        host().getAudioDeviceList(ids);
        for (const long id : ids)
        {
            std::string n;
            if (host().getDeviceName(id, n) == 0 && n == name)
                return id;
        }
        return -1;
    }

    bool open(const std::string& name, long rate)
    {
        if (!m_audio.init(nullptr))
            return false;
        return start(name, rate);
    }

    bool start(const std::string& name, long rate, std::array<int, 12> outputs = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1})
    {
        const long dev = find(name);
        if (dev < 0 || !host().doAcquire(dev, true))
            return false;
        host().setSampleRate(dev, rate);
        int inputs[8] = {0, -1, -1, -1, -1, -1, -1, -1};
        host().enablePorts(dev, outputs.data(), 12, true);
        host().applyOutputBusStates();
        host().enablePorts(dev, inputs, 8, false);
        host().applyInputBusStates();
        return host().doPrime(dev, true);
    }

    // The index among the MIDI device's ports of one direction of the port named name.
    int midiPort(const std::string& name, bool output)
    {
        for (int i = 0; i < host().getNumPorts(host().m_lMidiDeviceID, output); ++i)
        {
            std::string n;
            if (host().getPortName(host().m_lMidiDeviceID, output, i, n) && n == name)
                return i;
        }
        return -1;
    }

    StubEngine m_engine;
    DisqoraAudio m_audio;
};

TEST(JackDevice, AStubEnginesSineArrivesAtItsPitchWithoutGaps)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    Player player(StubEngine::Mode::Sine);
    ASSERT_TRUE(player.open(server.deviceName(), 48000));
    EXPECT_EQ(player.m_engine.m_uBlock.load(), 139u);
    TestClient sink("sink");
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(48000, 10));
    sink.record(false);
    const std::vector<float>& x = sink.samples();
    EXPECT_NEAR(frequencyOf(x, 48000, 48000), 1000.0, 0.5);
    // A pure sine obeys x[i+1] = 2 cos(w) x[i] - x[i-1]; a lost or doubled frame breaks it.
    const double c = 2.0 * std::cos(2.0 * M_PI * 1000.0 / 48000.0);
    double worst = 0.0;
    for (size_t i = 1; i + 1 < 48000; ++i)
        worst = std::max(worst, std::abs(x[i + 1] - c * x[i] + x[i - 1]));
    EXPECT_LT(worst, 1e-3);
    float peak = 0.0f;
    for (size_t i = 0; i < 48000; ++i)
        peak = std::max(peak, std::abs(x[i]));
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

// The routing a DJ with headphones only sets up: no master, the monitor on device ports 0 and 1.
TEST(JackDevice, TheMonitorPairRoutedAloneReachesItsPorts)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(44100, 256);
    ASSERT_TRUE(server.start());
    Player player(StubEngine::Mode::Sine);
    player.m_engine.m_uPair = 1;
    ASSERT_TRUE(player.m_audio.init(nullptr));
    ASSERT_TRUE(player.start(server.deviceName(), 44100, {-1, -1, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1}));
    TestClient left("left"), right("right");
    ASSERT_TRUE(left.ok() && right.ok());
    ASSERT_TRUE(left.connect("Disqora:out_1", left.port("in")));
    ASSERT_TRUE(right.connect("Disqora:out_2", right.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    left.record(true);
    right.record(true);
    ASSERT_TRUE(left.waitFor(44100, 10) && right.waitFor(44100, 10));
    for (const TestClient* c : {&left, &right})
        EXPECT_NEAR(frequencyOf(c->samples(), 44100, 44100), 1000.0, 0.5);
}

// The outputs that reach the sound card are the server's playback ports, however many ports the
// client has: a first start routes by them.
TEST(JackDevice, TheOutputsThatReachTheCardAreTheServersPlaybackPorts)
{
    SKIP_WITHOUT_JACKD();
    for (const unsigned playback : {4u, 2u})
    {
        SCOPED_TRACE(playback);
        JackServer server(44100, 256, false, playback);
        ASSERT_TRUE(server.start());
        Player player(StubEngine::Mode::Sine);
        ASSERT_TRUE(player.m_audio.init(nullptr));
        const long device = player.find(server.deviceName());
        ASSERT_GE(device, 0);
        ASSERT_TRUE(player.host().doAcquire(device, true));
        EXPECT_EQ(player.host().getNumPorts(device, true), 12);
        EXPECT_EQ(player.host().getNumHardwareOutputs(device), int(playback));
        player.host().doAcquire(device, false);
    }
}

class JackPeriods : public ::testing::TestWithParam<unsigned int>
{
};

TEST_P(JackPeriods, EveryFrameComesOutOneEngineBlockLessOneFrameLate)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, GetParam());
    ASSERT_TRUE(server.start());
    Player player(StubEngine::Mode::PassThrough);
    ASSERT_TRUE(player.open(server.deviceName(), 48000));
    TestClient source("source");
    TestClient sink("sink");
    ASSERT_TRUE(source.ok() && sink.ok());
    ASSERT_TRUE(source.connect(source.port("out"), "Disqora:in_1"));
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in")));
    source.playRamp(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(96000, 10));
    sink.record(false);
    // The source plays each frame's own time; the engine block of 139 frames delays it by 138.
    size_t wrong = 0;
    for (size_t i = 0; i < 96000; ++i)
    {
        const auto expected = static_cast<float>((sink.times()[i] - 138) & 0x7FFFFF);
        if (sink.samples()[i] != expected && wrong++ < 5)
            ADD_FAILURE() << "frame " << i << " at " << sink.times()[i] << ": " << sink.samples()[i]
                          << " not " << expected;
    }
    EXPECT_EQ(wrong, 0u) << "of 96,000 frames at a period of " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Periods, JackPeriods, ::testing::Values(64u, 100u, 256u));

TEST(JackDevice, A32kHzServerRunsTheEngineAt48kHzThroughTheConverter)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(32000, 256);
    ASSERT_TRUE(server.start());
    Player player(StubEngine::Mode::Sine);
    ASSERT_TRUE(player.open(server.deviceName(), 48000));
    EXPECT_EQ(player.host().getHWSampleRate(), 32000u);
    EXPECT_EQ(player.host().InterfaceBase::getSampleRate(), 48000u);
    EXPECT_EQ(player.m_engine.m_uRate, 48000u);
    TestClient sink("sink");
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(32000, 10));
    EXPECT_NEAR(frequencyOf(sink.samples(), 32000, 32000), 1000.0, 1.0);
}

TEST(JackDevice, MidiSequencerNotesReachTheApplication)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    Process sequencer({"jack_midiseq", "seq", "12000", "0", "60", "2000"},
                      (server.dir().path() / "seq.log").string());
    ASSERT_TRUE(jacktest::waitForPort("seq:out", 20));
    Player player(StubEngine::Mode::Sine);
    ASSERT_TRUE(player.open(server.deviceName(), 48000));
    const int port = player.midiPort("seq:out", false);
    ASSERT_GE(port, 0);
    std::vector<int> inputs(static_cast<size_t>(port) + 1, 0);
    inputs[static_cast<size_t>(port)] = 1;
    player.host().enableMidiPorts(player.host().m_lMidiDeviceID, inputs.data(),
                                  static_cast<int>(inputs.size()), false);
    for (int i = 0; i < 300 && player.m_engine.m_uMidi.load() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint32_t n = player.m_engine.m_uMidi.load(std::memory_order_acquire);
    ASSERT_GE(n, 2u);
    bool noteOn = false;
    for (uint32_t i = 0; i < n; ++i)
        noteOn |= player.m_engine.m_midi[i][0] == 0x90 && player.m_engine.m_midi[i][1] == 60;
    EXPECT_TRUE(noteOn);
}

TEST(JackDevice, MidiClockAt120BpmSends48ClocksASecond)
{
    SKIP_WITHOUT_JACKD();
    if (!testsupport::haveTool("stdbuf"))
        GTEST_SKIP() << "stdbuf is missing";
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    const std::string dumpFile = (server.dir().path() / "dump.txt").string();
    Process dump({"stdbuf", "-oL", "jack_midi_dump", "monitor"}, dumpFile);
    ASSERT_TRUE(jacktest::waitForPort("monitor:input", 20));
    // The player leaves the server before the dump does: a client killed first keeps the
    // server's clients waiting for its time-out.
    uint64_t blocks = 0;
    {
        Player player(StubEngine::Mode::Sine);
        ASSERT_TRUE(player.open(server.deviceName(), 48000));
        const int port = player.midiPort("monitor:input", true);
        ASSERT_GE(port, 0);
        std::vector<int> outputs(static_cast<size_t>(port) + 1, 0);
        outputs[static_cast<size_t>(port)] = 1;
        player.host().enableMidiPorts(player.host().m_lMidiDeviceID, outputs.data(),
                                      static_cast<int>(outputs.size()), true);
        player.host().doMute(true);
        player.m_engine.m_midiOut.linkVSAInterface(&player.host(), port);
        player.m_engine.m_midiOut.setEnabled(true);
        player.m_engine.m_bClock = true;
        // The clock follows the engine's time, which the server's time is, not the wall clock's:
        // the dummy driver loses the time of every cycle it runs late (an xrun on a loaded
        // machine) and never catches it up. So the engine runs 2.5 s of its own time, and the
        // blocks are counted once the mute has stopped them, the last one sent included.
        const uint64_t blocksBefore = player.m_engine.m_uBlocks.load();
        const uint64_t wanted = 48000 * 5 / 2 / 139 + 1;
        player.host().doMute(false);
        for (int i = 0; i < 3000 && player.m_engine.m_uBlocks.load() - blocksBefore < wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        player.host().doMute(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        blocks = player.m_engine.m_uBlocks.load() - blocksBefore;
        ASSERT_GE(blocks, wanted) << "the engine ran 2.5 s of its time within 30 s";
    }
    // The server goes first and the dump ends with it: a dump ended first leaves the server
    // waiting out its client time-out on every cycle of its shutdown (a minute).
    server.stop();
    dump.stop();
    std::ifstream in(dumpFile);
    std::string line;
    int clocks = 0;
    int starts = 0;
    while (std::getline(in, line))
    {
        clocks += line.find(": f8") != std::string::npos ? 1 : 0;
        starts += line.find(": fa") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(starts, 1);
    // 48 clocks in every second of engine blocks, none lost on the way.
    const double seconds = static_cast<double>(blocks) * 139.0 / 48000.0;
    EXPECT_NEAR(clocks / seconds, 48.0, 1.0) << clocks << " clocks in " << seconds << " s";
}

TEST(JackDevice, AServerThatStopsIsARemovalAndAudioReturnsWithIt)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    Player player(StubEngine::Mode::Sine);
    ASSERT_TRUE(player.open(server.deviceName(), 48000));
    player.host().collectSetupFlavours();
    player.host().storeSetup();

    struct Seen
    {
        Player* player;
        std::vector<std::string> names;
    } seen{&player, {}};
    const auto onChange = [](const char* name, long, void* user, void*)
    {
        auto* s = static_cast<Seen*>(user);
        s->names.emplace_back(name);
        // The application restarts audio with its current settings on either; a restore that
        // finds no device leaves its mute to the caller, which lowers it.
        if ((std::string(name) == "DeviceAdd" || std::string(name) == "DeviceRemoved") &&
            !s->player->host().restoreSetup(true))
            s->player->host().doMute(false);
    };
    for (const char* n : {"AudioDeviceList", "DeviceAdd", "DeviceRemoved"})
        VSASetPropertyNotify(onChange, n, &seen, nullptr);

    server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    VSACheckDevices();
    EXPECT_EQ(seen.names, (std::vector<std::string>{"AudioDeviceList", "DeviceRemoved"}));
    EXPECT_EQ(player.host().m_lAudioDeviceID, -1) << "the gone device is not opened again";

    ASSERT_TRUE(server.start());
    seen.names.clear();
    VSACheckDevices();
    EXPECT_EQ(seen.names, (std::vector<std::string>{"AudioDeviceList", "DeviceAdd"}));
    ASSERT_NE(player.host().m_lAudioDeviceID, -1);
    TestClient sink("sink");
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(24000, 10));
    EXPECT_NEAR(frequencyOf(sink.samples(), 24000, 48000), 1000.0, 1.0) << "audio runs again";
}

TEST(JackDevice, AServerThatAnswersNoOpenCostsTheStartABoundedWaitAndAudioComesWhenItAnswers)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    // A stopped server takes the connection and never answers: the library's open waits for ever.
    server.signal(SIGSTOP);
    Player player(StubEngine::Mode::Sine);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(player.open(server.deviceName(), 48000)) << "a stopped server gave a client";
    // Far below the minutes the library waits, far above the program's own bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    std::vector<std::string> seen;
    const auto onChange = [](const char* name, long, void* user, void*)
    { static_cast<std::vector<std::string>*>(user)->emplace_back(name); };
    for (const char* n : {"DeviceAdd", "DeviceRemoved"})
        VSASetPropertyNotify(onChange, n, &seen, nullptr);
    // The server answers before the device check comes round: the device that did not open is
    // still given up and comes back as a new one, so the application starts it again.
    server.signal(SIGCONT);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30 * testsupport::kSlowBuildFactor);
    while (plat::audio::isJackOpenPending(server.name()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (seen.size() < 2 && std::chrono::steady_clock::now() < end)
    {
        VSACheckDevices();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One check may give the device up and add its successor.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"DeviceAdd", "DeviceRemoved"}));
    ASSERT_TRUE(player.start(server.deviceName(), 48000)) << "the server that answered again is not used";
    TestClient sink("sink");
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(sink.connect("Disqora:out_1", sink.port("in"))) << "the late client was not closed first";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.record(true);
    ASSERT_TRUE(sink.waitFor(24000, 10));
    EXPECT_NEAR(frequencyOf(sink.samples(), 24000, 48000), 1000.0, 1.0);
    for (const char* n : {"DeviceAdd", "DeviceRemoved"})
        VSASetPropertyNotify(nullptr, n, nullptr, nullptr);
}

// A server that stops between the device's open and its start: the start is waited for a bounded
// time, fails, and the device counts as lost, so the device check gives it up.
TEST(JackDevice, AServerThatStopsBeforeTheStartCostsABoundedWaitAndTheDevice)
{
    SKIP_WITHOUT_JACKD();
    JackServer server(48000, 256);
    ASSERT_TRUE(server.start());
    struct Silence : plat::audio::IOHandler
    {
        void ioCycle(const float* const*, float* const*, unsigned int, uint64_t) override {}
    } handler;
    plat::audio::JackDevice device(server.name());
    ASSERT_TRUE(device.open());
    server.signal(SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.start(&handler)) << "a stopped server activated the client";
    // Far below the minutes the library waits, far above the program's own bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(device.isAlive());
    device.close();
    EXPECT_FALSE(device.isAlive()) << "the lost device stays lost after its close";
    // The client given up is never closed: a server asked to end waits long for it, so it is ended
    // as when it crashes.
    server.signal(SIGCONT);
    server.stop(SIGKILL);
}

} // namespace
