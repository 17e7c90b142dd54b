// A store preview as a DJ meets it in the program, on a real X server at 1280x800: the store's
// movie (the test plug-in) asks for a preview, which streams whole from a station on 127.0.0.1 into
// the preview player while "Analyse tracks when they load" is off. Dragged from the player onto
// deck A, the preview's track shows there with the tempo the playing preview's beat detection gave
// it, and without an overview: nothing analyses it. Switched on in the preferences, the preview is
// analysed, and deck A, which holds the same track, shows its whole overview and a tempo.
#include "tests/support/IcyServer.h"
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

constexpr const char* kShotVariable = "DISQORA_STORE_PREVIEW_SHOT";
using programtest::kMenuBar;
constexpr uint32_t kFrame = 0xFF303131;

// Deck A's form in the first layout (see DeckProgramTest.cpp): its title and BPM fields at its
// top, its overview (28 high), and the pitch fader right of the deck.
constexpr int kDeckLeft = 8, kDeckTop = kMenuBar + 140;
constexpr int kStripeLeft = kDeckLeft + 10, kStripeTop = kDeckTop + 178;
constexpr int kPitchWidth = 28;
// The header's SETUP button; in the preferences window (from its origin): the tree's group arrows
// and node texts (rows 21 pixels apart), the pages' switches, OK.
constexpr int kSetupX = 1095, kSetupY = kMenuBar + 22;
constexpr int kArrowX = 38, kTreeX = 90, kFirstRowY = 29, kRowPitch = 21;
constexpr int kBoxX = 478, kOkX = 703, kButtonsY = 632;
// "Analyse tracks when they load": box 4 of the background jobs page, the second page of
// "Collection Preferences", under the 68-pixel page of the start-up import; the pages start 12
// pixels down.
constexpr int kAnalyseOnLoadY = 12 + 68 + 104;
// The preview player under the browser's tree: the left of its artist and title line, and that
// line's top.
constexpr int kPlayerLeft = 10, kPlayerLabelTop = 678;

bool bright(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xB0 && ((pixel >> 8) & 0xFF) > 0xB0 && (pixel & 0xFF) > 0xB0;
}
// The overview's light envelope.
bool stripeEnvelope(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) > 0x90;
}
bool accent(uint32_t pixel)
{
    return (pixel & 0xFF) >= 0x90 && ((pixel >> 16) & 0xFF) + 0x50 < (pixel & 0xFF);
}

class StorePreviewProgram : public browsertest::ProgramScreen
{
protected:
    int count(const std::vector<uint32_t>& pixels, int left, int top, int width, int height, bool (*test)(uint32_t)) const
    {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                n += test(at(pixels, x, y)) ? 1 : 0;
        return n;
    }
    // The count off the overview's middle line, which an empty overview shows too.
    int offMiddle(const std::vector<uint32_t>& pixels, int left, int top, int width, bool (*test)(uint32_t)) const
    {
        constexpr int kHeight = 28;
        const int middle = top + (kHeight - 1) / 2;
        return count(pixels, left, top, width, middle - 2 - top, test) +
               count(pixels, left, middle + 3, width, top + kHeight - middle - 3, test);
    }
    void keep(const std::vector<uint32_t>& pixels, const std::string& path) const
    {
        xvfbshot::writePPM(path, pixels.data(), m_iWidth, m_iHeight);
    }
    std::string log() const
    {
        return testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "Disqora DJ Studio 3.log");
    }
    // Opens the preferences from the header, switches the box of the node's page at the row, OK.
    void switchPreference(int groupRow, int nodeRow, int boxY, bool on, const std::string& shot)
    {
        auto slowClick = [&](int x, int y)
        {
            // Apart by more than a double click's time from the click before.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            click(x, y);
        };
        slowClick(kSetupX, kSetupY);
        Window dialog = 0;
        ASSERT_TRUE(programtest::waitWhileRunning(*m_program, [&] { return (dialog = m_x->findWindow("Preferences...")) != 0; }, 20))
            << "SETUP did not open the preferences";
        const QV::GP::Point o = m_x->origin(dialog);
        // Drawn: the tree's panel differs from the page's.
        ASSERT_TRUE(programtest::waitFor(
            [&] { return programtest::screenPixel(o.x + 20, o.y + 300) != programtest::screenPixel(o.x + 240, o.y + 300); }, 20));
        slowClick(o.x + kArrowX, o.y + kFirstRowY + groupRow * kRowPitch);
        slowClick(o.x + kTreeX, o.y + kFirstRowY + nodeRow * kRowPitch);
        const bool found =
            programtest::waitFor([&] { return accent(programtest::screenPixel(o.x + kBoxX, o.y + boxY)) != on; }, 10);
        std::vector<uint32_t> pixels;
        grab(pixels);
        keep(pixels, shot);
        ASSERT_TRUE(found) << "the page's switch is not where it was looked for; the screen is in " << shot;
        slowClick(o.x + kBoxX, o.y + boxY);
        const bool taken = programtest::waitFor([&] { return accent(programtest::screenPixel(o.x + kBoxX, o.y + boxY)) == on; }, 10);
        grab(pixels);
        keep(pixels, shot);
        ASSERT_TRUE(taken) << "the switch did not take the click; the screen is in " << shot;
        slowClick(o.x + kOkX, o.y + kButtonsY);
        ASSERT_TRUE(programtest::waitWhileRunning(*m_program, [&] { return m_x->findWindow("Preferences...") == 0; }, 20));
    }
};

} // namespace

