// The tempo controls of the decks as a DJ uses them, in the program on a real X server at
// 1280x800 with a private JACK server: decks A and B in the small style without their pitch
// faders, each playing a track of short tones, one a beat at 120 BPM (deck A's at 800 Hz, deck
// B's at 2400 Hz), analysed by the program. The right button held on deck B's SYNC brings its
// beats onto deck A's (measured on the master output); deck A's tempo knob in its bar goes up with
// the wheel, down with a drag and back with a double click (the deck's tempo and BPM as the
// program sends them to an OSC peer); a loop length chosen from deck A's loop menu leaves the
// master sounding, and LOOP then loops; a short track, looped whole once loaded, goes on sounding
// when two beats are chosen from the menu. The mouse is xdotool's.
#include "tests/Base/GUI/OscPeer.h"
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

// The JACK server, the program's client and the port probe live in a /dev/shm of this test
// program's own, as other programs' servers and clients of the same names run beside it.
const bool s_privateShm = jacktest::usePrivateShm();

constexpr const char* kShotVariable = "DISQORA_DECK_TEMPO_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr unsigned kRate = 44100;
constexpr double kBeat = 0.5 * kRate; // samples a beat at 120 BPM
constexpr double kToneA = 800.0, kToneB = 2400.0;

// Decks A and B small and without pitch faders, C and D hidden.
const std::string kLayout = "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout "
                            "#1;0;1;1;1;1;1;1;1;small;small;0;0;0;1;0;1;0\"/>\n";

// Places on the screen, from the forms: the deck row under the menu strip, the header (44), the
// details row (88) and the bar (8); deck A's small form (32) right of the row's 8-pixel spacer
// and deck B's left of the last one, both as wide as the row leaves them (measured on the
// screen). In a deck: the phase/tempo bar (form 93) at 8,90, 20 high, 8 short of the deck's
// right edge, its buttons from its right end (key lock, master and sync slave 28 wide, sync
// 32, 2 apart) and the tempo knob left of them, 92 wide, its scale 64 wide from 26 in; the
// control bar (form 79) at 8,112, its five buttons sharing its width, LOOP the fourth.
constexpr int kDeckTop = kMenuBar + 44 + 88 + 8;
constexpr int kBarY = kDeckTop + 90 + 10;
constexpr int kControlBarTop = kDeckTop + 112 + 2;
constexpr int kSyncRight = 28 + 2 + 28 + 2 + 28 + 2;
constexpr int kKnobRight = kSyncRight + 32 + 2;
constexpr uint32_t kFrame = 0xFF303131;
// The loop menu's rows under its top left corner at the LOOP button: "2" is the sixth of
// thirteen, each row 15 high below a 4-pixel edge.
constexpr int kLoopTwoBelow = 4 + 5 * 15 + 7;

// Power of one frequency in a stretch of samples (Goertzel), per sample.
double powerAt(const std::vector<float>& x, size_t from, size_t to, double frequency)
{
    const double w = 2.0 * M_PI * frequency / kRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / double(to - from) / double(to - from);
}

// Where the beats of one tone fall in a stretch: the circular mean of its onsets (a 10 ms
// window's power rising through a quarter of its loudest) within the beat, in samples from 0 to
// kBeat; NaN without at least three onsets. Both tones are measured alike, so the window's delay
// drops out of their difference.
double beatPhase(const std::vector<float>& x, size_t from, size_t to, double frequency, int* count = nullptr)
{
    constexpr size_t kWindow = kRate / 100, kHop = kRate / 1000;
    std::vector<double> power;
    for (size_t at = from; at + kWindow <= to; at += kHop)
        power.push_back(powerAt(x, at, at + kWindow, frequency));
    double loudest = 0;
    for (double p : power)
        loudest = std::max(loudest, p);
    double sx = 0, sy = 0;
    int n = 0;
    bool above = true; // a tone under way at the start is not an onset
    for (size_t i = 0; i < power.size(); ++i)
    {
        const bool now = loudest > 0 && power[i] > loudest / 4;
        if (now && !above)
        {
            const double angle = 2.0 * M_PI * std::fmod(double(from + i * kHop), kBeat) / kBeat;
            sx += std::cos(angle);
            sy += std::sin(angle);
            ++n;
        }
        above = now;
    }
    if (count != nullptr)
        *count = n;
    if (n < 3)
        return std::nan("");
    double phase = std::atan2(sy, sx) / (2.0 * M_PI) * kBeat;
    return phase < 0 ? phase + kBeat : phase;
}

