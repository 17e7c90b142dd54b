// The WAV recorder run from its details panel in the program as a user starts it, on a real X
// server: a click on the panel's record button starts the recording (the button lights and the
// status leaves "Not Rec."), a second click stops it, and the file it wrote is a WAV file that
// sox reads with the length recorded and that the stored collection lists after the user quits.
// The mix recorder's SAVE AS opens the desktop's save dialog, whose OK, clicked, writes the mix.
#include "tests/Base/GUI/ProgramOnXServer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using programtest::clickAt;
using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::waitFor;
using programtest::waitWhileRunning;
using programtest::XServer;

namespace
{

constexpr const char* kRecorderShotVariable = "DISQORA_RECORDER_PANEL_SHOT";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kPanelTop = kMenuBar + 44;  // the details row, under the header
constexpr int kPanelLeft = 384 + 164;     // right of the messages panel and the page selector
constexpr int kRecordX = kPanelLeft + 140; // the record button's middle
constexpr int kRecordY = kPanelTop + 38;
constexpr uint32_t kFrame = 0xFF303131;
// Deck A's form under the details row and the upper bar, its title and times along its top edge
// and its play button in the first fifth of its bar (as the deck program test measures them).
constexpr int kDeckLeft = 8, kDeckTop = kMenuBar + 140;
constexpr int kPitchWidth = 28;
constexpr int kBarTop = kDeckTop + 248;

// Deck A's channel strip lies between its pitch fader and the mixer's middle section.
constexpr int kStripRight = 530;

bool bright(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xB0 && ((pixel >> 8) & 0xFF) > 0xB0 && (pixel & 0xFF) > 0xB0;
}

// A lit segment of a level meter (its green; unlit segments are far darker).
bool litMeter(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) < 0x90;
}

class RecorderProgram : public TempFolderTest
{
protected:
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(kScreenWidth) + size_t(x)]; }
    bool grab() { return screengrab::grab(0, 0, kScreenWidth, kScreenHeight, pixels); }
    // The accent (blue) is strongest on a lit button.
    bool recordLit() { return grab() && (at(kRecordX - 16, kRecordY) & 0xFF) > ((at(kRecordX - 16, kRecordY) >> 16) & 0xFF) + 0x20; }
    int count(int left, int top, int width, int height, bool (*test)(uint32_t)) const
    {
        int n = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    std::vector<std::filesystem::path> recordings()
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() / "home" / "Disqora3"))
            if (entry.path().extension() == ".wav")
                found.push_back(entry.path());
        return found;
    }
    // OSC on at a port of the test's choice, as the OSC preferences store it; returns the
    // settings entries that let a peer load decks.
    std::string oscSettings(int port)
    {
        const std::filesystem::path prefs = m_dir.path() / "home" / ".config" / "disqora";
        std::filesystem::create_directories(prefs);
        testsupport::writeFile(prefs / "com.orvane-labs.DisqoraDJStudio3.prefs",
                               "disqora-preferences 1\ns\tOscLocalIdent\trecorder-test\ni\tOscLocalPort\t" +
                                   std::to_string(port) + "\n");
        return "  <Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>\n"
               "  <Entry Name=\"Sync.OSC.ReceiveControls.OnOff\" Type=\"0\" Value=\"1\"/>\n";
    }
    // Deck A's right edge on the screen grabbed last: where the frame shows again right of the
    // deck form, less the pitch fader beside it.
    int deckRight() const
    {
        int right = kDeckLeft + 40;
        while (right < kScreenWidth && at(right, kDeckTop + 100) != kFrame)
            ++right;
        return right - kPitchWidth;
    }
    bool loadDeckA(int oscPort, const std::filesystem::path& file)
    {
        return testsupport::runCommand({"oscsend", "127.0.0.1", std::to_string(oscPort), "/Disqora.Deck0.Load", "s",
                                        file.string()})
                   .exitCode == 0;
    }
    // Deck A shows a track: its title and its remaining time.
    bool deckALoaded()
    {
        return grab() && count(kDeckLeft + 44, kDeckTop + 6, 120, 18, bright) > 20 &&
               count(deckRight() - 8 - 72, kDeckTop + 24, 72, 16, bright) > 20;
    }
    bool clickDeckAPlay()
    {
        const int right = deckRight();
        return clickAt(kDeckLeft + 8 + (right - kDeckLeft - 16) / 10, kBarTop + 22, 1);
    }
    // Lit segments of deck A's level meters in its channel strip.
    int deckAMeters() const
    {
        const int left = deckRight() + kPitchWidth;
        return count(left, kDeckTop, kStripRight - left, 300, litMeter);
    }
    // The user quits through the close box and its question; the program ends by itself.
    void quit(XServer& x, Program& program)
    {
        const Window main = x.findWindow("Disqora 3");
        ASSERT_NE(main, 0u);
        x.close(main);
        Window question = 0;
        ASSERT_TRUE(waitFor([&] { return (question = x.findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30));
        ASSERT_TRUE(waitFor([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20)) << "the question was never drawn";
        const QV::GP::Point box = x.origin(question);
        ASSERT_TRUE(clickAt(box.x + 244, box.y + 140, 1));
        ASSERT_EQ(program.waitExit(60), 0);
    }
    // The stored collection's play time of the recording, -1 when it lists no such file.
    int storedPlayTime(const std::filesystem::path& file)
    {
        m_stored = testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "collection.qrb");
        const size_t entry = m_stored.find(file.filename().string());
        if (entry == std::string::npos)
            return -1;
        const size_t time = m_stored.find("PLAYTIME=\"", m_stored.rfind("<ENTRY", entry));
        return time == std::string::npos ? 0 : std::stoi(m_stored.substr(time + 10));
    }
    std::string m_stored;
};

} // namespace

