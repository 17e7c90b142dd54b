// The mixer in the program as a user meets it, on a real X server at 1280x800: between decks A
// and B in the big style, and in a layout with A and B small and C and D big; at 1920x1080 the
// other way round, A and B big and C and D small; the mouse (xdotool)
// drags the crossfader, a channel fader and an EQ knob, resets the knob with a double click and
// switches the EQ model through its menu; a track played over OSC lights its deck's PFL meters.
// Screens are compared at chosen pixels and areas.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

// The signal test's JACK server, the program's client and the port probe live in a /dev/shm of
// this program's own: in the shared one they take over the sockets of other programs' clients of
// the same name and count against JACK's limit of live servers.
const bool s_privateShm = jacktest::usePrivateShm();

constexpr const char* kShotVariable = "DISQORA_MIXER_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Where the first deck row starts on the screen: menu strip, header 44, messages row 88, bar 8.
// The pointer is moved off a control after its clicks: a knob under it shows its value text.
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;

struct Shot
{
    int width = kWidth;
    int height = kHeight;
    std::vector<uint32_t> pixels;
    bool grab() { return screengrab::grab(0, 0, width, height, pixels); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    static int red(uint32_t p) { return int((p >> 16) & 0xFF); }
    static int green(uint32_t p) { return int((p >> 8) & 0xFF); }
    // The crossfader grip's accent line (the palette's alert red).
    bool accentAt(int x, int y) const { return red(at(x, y)) > 0xC0 && green(at(x, y)) < 0x80; }
    std::vector<uint32_t> area(int left, int top, int right, int bottom) const
    {
        std::vector<uint32_t> out;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                out.push_back(at(x, y));
        return out;
    }
};

void xdotool(const std::string& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void drag(int x0, int y0, int x1, int y1)
{
    xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1 sleep 0.2 mousemove " +
            std::to_string((x0 + x1) / 2) + " " + std::to_string((y0 + y1) / 2) + " sleep 0.2 mousemove " +
            std::to_string(x1) + " " + std::to_string(y1) + " sleep 0.2 mouseup 1");
}

class MixerProgram : public TempFolderTest
{
protected:
    // Starts the program and waits until the screen shows what ready says.
    bool start(Program*& program, const std::string& settings, const std::function<bool(const Shot&)>& ready,
               int width = kWidth, int height = kHeight)
    {
        m_screen.width = width;
        m_screen.height = height;
        m_program = std::make_unique<Program>(m_dir.path() / "home", width, height, settings);
        program = m_program.get();
        if (!m_x.open() || !waitWhileRunning(*m_program, [&] { return m_x.findWindow("Disqora 3") != 0; }, 120))
            return false;
        return waitWhileRunning(*m_program, [&] { return m_screen.grab() && ready(m_screen); }, 60);
    }
    template <class Fn> bool until(Fn&& done)
    {
        return waitWhileRunning(*m_program, [&] { return m_screen.grab() && done(m_screen); }, 20);
    }
    void keep(const char* name)
    {
        const std::string path = std::string(xvfbshot::shotPath(kShotVariable)) + name;
        xvfbshot::writePPM(path, m_screen.pixels.data(), m_screen.width, m_screen.height);
    }

    XServer m_x;
    std::unique_ptr<Program> m_program;
    Shot m_screen;
};

// The big style's controls on the screen (effect form of deck A at x 336, its EQ at 396, its
// channel strip at 456, the mixer at 548).
constexpr int kCrossfaderY = kRowTop + 266;
constexpr int kCrossfaderCentre = 640;
constexpr int kCrossfaderRight = 720;
constexpr int kCurveA[2] = {602, kRowTop + 203};
// Deck A's left level bar near its top, and its fader's strip (its cap at the top when open).
constexpr int kLevelBar[2] = {469, kRowTop + 150};
constexpr int kFaderX = 500;
// The EQ's high knob (its 28-pixel picture) and the top of its pointer at the centre position.
constexpr int kHighKnob[4] = {410, kRowTop + 51, 438, kRowTop + 79};
constexpr int kHighKnobCentre[2] = {424, kRowTop + 65};
constexpr int kHighPointer[2] = {424, kRowTop + 59};
constexpr int kEQPage[4] = {396, kRowTop + 40, 452, kRowTop + 236};
// The EQ's model button and its menu's entries "Classic" and "Xone:92".
constexpr int kModelButton[2] = {420, kRowTop + 28};
constexpr int kClassicEntry[2] = {423, kRowTop + 47};
constexpr int kXoneEntry[2] = {427, kRowTop + 92};
// Deck A's left PFL meter near its foot, which any signal lights.
constexpr int kPFLMeter[2] = {463, kRowTop + 286};

} // namespace

