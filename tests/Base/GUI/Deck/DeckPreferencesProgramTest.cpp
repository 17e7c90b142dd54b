// The waveform's minute lines in the program as a DJ meets them, on a real X server at 1280x800:
// a 70-second track loaded over OSC into deck A and stood at 0:58 shows the line of 1:00 right of
// the needle, from the waveform's top to its bottom, until "Show minute markers" is switched off in
// the preferences; then only those columns change.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/TempFolderTest.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{

constexpr const char* kShotVariable = "DISQORA_DECK_PREFERENCES_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
using programtest::kMenuBar;
using programtest::Program;
using programtest::waitWhileRunning;
using programtest::XServer;
constexpr uint32_t kFrame = 0xFF303131;

// Deck A's form in the first layout and its parts (see DeckProgramTest.cpp): the waveform, 128
// high, and the stripe, 28 high; the pitch fader right of the deck.
constexpr int kDeckLeft = 8, kDeckTop = kMenuBar + 140;
constexpr int kWaveLeft = kDeckLeft + 8, kWaveTop = kDeckTop + 44, kWaveHeight = 128;
constexpr int kStripeLeft = kDeckLeft + 10, kStripeTop = kDeckTop + 178;
constexpr int kPitchWidth = 28;
// The header's SETUP button; in the preferences window (from its origin): the tree's group arrows
// and node texts (rows 21 pixels apart), the pages' switches, OK.
constexpr int kSetupX = 1095, kSetupY = kMenuBar + 22;
constexpr int kArrowX = 38, kTreeX = 90, kFirstRowY = 29, kRowPitch = 21;
constexpr int kBoxX = 478, kOkX = 703, kButtonsY = 632;
// "Show minute markers": box 4 of the waveform page, the first of "Wave Display Options"; the
// pages start 12 pixels down.
constexpr int kMinuteMarkersY = 12 + 76;

bool envelope(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) > 0x80 && (pixel & 0xFF) < 0x40;
}
bool accent(uint32_t pixel)
{
    return (pixel & 0xFF) >= 0x90 && ((pixel >> 16) & 0xFF) + 0x50 < (pixel & 0xFF);
}
int brightness(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
}

class DeckScreen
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
    void write(const std::string& path) const { xvfbshot::writePPM(path, m_pixels.data(), kWidth, kHeight); }

private:
    std::vector<uint32_t> m_pixels;
};

class DeckPreferencesProgram : public TempFolderTest
{
protected:
    void click(int x, int y)
    {
        // Apart by more than a double click's time from the click before.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        programtest::xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // Opens the preferences from the header, switches the box of the node's page at the row, OK.
    void switchPreference(XServer& x, Program& program, int groupRow, int nodeRow, int boxY, bool on, const std::string& shot)
    {
        click(kSetupX, kSetupY);
        Window dialog = 0;
        ASSERT_TRUE(waitWhileRunning(program, [&] { return (dialog = x.findWindow("Preferences...")) != 0; }, 20))
            << "SETUP did not open the preferences";
        const QV::GP::Point o = x.origin(dialog);
        // Drawn: the tree's panel differs from the page's.
        ASSERT_TRUE(programtest::waitFor(
            [&] { return programtest::screenPixel(o.x + 20, o.y + 300) != programtest::screenPixel(o.x + 240, o.y + 300); }, 20));
        click(o.x + kArrowX, o.y + kFirstRowY + groupRow * kRowPitch);
        click(o.x + kTreeX, o.y + kFirstRowY + nodeRow * kRowPitch);
        ASSERT_TRUE(programtest::waitFor([&] { return accent(programtest::screenPixel(o.x + kBoxX, o.y + boxY)) != on; }, 10))
            << "the page's switch is not where it was looked for";
        click(o.x + kBoxX, o.y + boxY);
        const bool taken = programtest::waitFor([&] { return accent(programtest::screenPixel(o.x + kBoxX, o.y + boxY)) == on; }, 10);
        DeckScreen screen;
        screen.grab();
        screen.write(shot);
        ASSERT_TRUE(taken) << "the switch did not take the click; the screen is in " << shot;
        click(o.x + kOkX, o.y + kButtonsY);
        ASSERT_TRUE(waitWhileRunning(program, [&] { return x.findWindow("Preferences...") == 0; }, 20));
        // The pointer off the decks, so that no hover mark shows on the waveform.
        programtest::xdotool({"mousemove", "640", std::to_string(kHeight - 4)});
    }
};

} // namespace

