// The program as a DJ meets the decks, on a real X server at 1280x800: a track loaded into deck A
// over OSC shows its waveform, stripe, title, times and tempo; a click on the deck's play button
// starts it, and the waveform scrolls while the header stands still.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

namespace
{

constexpr const char* kShotVariable = "DISQORA_DECKS_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
using programtest::kMenuBar;
constexpr uint32_t kFrame = 0xFF303131;

// Deck A's form in the first layout: right of the row's 8-pixel spacer, under the header (44),
// the details row (88) and the upper bar (8).
constexpr int kDeckLeft = 8, kDeckTop = kMenuBar + 140;
// Its parts, from the big deck form's source (34), measured from its edges, as the row gives the
// form the width the mixer leaves: the waveform (sub-form 2 at 8,44, the display 128 high and 28
// short of the sub-form's right edge), the stripe (10,178, 28 high), the title (44,6), the times
// and tempo (right-aligned, 72 wide) and the play button (the bar at 8,248, its first fifth).
constexpr int kWaveLeft = kDeckLeft + 8, kWaveTop = kDeckTop + 44, kWaveHeight = 128;
constexpr int kStripeLeft = kDeckLeft + 10, kStripeTop = kDeckTop + 178;
constexpr int kBarTop = kDeckTop + 248;
// The pitch fader's form (94) right of the deck.
constexpr int kPitchWidth = 28;
// Deck A's channel strip lies between its pitch fader and the mixer's middle section.
constexpr int kStripRight = 530;

using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;

bool bright(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xB0 && ((pixel >> 8) & 0xFF) > 0xB0 && (pixel & 0xFF) > 0xB0;
}

// The stripe's light envelope.
bool stripeEnvelope(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) > 0x90;
}

// A lit segment of a level meter (its green; unlit segments are far darker).
bool litMeter(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) < 0x90;
}

// The waveform's envelopes in scheme 0: the first alone (0xf4c400) or the second, half
// transparent, laid over it (0xc09a18). The lead-in's reds, the beat lines and the needle are not.
bool envelope(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) > 0x80 && (pixel & 0xFF) < 0x40;
}

class Screen
{
public:
    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, m_pixels); }
    uint32_t at(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }
    int count(int left, int top, int width, int height, bool (*test)(uint32_t)) const
    {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    bool sameArea(const Screen& other, int left, int top, int width, int height) const
    {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                if (at(x, y) != other.at(x, y))
                    return false;
        return true;
    }
    // Envelope pixels off the middle row, where silence (or a stripe still to come) draws its flat
    // line.
    int offMiddle(int left, int top, int width, int height, bool (*is)(uint32_t)) const
    {
        const int middle = top + (height - 1) / 2;
        return count(left, top, width, middle - 2 - top, is) + count(left, middle + 3, width, top + height - middle - 3, is);
    }
    void write(const std::string& path) const { xvfbshot::writePPM(path, m_pixels.data(), kWidth, kHeight); }

private:
    std::vector<uint32_t> m_pixels;
};