TEST_F(MixerProgram, TheMouseWorksTheBigMixer)
{
    if (xvfbshot::shotPath(kShotVariable) == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    Program* program = nullptr;
    const bool shown = start(program, {}, [](const Shot& s) { return s.accentAt(kCrossfaderCentre, kCrossfaderY); });
    keep("");
    ASSERT_TRUE(shown) << "the mixer never showed its crossfader at the centre";
    // The knobs show their value texts for a moment after the first update; the areas compared
    // below are taken once those are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(m_screen.grab());
    EXPECT_GT(Shot::green(m_screen.at(kCurveA[0], kCurveA[1])), 0x80) << "curve A lit at the centre";
    EXPECT_GT(Shot::red(m_screen.at(kLevelBar[0], kLevelBar[1])), 0x60) << "the level bar shows the open fader";
    const std::vector<uint32_t> knob = m_screen.area(kHighKnob[0], kHighKnob[1], kHighKnob[2], kHighKnob[3]);
    const std::vector<uint32_t> page = m_screen.area(kEQPage[0], kEQPage[1], kEQPage[2], kEQPage[3]);

    // The crossfader to the right end: its grip follows, and curve A goes dark.
    drag(kCrossfaderCentre, kCrossfaderY, 728, kCrossfaderY);
    EXPECT_TRUE(until([](const Shot& s) { return s.accentAt(kCrossfaderRight, kCrossfaderY); }));
    EXPECT_FALSE(m_screen.accentAt(kCrossfaderCentre, kCrossfaderY));
    EXPECT_LT(Shot::green(m_screen.at(kCurveA[0], kCurveA[1])), 0x60);

    // Deck A's fader pulled down: its level bar (the fader position) drops.
    drag(kFaderX, kRowTop + 148, kFaderX, kRowTop + 263);
    EXPECT_TRUE(until([](const Shot& s) { return Shot::red(s.at(kLevelBar[0], kLevelBar[1])) < 0x60; }));

    // The EQ's high knob at the centre points straight up; turned down to its left stop, its
    // pointer leaves the top; a double click puts it back.
    EXPECT_GT(Shot::red(m_screen.at(kHighPointer[0], kHighPointer[1])), 0xC0) << "the pointer stands up at the centre";
    drag(kHighKnobCentre[0], kHighKnobCentre[1], kHighKnobCentre[0], kHighKnobCentre[1] + 200);
    xdotool("mousemove 10 700");
    EXPECT_TRUE(until([](const Shot& s) { return Shot::red(s.at(kHighPointer[0], kHighPointer[1])) < 0x80; }))
        << "the knob turned down still points up";
    keep("-turned.ppm");
    xdotool("mousemove " + std::to_string(kHighKnobCentre[0]) + " " + std::to_string(kHighKnobCentre[1]) +
            " click --repeat 2 --delay 80 1 mousemove 10 700");
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kHighKnob[0], kHighKnob[1], kHighKnob[2], kHighKnob[3]) == knob; }));
    keep("-moved.ppm");

    // The model menu: "Xone:92" shows the four-band page, "Classic" the three-band page again.
    auto chooseModel = [](const int* entry)
    {
        xdotool("mousemove " + std::to_string(kModelButton[0]) + " " + std::to_string(kModelButton[1]) +
                " click 1 sleep 0.5 mousemove " + std::to_string(entry[0]) + " " + std::to_string(entry[1]) +
                " click 1 mousemove 10 700");
    };
    chooseModel(kXoneEntry);
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kEQPage[0], kEQPage[1], kEQPage[2], kEQPage[3]) != page; }));
    keep("-xone.ppm");
    chooseModel(kClassicEntry);
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kEQPage[0], kEQPage[1], kEQPage[2], kEQPage[3]) == page; }));
}