TEST_F(RecorderProgram, RecordAndStopWithTheMouse)
{
    SKIP_UNLESS_PROGRAM_RUNS(kRecorderShotVariable, false, {"xdotool", "soxi"});
    const char* shot = xvfbshot::shotPath(kRecorderShotVariable);
    XServer x;
    ASSERT_TRUE(x.open());
    Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight,
                    settingsEntry("Details.Page.1", 7, "Audio Recorder;") + settingsEntry("Details.Page.1.Attr", 5, "0"));
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    // The panel shows, dark: its record button is not lit.
    const bool shown = waitFor([&] { return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131 && !recordLit(); }, 60);
    xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(shown) << "the recorder panel never showed; the last screen is in " << shot;

    ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
    const bool lit = waitFor([&] { return recordLit(); }, 20);
    std::string during = shot;
    during.insert(during.size() - 4, "-recording");
    // More than two seconds recorded, as the file on the disk counts them (16-bit stereo at
    // 44.1 kHz after its 44-byte header); the status shows the time meanwhile.
    constexpr uintmax_t kPastTwoSeconds = 44 + 5 * 44100 * 4 / 2;
    EXPECT_TRUE(waitFor(
        [&]
        {
            const std::vector<std::filesystem::path> found = recordings();
            std::error_code error;
            return found.size() == 1 && std::filesystem::file_size(found[0], error) >= kPastTwoSeconds && !error;
        },
        20))
        << "the recording never reached two and a half seconds";
    grab();
    xvfbshot::writePPM(during, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(lit) << "the record button never lit; the screen is in " << during;

    ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
    EXPECT_TRUE(waitFor([&] { return !recordLit(); }, 20)) << "the record button stayed lit";
    std::vector<std::filesystem::path> files;
    ASSERT_TRUE(waitFor([&] { return !(files = recordings()).empty(); }, 20)) << "no recording was written";
    ASSERT_EQ(files.size(), 1u);
    const testsupport::CommandResult soxi = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
    const double seconds = std::stod(soxi.output);
    EXPECT_GT(seconds, 2.0) << files[0];
    EXPECT_LT(seconds, 30.0) << files[0];

    // The recording made while the program ran is in the collection the program stores.
    quit(x, program);
    EXPECT_GE(storedPlayTime(files[0]), 2) << m_stored;
}

