// The program's first start on sound cards of four and of two outputs (private JACK servers whose
// dummy driver has that many playback ports), on a real X server at 1280x800. With four outputs
// the master takes outputs 1/2 and the monitor 3/4: a deck pre-listened with its channel CUE
// (clicked with the mouse), the crossfader on the other deck, is heard on 3/4 and not on 1/2,
// and a loud bass-heavy track, lifted by the automatic gain into the master limiter, leaves no
// sample at full scale on the master or in the WAV recorder's file. With two outputs the monitor
// is not connected, and the MIDI clock goes out to the port the settings name: timing clocks at 24
// a beat of the master tempo, a start when the mixer's MIDI CLOCK switch is clicked on and a stop
// when it is clicked off. The routing chosen is stored at the quit.
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The JACK servers of this test program live in a /dev/shm of its own: DisqoraAppWiringTest.cpp
// makes it before main starts.

namespace
{

using programtest::kMenuBar;

constexpr const char* kShotVariable = "DISQORA_ROUTING_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
constexpr unsigned kRate = 44100;
// The first deck row: menu strip, header 44, messages row 88, bar 8.
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;
// Decks A and B big: deck A's channel strip at 456 with its CUE switch, the crossfader's grip.
constexpr int kCueAX = 456 + 44, kCueAY = kRowTop + 122;
constexpr int kCrossfaderX = 640, kCrossfaderY = kRowTop + 266;
// Decks C and D big: the clock section under the small master section, its MIDI CLOCK switch and
// its BPM field.
constexpr int kClockTop = kRowTop + 140 + 8;
constexpr int kMidiClockX = 548 + 96 + 42, kMidiClockY = kClockTop + 134;
constexpr int kBpmFieldX = 700, kBpmFieldY = kClockTop + 44;
// The pre-listened deck's tone, apart from every harmonic of the loud track's 55 Hz.
constexpr double kCueTone = 2500.0;

// Power of one frequency in the samples (Goertzel), per sample squared: a sine of amplitude a
// gives a^2 / 4.
double tonePower(const float* x, size_t n, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (double(n) * double(n));
}

struct Levels
{
    float peak = 0.0f;
    size_t fullScale = 0; // samples at |x| >= 0.999
    double rms = 0.0;
    double cue = 0.0;     // power of the pre-listened deck's tone
};

Levels levels(const float* x, size_t n)
{
    Levels l;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const float a = std::fabs(x[i]);
        l.peak = std::max(l.peak, a);
        l.fullScale += a >= 0.999f ? 1 : 0;
        sum += double(x[i]) * x[i];
    }
    l.rms = n > 0 ? std::sqrt(sum / double(n)) : 0.0;
    l.cue = n > 0 ? tonePower(x, n, kCueTone) : 0.0;
    return l;
}

// The value of one key in the settings file the program wrote, empty when it is not there.
std::string storedSetting(const std::string& file, const std::string& key)
{
    const std::string name = "Name=\"" + key + "\"";
    const size_t at = file.find(name);
    if (at == std::string::npos)
        return {};
    const size_t value = file.find("Value=\"", at);
    const size_t end = file.find('"', value + 7);
    return value == std::string::npos || end == std::string::npos ? std::string() : file.substr(value + 7, end - value - 7);
}

bool lightAccent(uint32_t p)
{
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x80;
}