// Deck B's beats after deck A's, in milliseconds from -250 to 250.
double beatOffsetMs(const std::vector<float>& x, size_t from, size_t to)
{
    double d = beatPhase(x, from, to, kToneB) - beatPhase(x, from, to, kToneA);
    while (d > kBeat / 2)
        d -= kBeat;
    while (d < -kBeat / 2)
        d += kBeat;
    return d * 1000.0 / kRate;
}

class DeckTempoProgram : public TempFolderTest
{
protected:
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    void keep(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        if (screengrab::grab(0, 0, kWidth, kHeight, pixels))
            xvfbshot::writePPM(std::string(xvfbshot::shotPath(kShotVariable)) + name, pixels.data(), kWidth,
                               kHeight);
    }
    void xdotool(const std::string& arguments)
    {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }
    std::string log() const { return testsupport::readFile(home() / "Disqora3" / "Disqora DJ Studio 3.log"); }
    // One short tone a beat at 120 BPM: a minute and a half, or the beats asked for.
    void makeTrack(const std::filesystem::path& track, double tone, int beats = 180)
    {
        const std::string beat = (m_dir.path() / "beat.wav").string();
        const auto made = testsupport::runCommand({"sox",
                                                   "-n",
                                                   "-r",
                                                   std::to_string(kRate),
                                                   "-c",
                                                   "2",
                                                   "-b",
                                                   "16",
                                                   beat,
                                                   "synth",
                                                   "0.12",
                                                   "sine",
                                                   std::to_string(int(tone)),
                                                   "fade",
                                                   "0.004",
                                                   "0.12",
                                                   "0.03",
                                                   "pad",
                                                   "0",
                                                   "0.38",
                                                   "vol",
                                                   "0.5"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        ASSERT_EQ(testsupport::runCommand({"sox", beat, track.string(), "repeat", std::to_string(beats - 1)})
                      .exitCode,
                  0);
    }
};

} // namespace

TEST_F(DeckTempoProgram, SyncTheTempoKnobAndTheLoopMenuWorkOnSmallDecks)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "sox", "oscsend"});
    const std::filesystem::path music = home() / "Music";
    std::filesystem::create_directories(music);
    const std::filesystem::path trackA = music / "Beats A.wav", trackB = music / "Beats B.wav";
    makeTrack(trackA, kToneA);
    makeTrack(trackB, kToneB);
    // Eight seconds: short enough that a load loops it whole.
    const std::filesystem::path sample = music / "Sample A.wav";
    makeTrack(sample, kToneA, 16);

    // OSC on at a port of the test's choice, receiving and sending controls.
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home(), "tempo-test", port, "i\tLog.Verbosity\t3\n");
    jacktest::JackServer server(kRate, 256);
    std::string routing = programtest::settingsEntry("Audio.DeviceName", 3, server.deviceName());
    const char* sides[2] = {"Left", "Right"};
    for (const char* output : {"Master", "Monitor", "Booth", "Record"})
        for (int side = 0; side < 2; ++side)
            routing += programtest::settingsEntry(
                ("Routing.Out.Internal." + std::string(output) + "." + sides[side]).c_str(), 1,
                std::string(output) == "Master" ? std::to_string(side) : "-1");
    programtest::writeFullWindowSettings(
        home(), kWidth, kHeight, programtest::settingsEntry("Sync.OSC.SendControls.OnOff", 0, "1") + kLayout + routing);
    auto osc = [&](const std::vector<std::string>& message)
    { EXPECT_TRUE(programtest::sendOsc(port, message)); };

    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    Program program(home(), programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    auto whileRunning = [&](auto&& done, int seconds) { return waitWhileRunning(program, done, seconds); };
    XServer x;
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(whileRunning([&] { return x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    jacktest::TestClient master("tempo-master", kRate * 300);
    ASSERT_TRUE(master.ok());
    ASSERT_TRUE(master.connectWithin("Disqora:out_1", master.port("in"), 30));
    master.record(true);
    // The next seconds of the master output, from now on.
    auto listen = [&](double seconds)
    {
        const size_t from = master.recorded();
        EXPECT_TRUE(master.waitFor(from + size_t(seconds * kRate), 60));
        return std::pair<size_t, size_t>(from, from + size_t(seconds * kRate));
    };

    // Deck A's right edge: where the frame shows again right of it, at its top margin.
    std::vector<uint32_t> screen;
    ASSERT_TRUE(whileRunning(
        [&] { return screengrab::grab(0, kDeckTop + 2, kWidth, 1, screen) && screen[4] == kFrame; }, 60));
    int deckRight = 48;
    while (deckRight < kWidth / 2 && screen[size_t(deckRight)] != kFrame)
        ++deckRight;
    const int deckWidth = deckRight - 8;
    ASSERT_GT(deckWidth, 300) << "deck A's form is not where the layout puts it";
    // Deck B as wide, its right edge 8 from the window's.
    const int syncB = kWidth - 16 - kSyncRight - 16;
    const int knobScale = deckRight - 8 - kKnobRight - 92 + 26;

    // Both decks loaded over OSC, analysed (the program sends their tempo, 120 BPM) and started.
    ASSERT_TRUE(whileRunning([&] { return testsupport::udpPortBound(port); }, 60))
        << "the OSC port never opened";
    programtest::OscPeer peer{static_cast<uint32_t>(port), "tempo-peer"};
    osc({"/Disqora.Deck0.Load", "s", trackA.string()});
    osc({"/Disqora.Deck1.Load", "s", trackB.string()});
    auto bpm = [&](int deck) { return peer.value("/Disqora.Deck" + std::to_string(deck) + ".Tempo"); };
    ASSERT_TRUE(whileRunning(
        [&]
        {
            peer.announce();
            return std::fabs(bpm(0) - 120.0f) < 0.5f && std::fabs(bpm(1) - 120.0f) < 0.5f;
        },
        120))
        << "the decks' tempos never came: " << bpm(0) << " and " << bpm(1) << "\n"
        << log();
    auto startDeck = [&](int deck, bool on) {
        osc({"/Disqora.Deck" + std::to_string(deck) + ".Start", "f", on ? "1.0" : "0.0"});
    };
    startDeck(0, true);
    startDeck(1, true);
    auto sounding = [&]
    {
        const auto [from, to] = listen(2.0);
        int a = 0, b = 0;
        beatPhase(master.samples(), from, to, kToneA, &a);
        beatPhase(master.samples(), from, to, kToneB, &b);
        return a >= 3 && b >= 3;
    };
    ASSERT_TRUE(whileRunning(sounding, 30)) << "the decks never both sounded on the master\n" << log();

    // 1. SYNC, right button held on deck B: its beats fall on deck A's. Deck B is restarted until
    // it plays well off deck A's beat.
    double before = 0;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto [from, to] = listen(3.0);
        before = beatOffsetMs(master.samples(), from, to);
        if (std::fabs(before) > 60.0)
            break;
        startDeck(1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(130 + 40 * attempt));
        startDeck(1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_GT(std::fabs(before), 60.0) << "deck B kept to deck A's beat before its SYNC";
    keep("-1-before-sync.ppm");
    xdotool("mousemove " + std::to_string(syncB) + " " + std::to_string(kBarY) +
            " mousedown 3 sleep 0.6 mouseup 3 mousemove 10 790");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        const auto [from, to] = listen(3.0);
        const double after = beatOffsetMs(master.samples(), from, to);
        EXPECT_LT(std::fabs(after), 20.0)
            << "deck B's beats " << after << " ms off deck A's after its SYNC (" << before << " ms before)";
    }
    keep("-2-synced.ppm");

    // 2. Deck A's tempo knob: the wheel up raises the deck's tempo, a drag to the left lowers it,
    // and a double click puts it back where it was.
    auto tempo = [&] { return peer.value("/Disqora.Deck0.Pitch"); };
    xdotool("mousemove " + std::to_string(knobScale + 32) + " " + std::to_string(kBarY) +
            " click 4 click 4 click 4");
    EXPECT_TRUE(whileRunning([&] { return tempo() > 0.5f && bpm(0) > 120.01f; }, 20))
        << "the wheel left deck A's tempo at " << tempo() << " (" << bpm(0) << " BPM)";
    const float raised = tempo();
    xdotool("mousemove " + std::to_string(knobScale + 32) + " " + std::to_string(kBarY) +
            " mousedown 1 sleep 0.2 mousemove " + std::to_string(knobScale + 29) + " " +
            std::to_string(kBarY) + " sleep 0.2 mousemove " + std::to_string(knobScale + 26) + " " +
            std::to_string(kBarY) + " sleep 0.2 mouseup 1");
    EXPECT_TRUE(whileRunning([&] { return tempo() < 0.5f && bpm(0) < 119.99f; }, 20))
        << "the drag left deck A's tempo at " << tempo() << " (" << bpm(0) << " BPM), " << raised
        << " before";
    keep("-3-tempo-dragged.ppm");
    xdotool("mousemove " + std::to_string(knobScale + 32) + " " + std::to_string(kBarY) +
            " click --repeat 2 --delay 120 1 mousemove 10 790");
    EXPECT_TRUE(whileRunning([&] { return tempo() == 0.5f && std::fabs(bpm(0) - 120.0f) < 0.01f; }, 20))
        << "the double click left deck A's tempo at " << tempo() << " (" << bpm(0) << " BPM)";

    // 3. The loop menu of deck A: its "2" leaves the master sounding, deck A's beat in every half
    // second, and LOOP then loops two beats of it.
    const int loopX = 16 + (deckWidth - 16) * 7 / 10;
    const int loopLeft = 16 + (deckWidth - 16) * 3 / 5;
    // The menu's face on its first row ("1/8"), in the mark column left of the text: the mark
    // stands on the row of the length in use.
    auto menuFace = [&]
    { return programtest::screenPixel(loopLeft + 8, kControlBarTop + 4 + 7) == 0xff34373c; };
    auto chooseTwoBeats = [&](const char* shot)
    {
        xdotool("mousemove " + std::to_string(loopX) + " " + std::to_string(kControlBarTop + 10) +
                " click 3");
        const bool opened = whileRunning(menuFace, 20);
        keep(shot);
        xdotool("mousemove " + std::to_string(loopLeft + 20) + " " +
                std::to_string(kControlBarTop + kLoopTwoBelow) + " click 1 mousemove 10 790");
        return opened;
    };
    ASSERT_TRUE(chooseTwoBeats("-4-loop-menu.ppm")) << "the right click on LOOP opened no menu";
    auto everyBeat = [&](size_t from, size_t to)
    {
        for (size_t at = from; at + size_t(kBeat) <= to; at += size_t(kBeat))
        {
            double loudest = 0;
            for (size_t w = at; w + kRate / 100 <= at + size_t(kBeat); w += kRate / 100)
                loudest = std::max(loudest, powerAt(master.samples(), w, w + kRate / 100, kToneA));
            if (loudest < 1e-4)
                return ::testing::AssertionFailure()
                       << "no beat of deck A " << double(at - from) / kRate << " s in";
        }
        return ::testing::AssertionSuccess();
    };
    {
        const auto [from, to] = listen(4.0);
        EXPECT_TRUE(everyBeat(from, to)) << "after the loop length was chosen";
    }
    xdotool("mousemove " + std::to_string(loopX) + " " + std::to_string(kControlBarTop + 10) +
            " click 1 mousemove 10 790");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        const auto [from, to] = listen(4.0);
        EXPECT_TRUE(everyBeat(from, to)) << "while the loop played";
    }
    keep("-5-looping.ppm");

    // 4. A short track loops whole once loaded; "2" from the loop menu, chosen a few beats in,
    // loops its first two beats without a pause (moved back by the whole track's length, the
    // position would land before the track's start, in seconds of silence).
    xdotool("mousemove " + std::to_string(loopX) + " " + std::to_string(kControlBarTop + 10) +
            " click 1 mousemove 10 790");
    const int tempos = peer.count("/Disqora.Deck0.Tempo");
    osc({"/Disqora.Deck0.Load", "s", sample.string()});
    ASSERT_TRUE(whileRunning(
        [&] { return peer.count("/Disqora.Deck0.Tempo") >= tempos + 2 && std::fabs(bpm(0) - 120.0f) < 0.5f; },
        60))
        << "the short track's tempo never came\n"
        << log();
    ASSERT_TRUE(whileRunning(
        [&]
        {
            startDeck(0, true);
            const auto [from, to] = listen(2.0);
            int beats = 0;
            beatPhase(master.samples(), from, to, kToneA, &beats);
            return beats >= 3;
        },
        30))
        << "the short track never sounded";
    ASSERT_TRUE(chooseTwoBeats("-6-short-track-menu.ppm")) << "the right click on LOOP opened no menu";
    {
        const auto [from, to] = listen(4.0);
        EXPECT_TRUE(everyBeat(from, to)) << "after two beats were chosen for the short track's loop";
    }
    keep("");
}

TEST(DeckTempoOnTheXServer, SyncTheTempoKnobAndTheLoopMenuWorkOnSmallDecks)
{
    xvfbshot::runOnXServer(kShotVariable, "deck-tempo.ppm",
                           "DeckTempoProgram.SyncTheTempoKnobAndTheLoopMenuWorkOnSmallDecks", "1280x800x24");
}
