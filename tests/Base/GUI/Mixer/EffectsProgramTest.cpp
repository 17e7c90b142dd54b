// The effects as a DJ meets them, in one program start on a real X server at 1280x800 with a
// private JACK server: a track of noise bursts plays on deck A, and each effect is picked from the
// menu of deck A's effect panel and then of the master effect panel, switched on with the panel's
// On button (the slicer's Action held), shown on, and heard in the captured output (outputs 1/2,
// where the first start puts the master) at its start values;
// the resonant filter's frequency knob is also dragged to its lowest position, and a double click
// puts it back. The output is measured as tests/support/EffectAudibility.h says.
#include "tests/support/EffectAudibility.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

// The JACK servers of this test program live in a /dev/shm of its own: MixerProgramTest.cpp
// makes it before main starts.

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;

namespace
{

constexpr const char* kShotVariable = "DISQORA_EFFECTS_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// The first deck row: menu strip, header 44, messages row 88, bar 8. Deck A's effect panel
// stands at x 336 in it, the mixer's master section at 548.
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;
constexpr int kDeckPanel = 336;
constexpr int kMaster = 548;

// One panel's places on the screen: its effect button, the first entry of the menu it opens and
// the entries' pitch, its On button, its second button (the slicer's Action) and its third knob.
struct Panel
{
    const char* name;
    int selector[2];
    int firstEntry[2];
    int on[2];
    int second[2];
    int knob3[2];
};
constexpr int kEntryPitch = 15;
constexpr Panel kDeckA{"deck A", {kDeckPanel + 28, kRowTop + 28}, {kDeckPanel + 24, kRowTop + 47},
                       {kDeckPanel + 28, kRowTop + 274}, {kDeckPanel + 28, kRowTop + 250}, {kDeckPanel + 28, kRowTop + 158}};
constexpr Panel kMasterPanel{"the master", {kMaster + 148, kRowTop + 12}, {kMaster + 144, kRowTop + 31},
                             {kMaster + 138, kRowTop + 82}, {kMaster + 46, kRowTop + 82}, {kMaster + 92, kRowTop + 46}};

// The effects in the menu's order; the slicer sounds while its Action is held.
struct Effect
{
    const char* name;
    int entry;
    bool action;
};
constexpr Effect kEffects[] = {{"Filter X6", 0, false}, {"Filter:92", 1, false}, {"Delay", 2, false},
                               {"Reverb", 3, false},    {"Flanger", 4, false},   {"Stuttrix", 5, true}};
constexpr int kNoEffect = 6;

void xdotool(const std::string& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

std::string at(const int* point)
{
    return std::to_string(point[0]) + " " + std::to_string(point[1]);
}

class EffectsProgram : public TempFolderTest
{
protected:
    void keep(const char* name)
    {
        std::vector<uint32_t> pixels;
        if (screengrab::grab(0, 0, kWidth, kHeight, pixels))
            xvfbshot::writePPM(std::string(xvfbshot::shotPath(kShotVariable)) + name, pixels.data(), kWidth, kHeight);
    }
};

} // namespace

TEST_F(EffectsProgram, EveryEffectIsHeardAtItsStartValuesFromItsPanel)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "sox", "oscsend"});
    const std::filesystem::path home = m_dir.path() / "home";
    const std::filesystem::path track = home / "Music" / "bursts.wav";
    std::filesystem::create_directories(track.parent_path());
    ASSERT_EQ(effecttest::makeBurstTrack(m_dir.path(), track, 240), "");
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home, "effects-test", port);
    programtest::writeFullWindowSettings(home, kWidth, kHeight, "");
    jacktest::JackServer server(effecttest::kRate, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    Program program(home, programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(waitWhileRunning(program, [&] { return x.findWindow("Disqora 3") != 0; }, 120)) << "no main window";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    programtest::waitWhileLoading();

    jacktest::TestClient capture("effects-capture", effecttest::kRate * 400);
    ASSERT_TRUE(capture.ok());
    ASSERT_TRUE(capture.connectWithin("Disqora:out_1", capture.port("in"), 30));
    capture.record(true);
    const std::vector<float>& out = capture.samples();
    auto listen = [&](double seconds)
    { return capture.waitFor(capture.recorded() + size_t(seconds * effecttest::kRate), int(seconds * 4) + 30); };
    auto lastSeconds = [&](double seconds)
    {
        const size_t n = size_t(seconds * effecttest::kRate);
        return effecttest::measure(out.data() + capture.recorded() - n, n);
    };

    auto osc = [&](const std::vector<std::string>& message)
    { EXPECT_TRUE(programtest::sendOsc(port, message)); };
    osc({"/Disqora.Deck0.Load", "s", track.string()});
    // A start before the load ends is lost: sent again until the output carries the bursts.
    bool playing = false;
    for (int attempt = 0; attempt < 30 && !playing; ++attempt)
    {
        osc({"/Disqora.Deck0.Start", "f", "1.0"});
        ASSERT_TRUE(listen(1.0));
        playing = lastSeconds(1.0).loudest > -40.0;
    }
    keep("");
    ASSERT_TRUE(playing) << "deck A never played\n" << testsupport::readFile(home / "Disqora3" / "Disqora DJ Studio 3.log");
    ASSERT_TRUE(listen(2.0));
    const effecttest::Measure without = lastSeconds(2.0);
    ASSERT_GT(without.silent, 0.5) << "the gaps between the bursts are silent";

    // A button's face left of its label, where only its own state shows.
    auto face = [&](const int* button)
    {
        std::vector<uint32_t> pixel;
        return screengrab::grab(button[0] - 16, button[1], 1, 1, pixel) ? pixel[0] : 0u;
    };
    auto choose = [&](const Panel& panel, int entry)
    {
        const int item[2] = {panel.firstEntry[0], panel.firstEntry[1] + entry * kEntryPitch};
        xdotool("mousemove " + at(panel.selector) + " click 1 sleep 0.5 mousemove " + at(item) +
                " click 1 mousemove 10 700");
    };
    for (const Panel* slot : {&kDeckA, &kMasterPanel})
        for (const Effect& effect : kEffects)
        {
            const Panel& panel = *slot;
            SCOPED_TRACE(std::string(effect.name) + " on " + panel.name);
            choose(panel, effect.entry);
            ASSERT_TRUE(listen(0.6));
            const uint32_t offFace = face(panel.on);
            if (effect.action)
                xdotool("mousemove " + at(panel.second) + " mousedown 1");
            else
                xdotool("mousemove " + at(panel.on) + " click 1 mousemove 10 700");
            ASSERT_TRUE(listen(3.0));
            const effecttest::Measure with = lastSeconds(2.0);
            EXPECT_TRUE(effecttest::heard(without, with))
                << effecttest::describe(without, with);
            if (!effect.action)
                EXPECT_NE(face(panel.on), offFace) << "the On button does not show that it is on";
            if (slot == &kMasterPanel && effect.entry == 2)
                keep("-master.ppm");
            if (effect.entry == 1 && slot == &kDeckA)
            {
                // The frequency knob dragged down to its stop: the low-pass falls from about 1 kHz
                // to about 40 Hz, and 1 kHz against 50 Hz with it; a double click puts it back.
                const auto tilt = [](const effecttest::Measure& m)
                { return effecttest::bandLevel(m, 1000.0) - effecttest::bandLevel(m, 50.0); };
                const double atStart = tilt(with);
                keep("-filter.ppm");
                xdotool("mousemove " + at(panel.knob3) + " mousedown 1 sleep 0.2 mousemove_relative 0 100 sleep 0.2 "
                        "mousemove_relative 0 100 sleep 0.2 mouseup 1 mousemove 10 700");
                ASSERT_TRUE(listen(2.0));
                EXPECT_LT(tilt(lastSeconds(1.0)), atStart - 20.0) << "the frequency knob did not reach the filter";
                xdotool("mousemove " + at(panel.knob3) + " click --repeat 2 --delay 80 1 mousemove 10 700");
                ASSERT_TRUE(listen(2.0));
                EXPECT_NEAR(tilt(lastSeconds(1.0)), atStart, 3.0) << "the double click did not restore the knob";
            }
            if (effect.action)
                xdotool("mouseup 1 mousemove 10 700");
            else
                xdotool("mousemove " + at(panel.on) + " click 1 mousemove 10 700");
        }
    // "No FX" on both slots gives the track back as it is.
    choose(kDeckA, kNoEffect);
    choose(kMasterPanel, kNoEffect);
    ASSERT_TRUE(listen(3.0));
    EXPECT_FALSE(effecttest::heard(without, lastSeconds(2.0)));
}

TEST(EffectsOnTheXServer, EveryEffectIsHeardAtItsStartValuesFromItsPanel)
{
    xvfbshot::runOnXServer(kShotVariable, "effects.ppm", "EffectsProgram.EveryEffectIsHeardAtItsStartValuesFromItsPanel",
                           "1280x800x24");
}
