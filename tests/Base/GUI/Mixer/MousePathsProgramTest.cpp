// The right mouse button and typed values as a DJ uses them, in the program on a real X server at
// 1280x800 with a private JACK server: a track of eight tones, one a beat at 120 BPM, plays on
// deck A; a right click on its LOOP button opens the loop-length menu, its "2" makes the loop two
// beats long and LOOP then loops them (the master output holds two or three of the eight tones);
// the right button held on the channel's CUE puts the deck on the headphones' cue only while
// held; with the channel fader closed the cued deck is heard on the headphones' output (the
// stored routing: no master, the monitor on the device's first pair) and the uncued one is not;
// the master BPM field takes a typed tempo and refuses one outside 40 to 250 with a line in
// the log. Then the menus: Escape closes the loop menu and the menu bar's View menu, a right
// press beside the loop menu closes it and holds the CUE it lands on, and a choice lying over the
// track list's heading leaves the list unsorted; CUE> takes the right button; the messages panel
// shows the tooltips of the phase bar, the browser and the footer; the layout's name shows its
// selection; deck A dragged by its handle onto deck C duplicates it there. The mouse and the keys
// are xdotool's.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <tuple>

// The JACK servers of this test program live in a /dev/shm of its own: MixerProgramTest.cpp makes
// it before main starts.

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_MOUSEPATHS_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr unsigned kRate = 44100;
// The tones of the eight beats of each bar of the track.
constexpr int kTones = 8;
double toneOf(int beat)
{
    return 400.0 + 150.0 * beat;
}

// Decks A and B big, C and D small below them, the mixer's clock section between C and D.
const std::string kLayout =
    "  <Entry Name=\"View.ScreenSet.0\" Type=\"7\" Value=\"Layout #1;0;1;1;1;1;1;1;1;big;small;0;1;0;1;0;1;1\"/>\n";

// Places on the screen, from the forms: deck A's form right of the row's spacer under the header
// (44), the details row (88) and the bar (8); its control bar (form 75) at 8,248 in the deck,
// whose five buttons share its width; deck A's channel strip (form 28) and its CUE button at
// 20,112 (the strip at 456); the small clock section (form 88) in the lower row and its BPM field
// at 60,8 (the section at 545, the row at 470).
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;
constexpr int kLoop[2] = {214, kRowTop + 248 + 22};
constexpr int kCue[2] = {500, kRowTop + 112 + 10};
// A spot of the CUE button's face left of its caption, away from the pointer.
constexpr int kCueFace[2] = {484, kRowTop + 112 + 6};
constexpr int kBPMField[2] = {650, 487};
// The loop menu's entry "2", the sixth of thirteen, under the menu's top left corner at the button.
constexpr int kLoopTwo[2] = {200, 500};
// The menu bar's View title.
constexpr int kViewMenu[2] = {100, 10};
// Deck D's LOOP; its menu's "1/2", which lies over the track list's heading, and the heading's
// "Label" column under the menu.
constexpr int kLoopD[2] = {1152, 593};
constexpr int kLoopDHalf[2] = {1140, 627};
constexpr int kHeadingUnderMenu[2] = {1110, 629};
// CUE> of deck A's control bar, deck A's handle (its letter), deck C's title and the layout's name.
constexpr int kBarCuePlay[2] = {100, 431};
constexpr int kHandleA[2] = {29, 184};
constexpr int kDeckCTitle[2] = {44, 477};
constexpr int kLayoutName[2] = {607, 44};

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

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The tones of the track that sound in a stretch: those with at least a tenth of the loudest's power.
int tonesIn(const std::vector<float>& x, size_t from, size_t to)
{
    double power[kTones];
    double loudest = 0;
    for (int k = 0; k < kTones; ++k)
        loudest = std::max(loudest, power[k] = powerAt(x, from, to, toneOf(k)));
    int n = 0;
    for (int k = 0; k < kTones; ++k)
        n += loudest > 0 && power[k] > loudest / 10 ? 1 : 0;
    return n;
}

// The menu's face: the skin's button face, which nothing under it (deck C's waveform) shows.
bool menuFace(uint32_t pixel)
{
    return pixel == 0xff34373c;
}

class MousePathsProgram : public TempFolderTest
{
protected:
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    void keep(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        if (screengrab::grab(0, 0, kWidth, kHeight, pixels))
            xvfbshot::writePPM(std::string(xvfbshot::shotPath(kShotVariable)) + name, pixels.data(), kWidth, kHeight);
    }
    void xdotool(const std::string& arguments) { ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments; }
    std::string log() const { return testsupport::readFile(home() / "Disqora3" / "Disqora DJ Studio 3.log"); }
};

} // namespace