TEST(StorePreviewOnTheXServer, AnalysedOnceAnalysisOnLoadIsSwitchedOn)
{
    xvfbshot::runOnXServer(kShotVariable, "store-preview-1280x800.ppm",
                           "StorePreviewProgram.AnalysedOnceAnalysisOnLoadIsSwitchedOn", "1280x800x24");
}

TEST_F(StorePreviewProgram, AnalysedOnceAnalysisOnLoadIsSwitchedOn)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"sox", "xdotool", "python3"});
    const char* shot = xvfbshot::shotPath(kShotVariable);
    // The preview: 30 seconds of plucks every half second, 120 BPM, as MP3, served whole with its
    // length.
    const std::filesystem::path wav = m_dir.path() / "preview.wav";
    const std::filesystem::path mp3 = m_dir.path() / "preview.mp3";
    const auto made = testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth",
                                               "0.5", "pluck", "C2", "fade", "0", "0.5", "0.45", "repeat", "59", "vol",
                                               "0.8"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto encoded = testsupport::runCommand({"sox", wav.string(), "-C", "128", mp3.string()});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
    const std::string audio = testsupport::readFile(mp3);
    testsupport::IcyServer station("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                                       std::to_string(audio.size()) + "\r\n",
                                   mp3.string(), (m_dir.path() / "request").string());
    ASSERT_TRUE(station.ready());

    // The store's movie declares itself ready and asks for the preview.
    const std::filesystem::path bundle =
        m_dir.path() / "home" / ".local" / "share" / "disqora" / "browser-plugins" / "Player.plugin";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "Manifest") << "package=NSPL\nexecutable=plugin.so\n";
    std::filesystem::copy_file(DISQORA_TEST_PLUGIN_FULL, bundle / "plugin.so");
    const std::filesystem::path calls = m_dir.path() / "calls.txt";
    const std::filesystem::path movie = m_dir.path() / "movie.txt";
    testsupport::writeFile(movie, "#movie\nFlushCommands <ready/>\nPreviewTrack <preview><track trackId=\"7\" "
                                  "title=\"Pluck Preview\" artist=\"Store Artist\" time=\"0:30\" previewUrl=\"http://" +
                                      station.url("/preview.mp3") + "\"/></preview>\n");
    const std::filesystem::path home = m_dir.path() / "home";
    std::filesystem::create_directories(home / ".config" / "disqora");
    testsupport::writeFile(home / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs",
                           "disqora-preferences 1\ni\tLog.Verbosity\t3\n");
    // The store's private preview folder lies in the program's runtime folder.
    const std::filesystem::path runtime = programtest::privateFolder(m_dir.path() / "run");
    ASSERT_TRUE(start(5, programtest::settingsEntry("BackgroundThread.AutoAnalyzeOnLoad", 0, "0"),
                      {"DISQORA_TEST_PLUGIN_RECORD=" + calls.string(), "DISQORA_TEST_PLUGIN_MOVIE=" + movie.string(),
                       "XDG_RUNTIME_DIR=" + runtime.string()}));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const std::vector<int> lines = treeLines(pixels, top, 180);
    ASSERT_EQ(lines.size(), 10u);
    grab(pixels);
    const std::vector<uint32_t> before = pixels;
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(60, lines[9] + 4);
    ASSERT_TRUE(programtest::waitFor(
        [&] { return testsupport::readFile(calls).find("script PreviewTrack -> <true/>") != std::string::npos; }, 20))
        << "the store's movie never asked for the preview:\n"
        << testsupport::readFile(calls) << "\n" << log();
    // The preview has arrived whole once its copy in the preview folder is as long as the file.
    auto arrived = [&]
    {
        std::error_code error;
        for (const auto& folder : std::filesystem::directory_iterator(runtime, error))
            if (folder.path().filename().string().rfind("disqora-preview", 0) == 0 &&
                std::filesystem::file_size(folder.path() / "preview.mp3", error) == audio.size())
                return true;
        return false;
    };
    ASSERT_TRUE(programtest::waitWhileRunning(*m_program, arrived, 30)) << "the preview never arrived whole:\n" << log();
    // The player shows the preview's artist and title once the preview deck plays it.
    auto playerShows = [&] { return grab(pixels) && count(pixels, kPlayerLeft, kPlayerLabelTop, 150, 14, bright) > 20; };
    const bool shown = programtest::waitWhileRunning(*m_program, playerShows, 30);
    keep(pixels, std::string(shot) + ".preview.ppm");
    ASSERT_TRUE(shown) << "the preview player never showed the preview; the screen is in " << shot << ".preview.ppm\n" << log();

    // Dragged from the player onto deck A's waveform, deck A holds the preview's track: its title
    // shows, no tempo.
    int deckRight = kDeckLeft + 40;
    while (deckRight < m_iWidth && at(pixels, deckRight, kDeckTop + 100) != kFrame)
        ++deckRight;
    deckRight -= kPitchWidth;
    auto titleA = [&] { return count(pixels, kDeckLeft + 44, kDeckTop + 6, 120, 18, bright); };
    const int titleBefore = titleA();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    testsupport::runCommand({"xdotool", "mousemove", std::to_string(kPlayerLeft + 60), std::to_string(kPlayerLabelTop + 7),
                             "mousedown", "1"});
    // The drag starts with a move inside the player.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testsupport::runCommand({"xdotool", "mousemove", std::to_string(kPlayerLeft + 66), std::to_string(kPlayerLabelTop + 7)});
    for (int step = 1; step <= 10; ++step)
    {
        testsupport::runCommand({"xdotool", "mousemove", std::to_string(kPlayerLeft + 60 + step * 10),
                                 std::to_string(kPlayerLabelTop + 7 - step * (kPlayerLabelTop - kDeckTop - 100) / 10)});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testsupport::runCommand({"xdotool", "mouseup", "1"});
    const bool loaded = programtest::waitWhileRunning(*m_program, [&] { return grab(pixels) && titleA() > titleBefore + 20; }, 30);
    keep(pixels, std::string(shot) + ".deck-a.ppm");
    ASSERT_TRUE(loaded) << "the dragged preview never reached deck A; the screen is in " << shot << ".deck-a.ppm\n" << log();
    // The playing preview's beat detection gives the track its tempo; only an analysis gives it
    // its overview, which deck A then shows from end to end. Time for an analysis to have ended,
    // were it asked for: none is.
    const int stripeWidth = deckRight - 10 - kStripeLeft;
    auto overviewShown = [&]
    {
        return grab(pixels) && offMiddle(pixels, kStripeLeft, kStripeTop, stripeWidth, stripeEnvelope) > 100 &&
               offMiddle(pixels, kStripeLeft + stripeWidth / 2, kStripeTop, stripeWidth / 2, stripeEnvelope) > 40;
    };
    EXPECT_FALSE(programtest::waitWhileRunning(*m_program, overviewShown, 8))
        << "the preview was analysed while analysis on load is off; the screen is in " << shot << ".deck-a.ppm";
    keep(pixels, std::string(shot) + ".deck-a.ppm");

    // "Browser Preferences" (row 2) opens "Data Location", "Collection Preferences" (row 4), ...
    // Switched on, the preview is analysed: deck A, holding the same track, shows its whole
    // overview and its tempo.
    switchPreference(2, 4, kAnalyseOnLoadY, true, std::string(shot) + ".analyse-on.ppm");
    const bool analysed = programtest::waitWhileRunning(*m_program, overviewShown, 60 * testsupport::kSlowBuildFactor);
    keep(pixels, shot);
    ASSERT_TRUE(analysed) << "the preview was never analysed; the screen is in " << shot << "\n" << log();
    EXPECT_GT(count(pixels, deckRight - 8 - 72 - 72, kDeckTop + 6, 72, 16, bright), 20) << "deck A shows no tempo";
}