class OutputRoutingProgram : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "sox", "oscsend"});
        std::filesystem::create_directories(music());
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(log()).c_str());
        TempFolderTest::TearDown();
    }

    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path music() const { return home() / "Music"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }
    std::filesystem::path settingsFile() const { return data() / "Disqora DJ Studio 3 Settings.xml"; }

    void makeTrack(const std::string& name, const std::vector<std::string>& effects)
    {
        std::vector<std::string> argv{"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16",
                                      (music() / name).string()};
        argv.insert(argv.end(), effects.begin(), effects.end());
        const auto made = testsupport::runCommand(argv);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    // A first start: no routing and no device stored, OSC on at a port of the test's, the window
    // given the screen, and the entries `more`.
    void start(const jacktest::JackServer& server, const std::string& more)
    {
        m_port = testsupport::freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(m_port, 0);
        programtest::writeOscPreferences(home(), "routing-test", m_port, "i\tLog.Verbosity\t3\n");
        programtest::writeFullWindowSettings(home(), kWidth, kHeight, more);
        m_program = std::make_unique<programtest::Program>(
            home(), programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
        ASSERT_TRUE(m_x.open());
        ASSERT_TRUE(whileRunning([&] { return m_x.findWindow("Disqora 3") != 0; }, 120)) << "the window never showed";
        ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
        ASSERT_TRUE(whileRunning([&] { return testsupport::udpPortBound(m_port); }, 30)) << "OSC never listened";
    }
    template <class Fn> bool whileRunning(Fn&& done, int seconds)
    {
        return programtest::waitWhileRunning(*m_program, done, seconds);
    }
    bool logSays(const std::string& text) const { return testsupport::readFile(log()).find(text) != std::string::npos; }
    void osc(const std::vector<std::string>& message) { EXPECT_TRUE(programtest::sendOsc(m_port, message)); }
    void keep(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        if (screengrab::grab(0, 0, kWidth, kHeight, pixels))
            xvfbshot::writePPM(std::string(xvfbshot::shotPath(kShotVariable)) + name, pixels.data(), kWidth, kHeight);
    }
    // Ends the program as Ctrl+C does, through its quit, and returns the settings it stored.
    std::string quit()
    {
        m_program->signal(SIGTERM);
        EXPECT_EQ(m_program->waitExit(60), 0);
        return testsupport::readFile(settingsFile());
    }

    int m_port = 0;
    programtest::XServer m_x;
    std::unique_ptr<programtest::Program> m_program;
};

} // namespace

