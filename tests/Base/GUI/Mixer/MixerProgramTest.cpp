// The mixer in the program as a user meets it, on a real X server at 1280x800: between decks A
// and B in the big style, and in a layout with A and B small and C and D big; the mouse (xdotool)
// drags the crossfader, a channel fader and an EQ knob, resets the knob with a double click and
// switches the EQ model through its menu. Screens are compared at chosen pixels and areas.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using programtest::kMenuBar;
using programtest::Program;
using programtest::waitFor;
using programtest::XServer;

namespace
{

constexpr const char* kShotVariable = "DISQORA_MIXER_SHOT";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Where the first deck row starts on the screen: menu strip, header 44, messages row 88, bar 8.
// The pointer is moved off a control after its clicks: a knob under it shows its value text.
constexpr int kRowTop = kMenuBar + 44 + 88 + 8;

struct Shot
{
    std::vector<uint32_t> pixels;
    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, pixels); }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * kWidth + size_t(x)]; }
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
    bool start(Program*& program, const std::string& settings, const std::function<bool(const Shot&)>& ready)
    {
        m_program = std::make_unique<Program>(m_dir.path() / "home", kWidth, kHeight, settings);
        program = m_program.get();
        if (!m_x.open() || !waitFor([&] { return m_program->running() && m_x.findWindow("Disqora 3") != 0; }, 120))
            return false;
        return waitFor([&] { return m_screen.grab() && ready(m_screen); }, 60);
    }
    template <class Fn> bool until(Fn&& done)
    {
        return waitFor([&] { return m_screen.grab() && done(m_screen); }, 20);
    }
    void keep(const char* name)
    {
        const std::string path = std::string(xvfbshot::shotPath(kShotVariable)) + name;
        xvfbshot::writePPM(path, m_screen.pixels.data(), kWidth, kHeight);
    }

    XServer m_x;
    std::unique_ptr<Program> m_program;
    Shot m_screen;
};

// The big style's controls on the screen (mixer at x 532, EQ of deck A at 404, channel at 464).
constexpr int kCrossfaderY = kRowTop + 266;
constexpr int kCrossfaderCentre = 640;
constexpr int kCrossfaderRight = 720;
constexpr int kCurveA[2] = {602, kRowTop + 211};
constexpr int kLevelBar[2] = {478, kRowTop + 148};
constexpr int kHighKnob[4] = {418, kRowTop + 40, 446, kRowTop + 68};
constexpr int kEQPage[4] = {404, kRowTop + 40, 460, kRowTop + 236};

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
    drag(496, kRowTop + 143, 496, kRowTop + 258);
    EXPECT_TRUE(until([](const Shot& s) { return Shot::red(s.at(kLevelBar[0], kLevelBar[1])) < 0x60; }));

    // The EQ's high knob turned, then reset by a double click.
    drag(432, kRowTop + 54, 432, kRowTop - 12);
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kHighKnob[0], kHighKnob[1], kHighKnob[2], kHighKnob[3]) != knob; }));
    xdotool("mousemove 432 " + std::to_string(kRowTop + 54) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kHighKnob[0], kHighKnob[1], kHighKnob[2], kHighKnob[3]) == knob; }));
    keep("-moved.ppm");

    // The model menu: "Xone:92" shows the four-band page, "Classic" the three-band page again.
    xdotool("mousemove 428 " + std::to_string(kRowTop + 28) + " click 1 sleep 0.5 mousemove 435 " +
            std::to_string(kRowTop + 92) + " click 1 mousemove 10 700");
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kEQPage[0], kEQPage[1], kEQPage[2], kEQPage[3]) != page; }));
    keep("-xone.ppm");
    xdotool("mousemove 428 " + std::to_string(kRowTop + 28) + " click 1 sleep 0.5 mousemove 431 " +
            std::to_string(kRowTop + 47) + " click 1 mousemove 10 700");
    EXPECT_TRUE(until([&](const Shot& s) { return s.area(kEQPage[0], kEQPage[1], kEQPage[2], kEQPage[3]) == page; }));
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

TEST(MixerOnTheXServer, TheMouseWorksTheBigMixer)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-big.ppm", "MixerProgram.TheMouseWorksTheBigMixer", "1280x800x24");
}

TEST(MixerOnTheXServer, BothStylesShowBetweenTheirDecks)
{
    xvfbshot::runOnXServer(kShotVariable, "mixer-styles.ppm", "MixerProgram.BothStylesShowBetweenTheirDecks", "1280x800x24");
}