TEST_F(MousePathsProgram, TheRightButtonAndTypedValuesWork)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "sox", "oscsend"});

    // A minute of eight-beat bars at 120 BPM: each beat a short tone of its own.
    const std::filesystem::path music = home() / "Music";
    std::filesystem::create_directories(music);
    std::vector<std::string> bar{"sox"};
    for (int k = 0; k < kTones; ++k)
    {
        const std::string beat = (m_dir.path() / ("beat" + std::to_string(k) + ".wav")).string();
        const auto made = testsupport::runCommand({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", beat,
                                                   "synth", "0.12", "sine", std::to_string(int(toneOf(k))), "fade", "0",
                                                   "0.12", "0.03", "pad", "0", "0.38", "vol", "0.7"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        bar.push_back(beat);
    }
    bar.push_back((m_dir.path() / "bar.wav").string());
    ASSERT_EQ(testsupport::runCommand(bar).exitCode, 0);
    const std::filesystem::path track = music / "Tone Steps.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", bar.back(), track.string(), "repeat", "14"}).exitCode, 0);

    // OSC on at a port of the test's choice, for loading and starting the deck.
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home(), "paths-test", port, "i\tLog.Verbosity\t3\n");
    // The device and its routing as a DJ with headphones only stores them: no master, the monitor
    // on the device's first pair.
    jacktest::JackServer server(kRate, 256);
    std::string routing = programtest::settingsEntry("Audio.DeviceName", 3, server.deviceName());
    const char* sides[2] = {"Left", "Right"};
    for (const char* output : {"Master", "Monitor", "Booth", "Record"})
        for (int side = 0; side < 2; ++side)
            routing += programtest::settingsEntry(
                ("Routing.Out.Internal." + std::string(output) + "." + sides[side]).c_str(), 1,
                std::string(output) == "Monitor" ? std::to_string(side) : "-1");
    programtest::writeFullWindowSettings(home(), kWidth, kHeight, kLayout + routing);
    auto osc = [&](const std::vector<std::string>& message)
    { EXPECT_TRUE(programtest::sendOsc(port, message)); };

    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    Program program(home(), programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    auto whileRunning = [&](auto&& done, int seconds) { return waitWhileRunning(program, done, seconds); };
    XServer x;
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(whileRunning([&] { return x.findWindow("Disqora 3") != 0; }, 120)) << "the main window never showed";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    // The device's first port: the monitor, which at its default mix carries the master too.
    jacktest::TestClient master("paths-master", kRate * 200);
    ASSERT_TRUE(master.ok());
    ASSERT_TRUE(master.connectWithin("Disqora:out_1", master.port("in"), 30));
    master.record(true);
    // The last quarter second of a recording.
    auto level = [](const jacktest::TestClient& client)
    {
        const size_t end = client.recorded();
        return end < kRate / 4 ? 0.0 : rms(client.samples(), end - kRate / 4, end);
    };
    // The tones of the next three seconds of the master output.
    auto nextTones = [&]
    {
        const size_t from = master.recorded();
        EXPECT_TRUE(master.waitFor(from + 3 * kRate, 60));
        return tonesIn(master.samples(), from, from + 3 * kRate);
    };

    // Loaded and analysed (its stripe shows), then started over OSC until the master sounds.
    ASSERT_TRUE(whileRunning([&] { return testsupport::udpPortBound(port); }, 60)) << "the OSC port never opened";
    osc({"/Disqora.Deck0.Load", "s", track.string()});
    auto stripe = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) > 0x90; };
    ASSERT_TRUE(whileRunning([&] { return programtest::countPixels(18, kRowTop + 178, 300, 28, stripe) > 100; }, 120))
        << "deck A never showed the analysed track\n" << log();
    bool playing = false;
    for (int attempt = 0; attempt < 30 && !playing; ++attempt)
    {
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        playing = whileRunning([&] { return level(master) > 0.01; }, 1);
    }
    ASSERT_TRUE(playing) << "deck A never sounded on the master output\n" << log();
    EXPECT_GE(nextTones(), 5) << "three seconds of the playing track hold most of its tones";

    // 1. LOOP, right click: the loop-length menu; its "2" makes the loop two beats long, and LOOP
    // then loops two beats of the playing deck.
    xdotool("mousemove " + std::to_string(kLoop[0]) + " " + std::to_string(kLoop[1]) + " click 3");
    ASSERT_TRUE(whileRunning([&] { return menuFace(programtest::screenPixel(kLoopTwo[0] + 8, kLoopTwo[1] - 6)); }, 20))
        << "the right click on LOOP opened no menu";
    keep("-1-loop-menu.ppm");
    EXPECT_GE(nextTones(), 5) << "the right click set a loop";
    xdotool("mousemove " + std::to_string(kLoopTwo[0]) + " " + std::to_string(kLoopTwo[1]) + " click 1 sleep 0.5 mousemove " +
            std::to_string(kLoop[0]) + " " + std::to_string(kLoop[1]) + " click 1 mousemove 10 790");
    ASSERT_TRUE(whileRunning([&] { return level(master) > 0.01; }, 20)) << "deck A fell silent";
    // Three seconds of the loop: two beats' tones (a third's tail where the loop began inside
    // it), sounding all through.
    const size_t from = master.recorded();
    EXPECT_LE(nextTones(), 3) << "a two-beat loop plays two beats' tones";
    for (size_t at = from; at + kRate / 2 <= from + 3 * kRate; at += kRate / 2)
        EXPECT_GT(rms(master.samples(), at, at + kRate / 2), 0.01) << "a gap " << double(at - from) / kRate << " s into the loop";
    keep("-2-looping.ppm");

    // 2. CUE, right button held on deck A: the deck's headphone cue is on while the button is down
    // (the button shows the cue's state; it lights in the accent) and off once it is up.
    auto cueOn = []
    {
        const uint32_t p = programtest::screenPixel(kCueFace[0], kCueFace[1]);
        return ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0x60;
    };
    ASSERT_FALSE(cueOn()) << "the cue is on before the button is touched";
    xdotool("mousemove " + std::to_string(kCue[0]) + " " + std::to_string(kCue[1]) + " mousedown 3");
    EXPECT_TRUE(whileRunning(cueOn, 20)) << "the held CUE left the cue off";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(cueOn()) << "the cue ended while the button was held";
    keep("-3-cue-held.ppm");
    xdotool("mouseup 3 mousemove 10 790");
    EXPECT_TRUE(whileRunning([&] { return !cueOn(); }, 20)) << "the cue stayed on after the release";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_FALSE(cueOn()) << "the cue came back on its own";
    keep("-4-cue-released.ppm");

    // The headphones as the program routes them by default (no master, the monitor on the
    // device's first pair): with deck A's fader closed only its cue brings it to them, while the
    // right button holds CUE, and from a left click on CUE to the next.
    osc({"/Disqora.Deck0.Volume", "f", "0.0"});
    EXPECT_TRUE(whileRunning([&] { return level(master) < 0.002; }, 20)) << "the closed fader left deck A on the monitor";
    xdotool("mousemove " + std::to_string(kCue[0]) + " " + std::to_string(kCue[1]) + " mousedown 3");
    EXPECT_TRUE(whileRunning(cueOn, 20)) << "the held CUE left the cue off";
    EXPECT_TRUE(whileRunning([&] { return level(master) > 0.01; }, 20)) << "the held cue does not bring the deck to the monitor";
    xdotool("mouseup 3 mousemove 10 790");
    EXPECT_TRUE(whileRunning([&] { return level(master) < 0.002; }, 20)) << "the released cue left the deck on the monitor";
    xdotool("mousemove " + std::to_string(kCue[0]) + " " + std::to_string(kCue[1]) + " click 1 mousemove 10 790");
    EXPECT_TRUE(whileRunning(cueOn, 20)) << "the click left the cue off";
    EXPECT_TRUE(whileRunning([&] { return level(master) > 0.01; }, 20)) << "the cued deck is not heard on the monitor";
    EXPECT_GE(nextTones(), 1) << "the monitor carries the deck's tones";
    keep("-4b-cued-fader-closed.ppm");
    xdotool("mousemove " + std::to_string(kCue[0]) + " " + std::to_string(kCue[1]) + " click 1 mousemove 10 790");
    EXPECT_TRUE(whileRunning([&] { return !cueOn(); }, 20)) << "the second click left the cue on";
    EXPECT_TRUE(whileRunning([&] { return level(master) < 0.002; }, 20)) << "the monitor still carries the uncued deck";
    osc({"/Disqora.Deck0.Volume", "f", "1.0"});

    // 3. The master BPM field: a click selects its text, so "128" and Return set the master
    // tempo (not 120128); after a double click "300" is refused with a line in the log that names
    // what was typed, and the field keeps 128.
    auto typeTempo = [&](const char* text, int clicks)
    {
        xdotool("mousemove " + std::to_string(kBPMField[0]) + " " + std::to_string(kBPMField[1]) + " click --repeat " +
                std::to_string(clicks) + " --delay 120 1 sleep 0.3 type --delay 80 " + text);
        xdotool("key Return mousemove 10 790");
    };
    auto field = [&]
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(kBPMField[0] - 40, kBPMField[1] - 10, 80, 20, pixels);
        return pixels;
    };
    const std::vector<uint32_t> before = field();
    typeTempo("128", 1);
    EXPECT_TRUE(whileRunning([&] { return field() != before; }, 20)) << "the field still shows the old tempo";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<uint32_t> typed = field();
    keep("-5-tempo-typed.ppm");
    typeTempo("300", 2);
    EXPECT_TRUE(whileRunning([&] { return log().find("of 300 BPM is outside 40 to 250 BPM and is refused") != std::string::npos; }, 20))
        << log();
    const std::string refused = "of 300 BPM is outside 40 to 250 BPM and is refused";
    EXPECT_EQ(log().find("is refused"), log().find(refused) + refused.size() - 10) << "128 after a click was refused\n" << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(field() == typed) << "the refused tempo changed the field";
    keep("-6-tempo-refused.ppm");

    // 4. Menus close with Escape and with a press beside them that still reaches what lies there:
    // the loop menu, the View menu of the menu bar, and the loop menu again, closed by the right
    // button held on the channel's CUE, which holds the cue as it does with no menu open.
    // "2" is the chosen length now, which the menu highlights: the face between rows above it.
    const auto loopMenuShown = [] { return menuFace(programtest::screenPixel(kLoopTwo[0] + 8, kLoopTwo[1] - 36)); };
    xdotool("mousemove " + std::to_string(kLoop[0]) + " " + std::to_string(kLoop[1]) + " click 3");
    ASSERT_TRUE(whileRunning(loopMenuShown, 20)) << "the right click on LOOP opened no menu";
    xdotool("key Escape");
    EXPECT_TRUE(whileRunning([&] { return !loopMenuShown(); }, 20)) << "Escape left the loop menu open";
    const uint32_t underView = programtest::screenPixel(kViewMenu[0] + 10, kViewMenu[1] + 40);
    xdotool("mousemove " + std::to_string(kViewMenu[0]) + " " + std::to_string(kViewMenu[1]) + " click 1");
    ASSERT_TRUE(whileRunning([&] { return programtest::screenPixel(kViewMenu[0] + 10, kViewMenu[1] + 40) != underView; }, 20))
        << "the View menu never opened";
    keep("-7-view-menu.ppm");
    xdotool("key Escape");
    EXPECT_TRUE(whileRunning([&] { return programtest::screenPixel(kViewMenu[0] + 10, kViewMenu[1] + 40) == underView; }, 20))
        << "Escape left the View menu open";
    xdotool("mousemove " + std::to_string(kLoop[0]) + " " + std::to_string(kLoop[1]) + " click 3");
    ASSERT_TRUE(whileRunning(loopMenuShown, 20)) << "the right click on LOOP opened no menu";
    xdotool("mousemove " + std::to_string(kCue[0]) + " " + std::to_string(kCue[1]) + " mousedown 3");
    EXPECT_TRUE(whileRunning([&] { return !loopMenuShown(); }, 20)) << "the press beside the loop menu left it open";
    EXPECT_TRUE(whileRunning(cueOn, 20)) << "the right button held on CUE beside the open menu held no cue";
    keep("-8-cue-held-past-menu.ppm");
    xdotool("mouseup 3 mousemove 10 790");
    EXPECT_TRUE(whileRunning([&] { return !cueOn(); }, 20)) << "the cue stayed on after the release";

    // 5. A choice lying over another control reaches only the menu: deck D's loop menu lies over
    // the track list's heading, and its "1/2" there sets the loop length without sorting the list
    // by the column under it.
    auto heading = [] { return programtest::screenPixel(kHeadingUnderMenu[0], kHeadingUnderMenu[1]); };
    const uint32_t headingBefore = heading();
    std::vector<uint32_t> loopD;
    screengrab::grab(kLoopD[0] - 14, kLoopD[1] - 6, 28, 12, loopD);
    xdotool("mousemove " + std::to_string(kLoopD[0]) + " " + std::to_string(kLoopD[1]) + " click 3");
    ASSERT_TRUE(whileRunning([] { return menuFace(programtest::screenPixel(kLoopDHalf[0] + 6, kLoopDHalf[1] - 8)); }, 20))
        << "the right click on deck D's LOOP opened no menu";
    keep("-9-menu-over-heading.ppm");
    xdotool("mousemove " + std::to_string(kLoopDHalf[0]) + " " + std::to_string(kLoopDHalf[1]) + " click 1 sleep 0.3 mousemove 640 790");
    EXPECT_TRUE(whileRunning(
        [&]
        {
            std::vector<uint32_t> now;
            screengrab::grab(kLoopD[0] - 14, kLoopD[1] - 6, 28, 12, now);
            return now != loopD;
        },
        20))
        << "the choice did not reach deck D's loop length";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(heading(), headingBefore) << "the release of the choice sorted the track list";
    keep("-10-heading-untouched.ppm");

    // 6. CUE> on deck A's control bar takes the right button: held, it holds "Deck Cue/Play",
    // which the button shows while it is down.
    std::vector<uint32_t> cuePlayUp;
    screengrab::grab(kBarCuePlay[0] - 20, kBarCuePlay[1] - 8, 40, 16, cuePlayUp);
    auto cuePlayFace = [&]
    {
        std::vector<uint32_t> now;
        screengrab::grab(kBarCuePlay[0] - 20, kBarCuePlay[1] - 8, 40, 16, now);
        return now;
    };
    xdotool("mousemove " + std::to_string(kBarCuePlay[0]) + " " + std::to_string(kBarCuePlay[1]) + " mousedown 3");
    EXPECT_TRUE(whileRunning([&] { return cuePlayFace() != cuePlayUp; }, 20)) << "the right button held on CUE> did nothing";
    keep("-11-cue-play-held.ppm");
    xdotool("mouseup 3 mousemove 640 790");
    EXPECT_TRUE(whileRunning([&] { return cuePlayFace() == cuePlayUp; }, 20)) << "CUE> stayed down after the release";

    // 7. Tooltips: with the pointer where nothing has one the messages panel is empty; over the
    // controls the table describes in the phase bar, the browser's search field and tree, the
    // pre-listen player and the footer it shows their text.
    auto messageText = [] { return programtest::countPixels(14, 96, 350, 44, [](uint32_t p) { return ((p >> 8) & 0xFF) > 0xB0; }); };
    for (const auto& [x, y, what] : std::vector<std::tuple<int, int, const char*>>{
             {187, 390, "SYNC"}, {83, 634, "the search field"}, {90, 664, "the tree"}, {23, 708, "the pre-listen player"},
             {1240, 786, "the footer's ABOUT"}})
    {
        xdotool("mousemove 800 110");
        EXPECT_TRUE(whileRunning([&] { return messageText() < 10; }, 20)) << "the messages panel kept a text";
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        EXPECT_TRUE(whileRunning([&] { return messageText() > 40; }, 20)) << what << " shows no text in the messages panel";
    }
    keep("-12-tooltip.ppm");

    // 8. The layout's name, double-clicked, shows its selection.
    xdotool("mousemove " + std::to_string(kLayoutName[0]) + " " + std::to_string(kLayoutName[1]) + " click --repeat 2 --delay 120 1");
    EXPECT_TRUE(whileRunning([] { return programtest::countPixels(kLayoutName[0] - 90, kLayoutName[1] - 8, 180, 16,
                                                                  [](uint32_t p) { return (p & 0xFFFFFF) == 0x2C4F7A; }) > 40; },
                             20))
        << "the selected name shows no selection";
    keep("-13-name-selected.ppm");
    xdotool("key Escape mousemove 640 790");

    // 9. Deck A dragged by its handle onto deck C: deck C takes deck A's track (its title shows
    // beside the letter, where an empty deck shows none).
    auto titleC = [] { return programtest::countPixels(kDeckCTitle[0], kDeckCTitle[1], 100, 14, [](uint32_t p) { return ((p >> 8) & 0xFF) > 0xB0; }); };
    EXPECT_LT(titleC(), 5);
    auto stripeC = [&] { return titleC() > 30; };
    xdotool("mousemove " + std::to_string(kHandleA[0]) + " " + std::to_string(kHandleA[1]) + " mousedown 1 mousemove " +
            std::to_string(kHandleA[0] + 10) + " " + std::to_string(kHandleA[1] + 10) + " sleep 0.2 mousemove 100 520 sleep 0.2 mousemove 110 522 sleep 0.2 mouseup 1");
    EXPECT_TRUE(whileRunning(stripeC, 60)) << "deck A dropped on deck C did not duplicate it there\n" << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    keep("-14-deck-duplicated.ppm");
    keep("");
}

TEST(MousePathsOnTheXServer, TheRightButtonAndTypedValuesWork)
{
    xvfbshot::runOnXServer(kShotVariable, "mouse-paths.ppm", "MousePathsProgram.TheRightButtonAndTypedValuesWork",
                           "1280x800x24");
}