// A tone loaded into deck A and started over OSC, on a private JACK server: deck A's PFL meter
// lights from its foot while deck B's stays dark.
TEST_F(MixerProgram, APlayingDeckLightsItsPFLMeters)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "sox", "oscsend"});
    const std::filesystem::path home = m_dir.path() / "home";
    const std::filesystem::path tone = home / "Music" / "tone.flac";
    std::filesystem::create_directories(tone.parent_path());
    const auto made = testsupport::runCommand(
        {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth", "60", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home, "mixer-test", port);
    programtest::writeFullWindowSettings(home, kWidth, kHeight, "");
    jacktest::JackServer server(44100, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    m_program =
        std::make_unique<Program>(home, programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    ASSERT_TRUE(m_x.open());
    ASSERT_TRUE(waitWhileRunning(*m_program, [&] { return m_x.findWindow("Disqora 3") != 0; }, 120));
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    ASSERT_TRUE(waitWhileRunning(*m_program, [&] { return m_screen.grab() && m_screen.accentAt(kCrossfaderCentre, kCrossfaderY); }, 60))
        << "the mixer never showed";
    EXPECT_LT(Shot::green(m_screen.at(kPFLMeter[0], kPFLMeter[1])), 0x60) << "the meter is lit before any signal";

    auto osc = [&](const std::vector<std::string>& message)
    { EXPECT_TRUE(programtest::sendOsc(port, message)); };
    osc({"/Disqora.Deck0.Load", "s", tone.string()});
    // A start before the load ends is lost: sent again until the meter shows the signal.
    bool lit = false;
    for (int attempt = 0; attempt < 30 && !lit; ++attempt)
    {
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        lit = waitWhileRunning(*m_program, [&] { return m_screen.grab() && Shot::green(m_screen.at(kPFLMeter[0], kPFLMeter[1])) > 0x80; }, 1);
    }
    keep("");
    EXPECT_TRUE(lit) << "deck A's PFL meter never showed the playing tone\n"
                     << testsupport::readFile(home / "Disqora3" / "Disqora DJ Studio 3.log");
    EXPECT_LT(Shot::green(m_screen.at(kPFLMeter[0] + 280, kPFLMeter[1])), 0x60) << "deck B's meter shows a signal";
}

TEST_F(MixerProgram, BothStylesShowBetweenTheirDecks)
{
    if (xvfbshot::shotPath(kShotVariable) == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    // Decks A and B small, C and D big and shown.
    const std::string layout =
        "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout #1;0;1;1;1;1;1;1;1;small;big;0;1;0;1;0;1;1\"/>\n";
    Program* program = nullptr;
    const int smallCrossfaderY = kRowTop + 118;
    const bool shown = start(program, layout, [&](const Shot& s) { return s.accentAt(kCrossfaderCentre, smallCrossfaderY); });
    keep("");
    ASSERT_TRUE(shown) << "the small mixer never showed its crossfader";
    // Below it the big clock section: its BPM field (a dark display) and the panel around it.
    const int clockTop = kRowTop + 140 + 8;
    EXPECT_LT(Shot::red(m_screen.at(700, clockTop + 44)), 0x20);
    EXPECT_NE(m_screen.at(560, clockTop + 60), 0xFF303131u);
    EXPECT_FALSE(m_screen.accentAt(kCrossfaderCentre, clockTop + 266)) << "decks C and D show no crossfader";
}

// At 1920x1080 the decks take the width and the mixer stays in the middle, here with A and B
// big and C and D small: the big master section's crossfader and lit curve A in the upper row, the
// small clock section's BPM field in the lower one and no crossfader there.
TEST_F(MixerProgram, TheWideScreenShowsBothStylesTheOtherWayRound)
{
    if (xvfbshot::shotPath(kShotVariable) == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    const std::string layout =
        "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout #1;0;1;1;1;1;1;1;1;big;small;0;1;0;1;0;1;1\"/>\n";
    constexpr int kMixerLeft = 960 - 92;
    Program* program = nullptr;
    const bool shown = start(program, layout, [](const Shot& s) { return s.accentAt(960, kCrossfaderY); }, 1920, 1080);
    keep("");
    ASSERT_TRUE(shown) << "the big mixer never showed its crossfader in the middle of the screen";
    EXPECT_GT(Shot::green(m_screen.at(kMixerLeft + 54, kRowTop + 203)), 0x80) << "curve A lit at the centre";
    const int clockTop = kRowTop + 300 + 8;
    EXPECT_LT(Shot::red(m_screen.at(kMixerLeft + 132, clockTop + 18)), 0x20) << "the BPM field's dark display";
    EXPECT_NE(m_screen.at(kMixerLeft + 100, clockTop + 110), 0xFF303131u) << "the clock section's panel";
    for (int y = clockTop; y < clockTop + 140; y += 4)
        EXPECT_FALSE(m_screen.accentAt(960, y)) << "decks C and D show no crossfader, at " << y;
}

TEST(MixerOnTheXServer, TheMouseWorksTheBigMixer)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-big.ppm", "MixerProgram.TheMouseWorksTheBigMixer", "1280x800x24");
}

TEST(MixerOnTheXServer, APlayingDeckLightsItsPFLMeters)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-signal.ppm", "MixerProgram.APlayingDeckLightsItsPFLMeters", "1280x800x24");
}

TEST(MixerOnTheXServer, BothStylesShowBetweenTheirDecks)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-styles.ppm", "MixerProgram.BothStylesShowBetweenTheirDecks", "1280x800x24");
}

TEST(MixerOnTheXServer, TheWideScreenShowsBothStylesTheOtherWayRound)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-wide.ppm", "MixerProgram.TheWideScreenShowsBothStylesTheOtherWayRound",
                           "1920x1080x24");
}