class DeckProgram : public TempFolderTest
{
protected:
    void run()
    {
        SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"sox", "oscsend", "xdotool"});
        const char* shot = xvfbshot::shotPath(kShotVariable);
        const std::filesystem::path home = m_dir.path() / "home";
        std::filesystem::create_directories(home / "Music");
        // Two minutes of plucked quarter notes at 120 BPM over a swelling pad.
        const std::filesystem::path track = home / "Music" / "Pluck Study.wav";
        const auto made = testsupport::runCommand(
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track.string(), "synth", "0.5", "pluck", "C2", "fade",
             "0", "0.5", "0.45", "repeat", "239", "vol", "0.8"});
        ASSERT_EQ(made.exitCode, 0) << made.output;

        // OSC on at a port of the test's choice, as the OSC preferences store it.
        const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(port, 0);
        programtest::writeOscPreferences(home, "deck-test", port, "i\tLog.Verbosity\t3\n");
        XServer x;
        ASSERT_TRUE(x.open());
        Program program(home, kWidth, kHeight,
                        "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
                        "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n");
        ASSERT_TRUE(waitWhileRunning(program, [&] { return x.findWindow("Disqora 3") != 0; }, 120))
            << "the main window never showed";
        Screen screen;
        ASSERT_TRUE(waitWhileRunning(program, [&] { return screen.grab() && screen.at(4, kMenuBar + 30) == kFrame; }, 60));

        // Loaded: the waveform right of the needle, the stripe, the title and the times show.
        auto load = [&]
        {
            return testsupport::runCommand({"oscsend", "127.0.0.1", std::to_string(port), "/Disqora.Deck0.Load", "s",
                                            track.string()})
                       .exitCode == 0;
        };
        // The deck form ends where the frame shows again right of it, less the pitch fader beside it.
        int deckRight = kDeckLeft + 40;
        while (deckRight < kWidth && screen.at(deckRight, kDeckTop + 100) != kFrame)
            ++deckRight;
        deckRight -= kPitchWidth;
        const int waveWidth = deckRight - 8 - 28 - kWaveLeft;
        const int needle = kWaveLeft + int(float(waveWidth) * 0.493f);
        const int fields = deckRight - 8 - 72;
        // The OSC port opens late in the start-up and takes messages once it is bound. One load, as a
        // DJ makes it: the waveform right of the needle fills as the deck reads the track ahead and
        // its analysis ends, without a second load. The wait is long only for a slow, busy machine.
        ASSERT_TRUE(waitWhileRunning(program, [&] { return testsupport::udpPortBound(port); }, 60))
            << "the OSC port never opened";
        ASSERT_TRUE(load());
        // The plucks come every half second, some 21 columns: each third of the waveform right of the
        // needle shows at least one.
        const int third = (kWaveLeft + waveWidth - needle - 4) / 3;
        auto shown = [&]
        {
            if (!screen.grab())
                return false;
            for (int k = 0; k < 3; ++k)
                if (screen.offMiddle(needle + 4 + k * third, kWaveTop, third, kWaveHeight, envelope) <= 40)
                    return false;
            // The stripe shows the whole track once its analysis has ended.
            return screen.offMiddle(kStripeLeft, kStripeTop, deckRight - 10 - kStripeLeft, 28, stripeEnvelope) > 100;
        };
        const bool loaded = waitWhileRunning(program, shown, 120 * testsupport::kSlowBuildFactor);
        screen.write(shot);
        ASSERT_TRUE(loaded) << "deck A never showed the track; the last screen is in " << shot << "; the log:\n"
                            << testsupport::readFile(home / "Disqora3" / "Disqora DJ Studio 3.log");
        EXPECT_EQ(screen.count(kWaveLeft, kWaveTop, needle - kWaveLeft - 4, kWaveHeight, envelope), 0)
            << "nothing of the track lies before its start";
        EXPECT_GT(screen.count(kDeckLeft + 44, kDeckTop + 6, 120, 18, bright), 20) << "the title";
        EXPECT_GT(screen.count(fields, kDeckTop + 6, 72, 16, bright), 20) << "the elapsed time";
        EXPECT_GT(screen.count(fields, kDeckTop + 24, 72, 16, bright), 20) << "the remaining time";
        EXPECT_GT(screen.count(fields - 72, kDeckTop + 6, 72, 16, bright), 20) << "the BPM";

        // The play button starts the deck: the waveform scrolls under a still header, and deck A's
        // level meters in its channel strip light with the track's signal.
        const int stripLeft = deckRight + kPitchWidth;
        const int litBefore = screen.count(stripLeft, kDeckTop, kStripRight - stripLeft, 300, litMeter);
        const int playX = kDeckLeft + 8 + (deckRight - kDeckLeft - 16) / 10, playY = kBarTop + 22;
        const auto clicked = testsupport::runCommand(
            {"xdotool", "mousemove", std::to_string(playX), std::to_string(playY), "click", "1"});
        ASSERT_EQ(clicked.exitCode, 0) << clicked.output;
        Screen first, second;
        const bool scrolling = waitWhileRunning(
            program, [&]
            {
                if (!first.grab())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                return second.grab() && !second.sameArea(first, kWaveLeft, kWaveTop, waveWidth, kWaveHeight);
            },
            30);
        second.write(std::string(shot) + ".playing.ppm");
        ASSERT_TRUE(scrolling) << "the waveform never moved after the play button was clicked";
        EXPECT_TRUE(second.sameArea(first, 0, kMenuBar, kWidth, 44)) << "the header changed while the deck played";
        const bool sounding = waitWhileRunning(
            program, [&]
            {
                return second.grab() &&
                       second.count(stripLeft, kDeckTop, kStripRight - stripLeft, 300, litMeter) > litBefore + 40;
            },
            20);
        EXPECT_TRUE(sounding) << "deck A's level meters stayed dark while it played (" << litBefore << " lit before)";
        // The play button lights in its on state (the accent of its switch picture).
        const uint32_t lit = second.at(kDeckLeft + 12, playY);
        EXPECT_GT(lit & 0xFF, 0x80u) << std::hex << lit;
    }
};

} // namespace

TEST_F(DeckProgram, ATrackLoadedOverOscShowsAndPlays)
{
    run();
}

TEST(DeckProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "decks-1280x800.ppm", "DeckProgram.ATrackLoadedOverOscShowsAndPlays",
                           "1280x800x24");
}