TEST_F(OutputRoutingProgram, FourOutputsPutTheMonitorOnThreeAndFourAndTheLimitedMasterStaysBelowFullScale)
{
    makeTrack("prelisten.wav", {"synth", "60", "sine", std::to_string(int(kCueTone)), "vol", "0.5"});
    // A bass line with a quiet melody over it, peaking just below full scale: its loudness is low
    // for its peak, so the automatic gain lifts it well over full scale into the limiter.
    makeTrack("loud.wav", {"synth", "60", "sine", "55", "sine", "880", "remix", "1v0.9,2v0.1", "1v0.9,2v0.1",
                           "gain", "-n", "-0.1"});
    ASSERT_FALSE(HasFatalFailure());
    jacktest::JackServer server(kRate, 256, false, 4);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    start(server, "");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(whileRunning([&] { return logSays("No output routing stored: Master on outputs 1/2, Monitor on outputs 3/4."); }, 30));

    // Deck A pre-listened: its channel CUE clicked once the mixer shows.
    ASSERT_TRUE(whileRunning([] { return lightAccent(programtest::screenPixel(kCrossfaderX, kCrossfaderY)); }, 60))
        << "the mixer never showed its crossfader";
    programtest::clickAt(kCueAX, kCueAY, 1);
    programtest::xdotool({"mousemove", "10", "700"});
    osc({"/Disqora.Deck0.Load", "s", (music() / "prelisten.wav").string()});
    osc({"/Disqora.Deck1.Load", "s", (music() / "loud.wav").string()});
    osc({"/Disqora.XFader", "f", "1.0"});

    jacktest::TestClient master1("master-1", kRate * 30), master2("master-2", kRate * 30), monitor("monitor-1", kRate * 30);
    ASSERT_TRUE(master1.ok() && master2.ok() && monitor.ok());
    ASSERT_TRUE(master1.connectWithin("Disqora:out_1", master1.port("in"), 30));
    ASSERT_TRUE(master2.connectWithin("Disqora:out_2", master2.port("in"), 30));
    ASSERT_TRUE(monitor.connectWithin("Disqora:out_3", monitor.port("in"), 30));
    for (jacktest::TestClient* client : {&master1, &master2, &monitor})
        client->record(true);

    // A start before a load ends is lost: sent again until the monitor carries the pre-listened
    // tone and the master the loud track, lifted by the automatic gain once its analysis is in.
    auto last = [](const jacktest::TestClient& client, size_t span)
    {
        const size_t end = client.recorded();
        return end < span ? Levels{} : levels(client.samples().data() + (end - span), span);
    };
    bool playing = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60 * testsupport::kSlowBuildFactor);
    while (!playing && std::chrono::steady_clock::now() < giveUp && m_program->running())
    {
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        osc({"/Disqora.Deck1.Start", "f", "1.0"});
        playing = testsupport::waitFor([&] { return last(monitor, kRate / 4).cue > 1e-3 && last(master1, kRate / 4).peak > 0.9f; },
                                       1000, 50);
    }
    keep("");
    ASSERT_TRUE(playing) << "monitor tone " << last(monitor, kRate / 4).cue << ", master peak " << last(master1, kRate / 4).peak;

    // Three seconds of both outputs while the decks play, and the same into the WAV recorder.
    osc({"/Disqora.Recorder.On", "f", "1.0"});
    const size_t from = master1.recorded();
    ASSERT_TRUE(testsupport::waitFor([&] { return master1.recorded() >= from + 3 * kRate && monitor.recorded() >= from + 3 * kRate; },
                                     60000));
    osc({"/Disqora.Recorder.On", "f", "0.0"});
    const size_t span = 3 * kRate;
    const Levels cueOut = last(monitor, span);
    EXPECT_GT(cueOut.cue, 1e-3) << "the pre-listened deck on outputs 3/4";
    for (const jacktest::TestClient* client : {&master1, &master2})
    {
        const Levels out = last(*client, span);
        EXPECT_LT(out.cue, cueOut.cue * 1e-4) << "the pre-listened deck reaches the master";
        EXPECT_GT(out.rms, 0.3) << "the master carries the playing deck";
        EXPECT_GT(out.peak, 0.9f) << "the limiter holds the lifted track at its ceiling";
        EXPECT_EQ(out.fullScale, 0u) << "samples at full scale on the master; peak " << out.peak;
    }

    // The recording: closed once the switch is off, then read as floats.
    std::filesystem::path take;
    std::vector<float> recorded;
    ASSERT_TRUE(testsupport::waitFor(
        [&]
        {
            if (!std::filesystem::is_directory(data() / "Recordings"))
                return false;
            for (const auto& entry : std::filesystem::directory_iterator(data() / "Recordings"))
                if (entry.path().extension() == ".wav")
                    take = entry.path();
            const std::filesystem::path raw = m_dir.path() / "take.f32";
            if (take.empty() || testsupport::runCommand({"sox", take.string(), "-t", "f32", raw.string()}).exitCode != 0)
                return false;
            const std::string bytes = testsupport::readFile(raw);
            recorded.resize(bytes.size() / sizeof(float));
            std::memcpy(recorded.data(), bytes.data(), recorded.size() * sizeof(float));
            return recorded.size() >= size_t(2 * kRate);
        },
        20000, 200))
        << "no recording of a second or more: " << take;
    const Levels file = levels(recorded.data(), recorded.size());
    EXPECT_GT(file.peak, 0.8f);
    EXPECT_EQ(file.fullScale, 0u) << "samples at full scale in the recording; peak " << file.peak;

    const std::string stored = quit();
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Master.Left"), "0");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Master.Right"), "1");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Monitor.Left"), "2");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Monitor.Right"), "3");
}