// A set recorded for 20 s and the program killed (kill -9, as a crash or a power cut ends it):
// the file on the disk counts nearly all of it, the next start mends what the header still
// misses with a line in the log, the file then reads to its end, a deck loads and plays it, and
// the stored collection lists it with its length.
TEST_F(RecorderProgram, ARecordingCutByAKillIsKeptAndRepairedAtTheNextStart)
{
    SKIP_UNLESS_PROGRAM_RUNS(kRecorderShotVariable, false, {"xdotool", "soxi", "oscsend"});
    const char* shot = xvfbshot::shotPath(kRecorderShotVariable);
    XServer x;
    ASSERT_TRUE(x.open());
    const std::string panel = settingsEntry("Details.Page.1", 7, "Audio Recorder;") + settingsEntry("Details.Page.1.Attr", 5, "0");
    constexpr uintmax_t kTwentySeconds = 44 + 20 * 44100 * 4;
    // Plucked notes at 120 BPM, played on deck A while the set is recorded.
    const std::filesystem::path music = m_dir.path() / "home" / "Music";
    std::filesystem::create_directories(music);
    const std::filesystem::path track = music / "Pluck Study.wav";
    const auto made = testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", track.string(),
                                               "synth", "0.5", "pluck", "C2", "fade", "0", "0.5", "0.45", "repeat",
                                               "119", "vol", "0.8"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const int oscPort = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(oscPort, 0);
    const std::string settings = panel + oscSettings(oscPort);
    std::vector<std::filesystem::path> files;
    {
        Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight, settings);
        ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
            << "the main window never showed";
        ASSERT_TRUE(waitWhileRunning(program, [&] { return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131; }, 60));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return testsupport::udpPortBound(oscPort); }, 60))
            << "the OSC port never opened";
        ASSERT_TRUE(loadDeckA(oscPort, track));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return deckALoaded(); }, 60 * testsupport::kSlowBuildFactor))
            << "deck A never showed the track";
        ASSERT_TRUE(clickDeckAPlay());
        ASSERT_TRUE(clickAt(kRecordX, kRecordY, 1));
        ASSERT_TRUE(waitWhileRunning(program, [&] { return recordLit(); }, 20)) << "the record button never lit";
        ASSERT_TRUE(waitWhileRunning(program, [&] { return (files = recordings()).size() == 1; }, 20));
        std::error_code error;
        ASSERT_TRUE(waitWhileRunning(program, [&] { return std::filesystem::file_size(files[0], error) >= kTwentySeconds; }, 60))
            << "the recording never reached 20 s";
        // The Program's end is a SIGKILL.
    }
    const testsupport::CommandResult killed = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(killed.exitCode, 0) << killed.output;
    EXPECT_GE(std::stod(killed.output), 18.0) << "the header after the kill";

    Program again(m_dir.path() / "home", kScreenWidth, kScreenHeight, settings);
    ASSERT_TRUE(waitFor([&] { return again.running() && x.findWindow("Disqora 3") != 0; }, 120));
    // The restarted program as the user finds it (past its splash), its recorder not recording.
    const bool panelShown = waitWhileRunning(again, [&]
        {
            return grab() && at(kPanelLeft + 8, kPanelTop + 40) != 0xFF303131 &&
                   (at(kPanelLeft + 8, kPanelTop + 40) & 0xFFFFFF) != 0 && !recordLit();
        }, 60);
    xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(panelShown) << "the recorder panel never showed; the screen is in " << shot;
    const std::filesystem::path log = m_dir.path() / "home" / "Disqora3" / "Disqora DJ Studio 3.log";
    EXPECT_TRUE(waitWhileRunning(again, [&] { return testsupport::readFile(log).find("Recording " + files[0].string() + " was not closed") != std::string::npos; }, 20))
        << testsupport::readFile(log);
    const testsupport::CommandResult soxi = testsupport::runCommand({"soxi", "-D", files[0].string()});
    ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
    const double seconds = std::stod(soxi.output);
    EXPECT_GE(seconds, 20.0) << "the repaired header counts all that reached the disk";
    // Every sample frame the file holds is counted, none beyond.
    const testsupport::CommandResult frames = testsupport::runCommand({"soxi", "-s", files[0].string()});
    EXPECT_EQ(std::stoull(frames.output) * 4 + 44, std::filesystem::file_size(files[0]) & ~uintmax_t(3));

    // The recording carries the deck's notes.
    const testsupport::CommandResult stat = testsupport::runCommand({"sox", files[0].string(), "-n", "stat"});
    const size_t rms = stat.output.find("RMS     amplitude:");
    ASSERT_NE(rms, std::string::npos) << stat.output;
    EXPECT_GT(std::stod(stat.output.substr(rms + 18)), 0.01) << stat.output;

    // A deck loads the mended recording and plays it: its title and times show, the elapsed time
    // moves on after a click on the play button, and the deck's level meters light.
    ASSERT_TRUE(waitWhileRunning(again, [&] { return testsupport::udpPortBound(oscPort); }, 60))
        << "the OSC port never opened";
    EXPECT_LE(count(kDeckLeft + 44, kDeckTop + 6, 120, 18, bright), 20) << "deck A starts empty";
    ASSERT_TRUE(loadDeckA(oscPort, files[0]));
    const bool loaded = waitWhileRunning(again, [&] { return deckALoaded(); }, 60 * testsupport::kSlowBuildFactor);
    std::string deckShot = shot;
    deckShot.insert(deckShot.size() - 4, "-loaded");
    xvfbshot::writePPM(deckShot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(loaded) << "deck A never showed the recording; the screen is in " << deckShot << "; the log:\n"
                        << testsupport::readFile(log);
    const std::vector<uint32_t> stopped = pixels;
    const int litBefore = deckAMeters();
    const int fields = deckRight() - 8 - 72;
    auto elapsedChanged = [&](const std::vector<uint32_t>& before)
    {
        for (int y = kDeckTop + 6; y < kDeckTop + 22; ++y)
            for (int x = fields; x < fields + 72; ++x)
                if (at(x, y) != before[size_t(y) * size_t(kScreenWidth) + size_t(x)])
                    return true;
        return false;
    };
    ASSERT_TRUE(clickDeckAPlay());
    std::vector<uint32_t> playing;
    const bool moving = waitWhileRunning(again, [&]
        {
            if (!grab() || !elapsedChanged(stopped))
                return false;
            // Still moving a second later: playing, not a single step.
            playing = pixels;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            return grab() && elapsedChanged(playing);
        }, 30);
    std::string playShot = shot;
    playShot.insert(playShot.size() - 4, "-playing");
    xvfbshot::writePPM(playShot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(moving) << "deck A's elapsed time stood still after the play button; the screen is in " << playShot;
    EXPECT_TRUE(waitWhileRunning(again, [&] { return grab() && deckAMeters() > litBefore + 40; }, 20))
        << "deck A's level meters stayed dark while it played the recording (" << litBefore << " lit before)";

    // The user quits: the collection holds the recording with its length, as after a recording
    // stopped by hand.
    quit(x, again);
    EXPECT_GE(storedPlayTime(files[0]), 18) << m_stored;
}

TEST(RecorderPanelOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "recorder-panel-1280x800.ppm", "RecorderProgram.RecordAndStopWithTheMouse",
                           "1280x800x24");
}