TEST_F(DeckPreferencesProgram, MinuteMarkersShowUntilSwitchedOff)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"sox", "oscsend", "xdotool"});
    const char* shot = xvfbshot::shotPath(kShotVariable);
    const std::filesystem::path home = m_dir.path() / "home";
    std::filesystem::create_directories(home / "Music");
    // Plucks every half second from 0.25 s on, to 70.25 s: 1:00 falls between two beats. The
    // dither's seed is fixed, so that every run analyses the same file (the tempo read from a
    // newly dithered one came out at 119.9 BPM now and then, which moves the bars).
    const std::filesystem::path track = home / "Music" / "Minute Study.wav";
    const auto made = testsupport::runCommand({"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", track.string(), "synth",
                                               "0.5", "pluck", "C2", "fade", "0", "0.5", "0.45", "repeat", "139", "pad",
                                               "0.25", "0", "vol", "0.8"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home, "deck-preferences-test", port, "i\tLog.Verbosity\t3\n");
    XServer x;
    ASSERT_TRUE(x.open());
    Program program(home, kWidth, kHeight,
                    programtest::settingsEntry("Sync.OSC.LocalIP.OnOff", 0, "1") +
                        programtest::settingsEntry("Sync.OSC.ReceiveControls.OnOff", 0, "1") +
                        // No analysis, whose end would redraw the waveform between the two looks.
                        programtest::settingsEntry("BackgroundThread.AutoAnalyzeOnLoad", 0, "0"));
    ASSERT_TRUE(waitWhileRunning(program, [&] { return x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    DeckScreen screen;
    ASSERT_TRUE(waitWhileRunning(program, [&] { return screen.grab() && screen.at(4, kMenuBar + 30) == kFrame; }, 60));
    int deckRight = kDeckLeft + 40;
    while (deckRight < kWidth && screen.at(deckRight, kDeckTop + 100) != kFrame)
        ++deckRight;
    deckRight -= kPitchWidth;
    const int waveWidth = deckRight - 8 - 28 - kWaveLeft;
    const int needle = kWaveLeft + int(float(waveWidth) * 0.493f);
    const int stripeWidth = deckRight - 10 - kStripeLeft;
    const std::string log = (home / "Disqora3" / "Disqora DJ Studio 3.log").string();

    // Loaded: the waveform shows right of the needle.
    ASSERT_TRUE(waitWhileRunning(program, [&] { return testsupport::udpPortBound(port); }, 60)) << "no OSC port";
    ASSERT_TRUE(programtest::sendOsc(port, {"/Disqora.Deck0.Load", "s", track.string()}));
    const bool loaded = waitWhileRunning(
        program, [&] { return screen.grab() && screen.count(needle + 4, kWaveTop, 100, kWaveHeight, envelope) > 200; },
        60 * testsupport::kSlowBuildFactor);
    screen.write(shot);
    ASSERT_TRUE(loaded) << "deck A never showed the track; the screen is in " << shot << "; the log:\n"
                        << testsupport::readFile(log);

    // A click on the overview in the snap mode jumps whole bars, by the tempo the deck has heard
    // so far: the click waits until the deck has read ahead all it keeps (the overview's cache
    // band, its top two rows, stops growing), so that the tempo no longer moves under it.
    auto cacheEnd = [&](const DeckScreen& now)
    {
        int end = -1;
        for (int c = kStripeLeft + 6; c < kStripeLeft + stripeWidth; ++c)
        {
            const uint32_t p = now.at(c, kStripeTop);
            end = ((p >> 16) & 0xFF) > 0x70 && ((p >> 8) & 0xFF) > 0x50 && (p & 0xFF) < 0x40 ? c : end;
        }
        return end;
    };
    int cached = -1;
    auto grown = std::chrono::steady_clock::now();
    const bool readAhead = waitWhileRunning(
        program,
        [&]
        {
            const int end = screen.grab() ? cacheEnd(screen) : -1;
            if (end != cached)
            {
                cached = end;
                grown = std::chrono::steady_clock::now();
            }
            return cached > kStripeLeft + 6 && std::chrono::steady_clock::now() - grown >= std::chrono::seconds(2);
        },
        60);
    screen.write(std::string(shot) + ".cached.ppm");
    ASSERT_TRUE(readAhead) << "the overview's cache band never stood; the screen is in " << shot << ".cached.ppm";

    // Clicked at 0:59, the middle of a bar at 120 BPM, the deck stands at 0:58, the bar's start,
    // and 1:00 lies right of the needle. Switched off, the minute line goes, and nothing else of
    // the standing waveform changes: the columns that differ are the line and its two shadow
    // columns, over the whole height, the line's lighter before.
    auto column = [&](double seconds) { return kStripeLeft + 1 + int(double(stripeWidth - 5) * seconds / 70.25 + 0.5); };
    click(column(59.0), kStripeTop + 14);
    programtest::xdotool({"mousemove", "640", std::to_string(kHeight - 4)});
    // The waveform as it stands once the grabs have agreed for three seconds: the track's
    // picture may still be arriving in parts on a busy machine.
    auto standing = [&](DeckScreen& now)
    {
        if (!now.grab())
            return false;
        auto changed = std::chrono::steady_clock::now();
        return waitWhileRunning(
            program,
            [&]
            {
                const DeckScreen before = now;
                if (!now.grab())
                    return false;
                for (int y = kWaveTop; y < kWaveTop + kWaveHeight; ++y)
                    for (int c = kWaveLeft; c < kWaveLeft + waveWidth; ++c)
                        if (now.at(c, y) != before.at(c, y))
                        {
                            changed = std::chrono::steady_clock::now();
                            return false;
                        }
                return std::chrono::steady_clock::now() - changed >= std::chrono::seconds(3);
            },
            30 * testsupport::kSlowBuildFactor);
    };
    DeckScreen on;
    ASSERT_TRUE(standing(on) && standing(on)) << "the waveform never stood still";
    on.write(std::string(shot) + ".minute.ppm");
    // Where the deck stands: the overview's play marker.
    int marker = -1;
    for (int c = kStripeLeft; c < kStripeLeft + stripeWidth && marker < 0; ++c)
        marker = on.at(c, kStripeTop + 8) == 0xFFF0A020 ? c : -1;
    ASSERT_GE(marker, column(57.5)) << "deck A stands before 0:58 at column " << marker << "; the screen is in " << shot << ".minute.ppm";
    ASSERT_LE(marker, column(58.5)) << "deck A stands after 0:58 at column " << marker << "; the screen is in " << shot << ".minute.ppm";

    // "Appearance" (row 6) opens "File Info Options", "Wave Display Options" (row 8), ...
    switchPreference(x, program, 6, 8, kMinuteMarkersY, false, std::string(shot) + ".markers-off.ppm");
    DeckScreen off;
    ASSERT_TRUE(standing(off));
    off.write(std::string(shot) + ".no-minute.ppm");
    int first = -1, last = -1;
    for (int c = kWaveLeft; c < kWaveLeft + waveWidth; ++c)
        for (int y = kWaveTop; y < kWaveTop + kWaveHeight; ++y)
            if (on.at(c, y) != off.at(c, y))
            {
                first = first < 0 ? c : first;
                last = c;
                break;
            }
    ASSERT_GE(first, 0) << "no minute line went; the screens are in " << shot << ".minute.ppm and .no-minute.ppm";
    EXPECT_EQ(last - first, 2) << "columns " << first << " to " << last << " changed";
    EXPECT_GT(first, needle + 40) << "the line is not a second right of the needle at " << needle;
    const int middle = (first + last) / 2;
    int lighter = 0;
    for (int y = kWaveTop; y < kWaveTop + kWaveHeight; ++y)
        lighter += brightness(on.at(middle, y)) > brightness(off.at(middle, y)) ? 1 : 0;
    EXPECT_EQ(lighter, kWaveHeight) << "the line does not cross the waveform from top to bottom";
}

TEST(DeckPreferencesProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "deck-preferences-1280x800.ppm",
                           "DeckPreferencesProgram.MinuteMarkersShowUntilSwitchedOff", "1280x800x24");
}