TEST_F(OutputRoutingProgram, TwoOutputsLeaveTheMonitorUnconnectedAndTheMidiClockFollowsItsSwitch)
{
    jacktest::JackServer server(kRate, 256, false, 2);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    // The controller that follows the clock is there before the program starts, as the program
    // lists the MIDI ports once, at its start.
    jacktest::MidiRecorder clock("clock-listener");
    ASSERT_TRUE(clock.ok());
    const std::string layout =
        "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout #1;0;1;1;1;1;1;1;1;small;big;0;1;0;1;0;1;1\"/>\n";
    start(server, layout + programtest::settingsEntry("Sync.MIDI.Interface", 3, clock.port()) +
                      programtest::settingsEntry("Sync.MIDI.SendClock", 0, "1") +
                      programtest::settingsEntry("Sync.MIDI.ClocktimeOffset", 1, "0"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(whileRunning([&] { return logSays("the device has 2 outputs, so Monitor is not connected."); }, 30));

    auto count = [&](uint8_t status, size_t from = 0)
    {
        size_t n = 0;
        for (size_t i = from; i < clock.count(); ++i)
            n += clock.messages()[i].status == status ? 1 : 0;
        return n;
    };
    auto indexOf = [&](uint8_t status)
    {
        for (size_t i = 0; i < clock.count(); ++i)
            if (clock.messages()[i].status == status)
                return i;
        return clock.count();
    };
    // Timing clocks run from the start, the transport stopped: no start yet.
    EXPECT_TRUE(whileRunning([&] { return count(0xF8) >= 48; }, 30)) << "no timing clock came out";
    EXPECT_EQ(count(0xFA), 0u);

    ASSERT_TRUE(whileRunning([] { return programtest::screenPixel(kBpmFieldX, kBpmFieldY) != 0 &&
                                         ((programtest::screenPixel(kBpmFieldX, kBpmFieldY) >> 16) & 0xFF) < 0x20; },
                             60))
        << "the clock section never showed";
    keep("");
    programtest::clickAt(kMidiClockX, kMidiClockY, 1);
    ASSERT_TRUE(whileRunning([&] { return count(0xFA) == 1; }, 10)) << "no start after the switch was clicked on";
    const size_t started = indexOf(0xFA);
    ASSERT_TRUE(whileRunning([&] { return count(0xF8, started) >= 24 * 10; }, 30));
    keep("-clock.ppm");
    programtest::clickAt(kMidiClockX, kMidiClockY, 1);
    EXPECT_TRUE(whileRunning([&] { return count(0xFC) == 1; }, 10)) << "no stop after the switch was clicked off";

    // 24 clocks a beat at the master tempo, 120 BPM at a first start, counted over the clocks
    // after the start.
    std::vector<uint32_t> ticks;
    for (size_t i = started; i < clock.count() && clock.messages()[i].status != 0xFC; ++i)
        if (clock.messages()[i].status == 0xF8)
            ticks.push_back(clock.messages()[i].frame);
    ASSERT_GE(ticks.size(), 24u * 10);
    const double seconds = double(ticks.back() - ticks.front()) / clock.rate();
    EXPECT_NEAR(double(ticks.size() - 1) / seconds * 60.0 / 24.0, 120.0, 0.5);

    const std::string stored = quit();
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Master.Left"), "0");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Master.Right"), "1");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Monitor.Left"), "-1");
    EXPECT_EQ(storedSetting(stored, "Routing.Out.Internal.Monitor.Right"), "-1");
}

TEST(OutputRoutingOnTheXServer, FourOutputs)
{
    xvfbshot::runOnXServer(kShotVariable, "routing-four.ppm",
                           "OutputRoutingProgram.FourOutputsPutTheMonitorOnThreeAndFourAndTheLimitedMasterStaysBelowFullScale",
                           "1280x800x24");
}

TEST(OutputRoutingOnTheXServer, TwoOutputs)
{
    xvfbshot::runOnXServer(kShotVariable, "routing-two.ppm",
                           "OutputRoutingProgram.TwoOutputsLeaveTheMonitorUnconnectedAndTheMidiClockFollowsItsSwitch",
                           "1280x800x24");
}