TEST(RecorderPanelOnTheXServer, KilledWhileRecording)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "recorder-killed-1280x800.ppm",
                           "RecorderProgram.ARecordingCutByAKillIsKeptAndRepairedAtTheNextStart", "1280x800x24");
}

// SAVE AS acts on the release, so that the desktop's dialog gets the pointer: a click on its OK
// (not a key) saves the mix under the name the user typed.
TEST_F(RecorderProgram, SaveAsWritesTheMixThroughTheDesktopDialog)
{
    SKIP_UNLESS_PROGRAM_RUNS(kRecorderShotVariable, false, {"xdotool", "zenity"});
    const char* shot = xvfbshot::shotPath(kRecorderShotVariable);
    XServer x;
    ASSERT_TRUE(x.open());
    Program program(m_dir.path() / "home", kScreenWidth, kScreenHeight,
                    settingsEntry("Details.Page.1", 7, "Orvane Mix Recorder;") +
                        settingsEntry("Details.Page.1.Attr", 5, "0"));
    ASSERT_TRUE(waitFor([&] { return program.running() && x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    // The window drawn (its frame left of the messages panel) and the panel on it.
    const bool shown = waitFor(
        [&]
        {
            return grab() && at(2, kPanelTop + 40) == kFrame &&
                   at(kPanelLeft + 8, kPanelTop + 40) != kFrame &&
                   at(kPanelLeft + 8, kPanelTop + 40) != 0xFF000000;
        },
        60);
    xvfbshot::writePPM(shot, pixels.data(), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(shown) << "the mix recorder panel never showed; the last screen is in " << shot;
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // SAVE AS, the second of the panel's command buttons.
    ASSERT_TRUE(clickAt(kPanelLeft + 436, kPanelTop + 38, 1));
    std::string dialog;
    ASSERT_TRUE(waitWhileRunning(
        program,
        [&]
        {
            const auto found =
                testsupport::runCommand({"xdotool", "search", "--onlyvisible", "--classname", "zenity"});
            dialog = found.output.substr(0, found.output.find('\n'));
            return found.exitCode == 0 && !dialog.empty();
        },
        30))
        << "no save dialog";
    // The dialog takes the keys (no window manager here gives them to it): the name goes into its
    // name field.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    testsupport::runCommand({"xdotool", "windowfocus", "--sync", dialog});
    programtest::xdotool({"type", "--delay", "40", "Friday set"});
    // The dialog's OK lies at its bottom right.
    const std::string geometry =
        testsupport::runCommand({"xdotool", "getwindowgeometry", "--shell", dialog}).output;
    auto value = [&](const char* name)
    {
        const size_t at = geometry.find(std::string(name) + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + std::strlen(name) + 1));
    };
    // A dialog taller than the screen runs past its bottom edge: its buttons still show above it.
    const int right = value("X") + value("WIDTH"), bottom = value("Y") + value("HEIGHT");
    ASSERT_GT(right, 0) << geometry;
    grab();
    std::string dialogShot = shot;
    dialogShot.insert(dialogShot.size() - 4, "-save-dialog");
    xvfbshot::writePPM(dialogShot, pixels.data(), kScreenWidth, kScreenHeight);
    // OK is enabled once the dialog has taken the name, which a loaded machine shows late: its
    // label turns from grey to dark.
    const int okX = right - 50, okY = std::min(bottom - 29, kScreenHeight - 4);
    EXPECT_TRUE(waitFor(
        [&] {
            return programtest::countPixels(okX - 12, okY - 6, 24, 10, [](uint32_t p)
                                            { return ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70; }) > 4;
        },
        20))
        << "the dialog's OK never became enabled";
    ASSERT_TRUE(clickAt(okX, okY, 1));
    auto saved = [&]
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() / "home"))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("Friday set", 0) == 0 &&
                entry.file_size() > 0)
                return true;
        return false;
    };
    EXPECT_TRUE(waitWhileRunning(program, saved, 30))
        << "the mix was not written; the dialog is in " << dialogShot;
    EXPECT_TRUE(waitFor(
        [&] {
            return testsupport::runCommand({"xdotool", "search", "--classname", "zenity"}).exitCode != 0;
        },
        20))
        << "the dialog stayed";
    quit(x, program);
}

TEST(RecorderPanelOnTheXServer, MixSaveAs)
{
    xvfbshot::runOnXServer(kRecorderShotVariable, "mix-save-as-1280x800.ppm",
                           "RecorderProgram.SaveAsWritesTheMixThroughTheDesktopDialog", "1280x800x24");
}
