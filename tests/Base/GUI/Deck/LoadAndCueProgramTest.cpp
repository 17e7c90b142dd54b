// Loading tracks from the track list and setting a cue point, as a DJ does it in the program on a
// real X server at 1280x800, with xdotool's mouse and keys: a double click loads the clicked row
// into the focused deck (deck A at first, deck B once deck B was clicked), a number key loads the
// top selected row into its deck and leaves the list's cursor where it was, and a load the deck
// lock refuses says so in the browser's message line. A cue point set with SET at 00:20 stays
// there through a click on the overview while the deck stands, CUE goes back to it, the Cue List
// panel lists it, the collection file holds it after the quit, and after a new start the track
// loads with its cue point at 00:20 again. Which deck holds which track and where a deck stands
// come from the program's OSC messages (each track's tempo, each deck's position).
#include "tests/Base/GUI/OscPeer.h"
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <thread>
#include <utility>

namespace
{

using programtest::kMenuBar;
using programtest::Program;
using programtest::settingsEntry;
using programtest::XServer;

// The JACK server and the program's client live in a /dev/shm of this test program's own.
const bool s_privateShm = jacktest::usePrivateShm();

constexpr const char* kShotVariable = "DISQORA_LOAD_CUE_SHOT";
constexpr int kWidth = 1280, kHeight = 800;
constexpr uint32_t kFrame = 0xFF303131;
constexpr uint32_t kListHeading = 0xff4a5051, kListRow = 0xff3e4344, kListSelected = 0xff6a7f86;

// The tracks' tempos, one per track: a deck's tempo tells which track it holds.
constexpr float kTempos[] = {120.0f, 100.0f, 140.0f, 160.0f};
constexpr int kTracks = 4;
// 102.4 s: "Seek" counts 40 steps a second, so 00:20 is 800.
constexpr double kTrackSeconds = 102.4;
constexpr int kSeekAt20 = 800;

// Deck A's big form right of the row's 8-pixel spacer, under the header, the details row and the
// upper bar; its overview (10,178, 28 high) and its control bar (8,248), SET the last fifth.
constexpr int kDeckLeft = 8, kDeckTop = kMenuBar + 140;
constexpr int kStripeY = kDeckTop + 178 + 14;
constexpr int kBarY = kDeckTop + 248 + 22;
constexpr int kPitchWidth = 28;
// The Cue List panel, first on the details row right of the page selector; its first two buttons.
constexpr int kPanelLeft = 384 + 164, kPanelTop = kMenuBar + 44;
constexpr int kCueButtonTop = kPanelTop + 28, kCueButtonHeight = 20, kCueButtonWidth = 48;
constexpr int kFirstCueLeft = kPanelLeft + 12, kSecondCueLeft = kPanelLeft + 64;

class Screen
{
public:
    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, m_pixels); }
    uint32_t at(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }
    std::vector<uint32_t> area(int left, int top, int width, int height) const
    {
        std::vector<uint32_t> out;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                out.push_back(at(x, y));
        return out;
    }
    void write(const std::string& path) const { xvfbshot::writePPM(path, m_pixels.data(), kWidth, kHeight); }

private:
    std::vector<uint32_t> m_pixels;
};

class LoadAndCueProgram : public TempFolderTest
{
protected:
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::string log() const { return testsupport::readFile(data() / "Disqora DJ Studio 3.log"); }
    void keep(const std::string& name)
    {
        if (m_screen.grab())
            m_screen.write(std::string(xvfbshot::shotPath(kShotVariable)) + name);
    }
    static void xdo(const std::vector<std::string>& arguments)
    {
        programtest::waitWhileLoading();
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::runCommand(argv);
    }
    static void click(int x, int y)
    {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    static void doubleClick(int x, int y)
    {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay", "60",
             "1"});
    }
    static void key(const std::string& name) { xdo({"key", name}); }

    // Four copies of one 120 BPM click track, each its own track in the collection with its own
    // tempo, read by the program at its start.
    ::testing::AssertionResult writeCollection()
    {
        const std::filesystem::path music = home() / "Music";
        std::filesystem::create_directories(music);
        std::filesystem::create_directories(data());
        const std::string beat = (m_dir.path() / "beat.wav").string();
        const std::filesystem::path first = music / "track0.wav";
        if (testsupport::runCommand({"sox",  "-n",    "-r",   "44100", "-c",   "2",    "-b", "16",
                                     beat,   "synth", "0.05", "sine",  "1000", "fade", "0",  "0.05",
                                     "0.04", "pad",   "0",    "0.45",  "vol",  "0.5"})
                    .exitCode != 0 ||
            testsupport::runCommand(
                {"sox", beat, first.string(), "repeat", "204", "trim", "0", std::to_string(kTrackSeconds)})
                    .exitCode != 0)
            return ::testing::AssertionFailure() << "sox made no track";
        // The collection file as the program writes it: each track's place, title and tempo.
        std::string body;
        for (int i = 0; i < kTracks; ++i)
        {
            const std::string name = "track" + std::to_string(i) + ".wav";
            if (i > 0)
                std::filesystem::copy_file(first, music / name, std::filesystem::copy_options::overwrite_existing);
            body += "<ENTRY TITLE=\"Track " + std::to_string(1000 + i) + "\" ARTIST=\"Artist " + std::to_string(i) +
                    "\"><LOCATION VOLUME=\"Root\" DIR=\"" + music.string() + "/\" FILE=\"" + name +
                    "\"/><TEMPO BPM=\"" + std::to_string(int(kTempos[i])) +
                    "\" BPM_QUALITY=\"100\"/><EXTDATA/></ENTRY>\n";
        }
        testsupport::writeFile(data() / "collection.qrb",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRB VERSION=\"8\">\n<HEAD/>\n"
                               "<PLAYLIST MODE=\"SET\" ENTRIES=\"" +
                                   std::to_string(kTracks) + "\">\n" + body + "</PLAYLIST>\n</QRB>\n");
        return ::testing::AssertionSuccess();
    }

    // The screen row of the track list's heading, -1 while it is not drawn.
    int headingTop()
    {
        if (!m_screen.grab())
            return -1;
        for (int y = kHeight / 3; y < kHeight - 30; ++y)
            if (m_screen.at(600, y) == kListHeading && m_screen.at(600, y + 4) == kListHeading &&
                m_screen.at(600, y + 30) == kListRow)
                return y;
        return -1;
    }
    int rowY(int row) const { return m_listTop + 23 + 20 * row; }

    // Quits through the close box and the question it asks.
    ::testing::AssertionResult quit(XServer& x, Program& program)
    {
        const Window main = x.findWindow("Disqora 3");
        if (main == 0)
            return ::testing::AssertionFailure() << "no main window";
        x.close(main);
        Window question = 0;
        if (!programtest::waitFor(
                [&] { return (question = x.findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30))
            return ::testing::AssertionFailure() << "no question at quit";
        const QV::GP::Point box = x.origin(question);
        programtest::waitFor(
            [&] { return m_screen.grab() && m_screen.at(box.x + 244, box.y + 140) != kFrame; }, 5);
        click(box.x + 244, box.y + 140);
        if (program.waitExit(60) != 0)
            return ::testing::AssertionFailure() << "the program did not end well";
        return ::testing::AssertionSuccess();
    }

    Screen m_screen;
    int m_listTop = -1;
};

} // namespace

TEST_F(LoadAndCueProgram, DoubleClicksAndNumberKeysLoadTheFocusedDeckAndASetCuePointStays)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"sox", "oscsend", "xdotool"});
    ASSERT_TRUE(writeCollection());
    const int port = testsupport::freeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(port, 0);
    programtest::writeOscPreferences(home(), "load-cue-test", port, "i\tLog.Verbosity\t3\n");
    // The Cue List panel on the first details page; no analysis on load, so each track keeps the
    // tempo the collection gives it; the deck lock on, so a playing deck refuses a load; the master
    // on the JACK server's first outputs, whose blocks drive the decks and the OSC messages.
    jacktest::JackServer server(44100, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    const std::string settings =
        settingsEntry("Sync.OSC.SendControls.OnOff", 0, "1") + settingsEntry("Details.Page.1", 7, "Cue List;") +
        settingsEntry("Details.Page.1.Attr", 5, "0") + settingsEntry("BackgroundThread.AutoAnalyzeOnLoad", 0, "0") +
        settingsEntry("Loading.Security.NoLoading", 0, "1") + settingsEntry("Audio.DeviceName", 3, server.deviceName()) +
        settingsEntry("Routing.Out.Internal.Master.Left", 1, "0") +
        settingsEntry("Routing.Out.Internal.Master.Right", 1, "1");
    const std::vector<std::string> environment =
        programtest::jackEnvironment(server.name(), m_dir.path() / "run");
    auto start = [&]
    {
        programtest::writeFullWindowSettings(home(), kWidth, kHeight, settings);
        return std::make_unique<Program>(home(), environment);
    };
    XServer x;
    ASSERT_TRUE(x.open());
    auto program = start();
    auto whileRunning = [&](auto&& done, int seconds)
    { return programtest::waitWhileRunning(*program, done, seconds); };
    ASSERT_TRUE(whileRunning([&] { return x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(whileRunning([&] { return (m_listTop = headingTop()) >= 0; }, 60))
        << "the track list never showed";
    ASSERT_TRUE(whileRunning([&] { return testsupport::udpPortBound(port); }, 60))
        << "the OSC port never opened";
    programtest::OscPeer peer{static_cast<uint32_t>(port), "load-cue-peer"};
    auto tempo = [&](int deck) { return peer.value("/Disqora.Deck" + std::to_string(deck) + ".Tempo"); };
    auto seek = [&](int deck) { return peer.value("/Disqora.Deck" + std::to_string(deck) + ".Seek"); };
    auto holds = [&](int deck, int track) { return std::fabs(tempo(deck) - kTempos[track]) < 0.5f; };
    auto osc = [&](const std::vector<std::string>& message)
    { EXPECT_TRUE(programtest::sendOsc(port, message)); };
    const int listX = 600;
    // The rows drawn selected, one bit each, read right of the columns' text.
    auto selectedRows = [&]
    {
        unsigned rows = 0;
        if (m_screen.grab())
            for (int row = 0; row < 4; ++row)
                rows |= m_screen.at(1000, rowY(row)) == kListSelected ? 1u << row : 0u;
        return rows;
    };
    // A user presses the next key once the list shows the rows chosen.
    auto shows = [&](unsigned rows)
    { return whileRunning([&] { return selectedRows() == rows; }, 20); };
    keep(".start.ppm");

    // 1. A double click on the first row loads it into deck A, the focused deck of a first start.
    // The peer hears the program once the program has heard of it.
    doubleClick(listX, rowY(0));
    ASSERT_TRUE(whileRunning(
        [&]
        {
            peer.announce();
            return holds(0, 0);
        },
        60))
        << "deck A's tempo: " << tempo(0) << "\n"
        << log();
    keep(".loaded.ppm");

    // 2. SET at 00:20 on the standing deck: the cue point is listed on the Cue List panel.
    m_screen.grab();
    const std::vector<uint32_t> firstEmpty =
        m_screen.area(kFirstCueLeft, kCueButtonTop, kCueButtonWidth, kCueButtonHeight);
    const std::vector<uint32_t> secondEmpty =
        m_screen.area(kSecondCueLeft, kCueButtonTop, kCueButtonWidth, kCueButtonHeight);
    osc({"/Disqora.Deck0.Seek", "f", std::to_string(kSeekAt20)});
    ASSERT_TRUE(whileRunning([&] { return std::fabs(seek(0) - kSeekAt20) < 1.5f; }, 20)) << seek(0);
    // Deck A's form ends where the frame shows again right of it, less its pitch fader.
    int deckRight = kDeckLeft + 40;
    while (deckRight < kWidth && m_screen.at(deckRight, kDeckTop + 100) != kFrame)
        ++deckRight;
    deckRight -= kPitchWidth;
    const int barLeft = kDeckLeft + 8, barWidth = deckRight - kDeckLeft - 16;
    click(barLeft + barWidth * 9 / 10, kBarY);
    EXPECT_TRUE(whileRunning(
        [&]
        {
            return m_screen.grab() && m_screen.area(kFirstCueLeft, kCueButtonTop, kCueButtonWidth,
                                                    kCueButtonHeight) != firstEmpty;
        },
        20))
        << "the Cue List panel does not list the cue point";
    EXPECT_EQ(m_screen.area(kSecondCueLeft, kCueButtonTop, kCueButtonWidth, kCueButtonHeight), secondEmpty)
        << "one cue point: the second button stays empty";
    keep(".cue-set.ppm");

    // 3. A click on the overview while the deck stands moves the deck, not its cue point: CUE (A),
    // held, plays from 00:20, and let go it returns there.
    const int stripeLeft = kDeckLeft + 10, stripeWidth = deckRight - 10 - stripeLeft;
    click(stripeLeft + stripeWidth * 6 / 10, kStripeY);
    ASSERT_TRUE(whileRunning([&] { return seek(0) > 2000.0f; }, 20))
        << "the click on the overview did not seek: " << seek(0);
    const float clicked = seek(0);
    xdo({"keydown", "a"});
    EXPECT_TRUE(whileRunning([&] { return seek(0) > kSeekAt20 + 2.0f && seek(0) < kSeekAt20 + 200.0f; }, 20))
        << "held, CUE plays from " << seek(0) << ", not from the cue point at 00:20 (the overview was clicked at "
        << clicked << ")";
    xdo({"keyup", "a"});
    EXPECT_TRUE(whileRunning([&] { return std::fabs(seek(0) - kSeekAt20) < 1.5f; }, 20))
        << "let go, CUE returns to " << seek(0);
    keep(".cue-back.ppm");

    // 4. Deck A holds a track and is focused: a double click on another row loads deck A again.
    doubleClick(listX, rowY(3));
    EXPECT_TRUE(whileRunning([&] { return holds(0, 3); }, 30)) << "deck A's tempo: " << tempo(0);
    EXPECT_TRUE(std::isnan(tempo(1)) || tempo(1) == 0.0f) << "deck B took a track: " << tempo(1);

    // 5. A click on deck B's form focuses deck B: the next double click loads deck B.
    click(kWidth - 200, kDeckTop + 14);
    doubleClick(listX, rowY(2));
    EXPECT_TRUE(whileRunning([&] { return holds(1, 2); }, 30)) << "deck B's tempo: " << tempo(1);
    EXPECT_TRUE(holds(0, 3)) << "deck A's tempo: " << tempo(0);
    // The double click left the cursor on the loaded row: Up, tapped while the program is still
    // busy with the load, moves one row, and key 2 loads the row above into deck B.
    key("Up");
    key("2");
    EXPECT_TRUE(whileRunning([&] { return holds(1, 1); }, 30)) << "deck B's tempo: " << tempo(1);

    // 6. Rows 1 to 3 selected from the bottom up: key 1 loads the top one into deck A, not the row
    // clicked first. Then the cursor, moved with the keys, stays where it was through a load: Down
    // to row 3, key 2 loads it into deck B, Up and key 1 load row 2 into deck A. (A click on a row
    // that is selected already would start editing its title.)
    click(listX, rowY(3));
    xdo({"keydown", "shift"});
    click(listX, rowY(1));
    xdo({"keyup", "shift"});
    EXPECT_TRUE(shows(0b1110)) << "selected rows: " << selectedRows();
    key("1");
    EXPECT_TRUE(whileRunning([&] { return holds(0, 1); }, 10)) << "deck A's tempo: " << tempo(0);
    click(listX, rowY(0));
    EXPECT_TRUE(shows(0b0001)) << "selected rows: " << selectedRows();
    for (int down = 0; down < 3; ++down)
        key("Down");
    EXPECT_TRUE(shows(0b1000)) << "selected rows: " << selectedRows();
    key("2");
    EXPECT_TRUE(whileRunning([&] { return holds(1, 3); }, 30)) << "deck B's tempo: " << tempo(1);
    key("Up");
    EXPECT_TRUE(shows(0b0100)) << "selected rows: " << selectedRows();
    key("1");
    EXPECT_TRUE(whileRunning([&] { return holds(0, 2); }, 30)) << "deck A's tempo: " << tempo(0);
    keep(".keys.ppm");

    // 7. Deck A plays: the deck lock refuses a load into it, and the browser's message line (at the
    // foot of its left column) says why.
    key("q");
    ASSERT_TRUE(whileRunning([&] { return seek(0) > 5.0f; }, 20)) << "deck A does not play";
    m_screen.grab();
    const std::vector<uint32_t> quiet = m_screen.area(0, kHeight - 48, 260, 48);
    click(listX, rowY(0));
    key("1");
    EXPECT_TRUE(
        whileRunning([&] { return m_screen.grab() && m_screen.area(0, kHeight - 48, 260, 48) != quiet; }, 10))
        << "nothing tells why deck A took no track";
    keep(".refused.ppm");
    EXPECT_TRUE(holds(0, 2)) << "deck A's tempo: " << tempo(0);
    EXPECT_NE(log().find("WARNING: Deck A locked while playing."), std::string::npos);
    key("q");

    // 8. Deck A takes the first track again, with its cue point; after the quit the collection
    // file holds it, and after a new start the track loads with its cue point at 00:20.
    click(kDeckLeft + 60, kDeckTop + 14);
    doubleClick(listX, rowY(0));
    ASSERT_TRUE(whileRunning([&] { return holds(0, 0); }, 30)) << "deck A's tempo: " << tempo(0);
    ASSERT_TRUE(quit(x, *program));
    const std::string collection = testsupport::readFile(data() / "collection.qrb");
    std::smatch point;
    ASSERT_TRUE(std::regex_search(collection, point, std::regex("<POINT [^>]*TYPE=\"3\"[^>]*>")))
        << "no cue point in the collection:\n"
        << collection;
    const std::string element = point.str();
    std::smatch at;
    ASSERT_TRUE(std::regex_search(element, at, std::regex("POS=\" *([0-9.]+)\""))) << element;
    EXPECT_NEAR(std::stod(at[1].str()), 20000.0, 60.0) << element;

    program = start();
    ASSERT_TRUE(whileRunning([&] { return x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(whileRunning([&] { return (m_listTop = headingTop()) >= 0; }, 60))
        << "the track list never showed";
    ASSERT_TRUE(whileRunning([&] { return testsupport::udpPortBound(port); }, 60))
        << "the OSC port never opened";
    programtest::OscPeer again{static_cast<uint32_t>(port), "load-cue-peer"};
    auto seekAgain = [&] { return again.value("/Disqora.Deck0.Seek"); };
    m_screen.grab();
    const std::vector<uint32_t> unloaded =
        m_screen.area(kFirstCueLeft, kCueButtonTop, kCueButtonWidth, kCueButtonHeight);
    doubleClick(listX, rowY(0));
    ASSERT_TRUE(whileRunning(
        [&]
        {
            again.announce();
            return std::fabs(again.value("/Disqora.Deck0.Tempo") - kTempos[0]) < 0.5f;
        },
        60));
    EXPECT_TRUE(whileRunning(
        [&]
        {
            return m_screen.grab() &&
                   m_screen.area(kFirstCueLeft, kCueButtonTop, kCueButtonWidth, kCueButtonHeight) != unloaded;
        },
        20))
        << "the Cue List panel does not list the stored cue point";
    EXPECT_FALSE(seekAgain() >= 3.0f) << "a load starts at the track's start, not at " << seekAgain();
    xdo({"keydown", "a"});
    EXPECT_TRUE(whileRunning([&] { return seekAgain() > kSeekAt20 + 2.0f && seekAgain() < kSeekAt20 + 200.0f; }, 20))
        << "after a new start CUE plays from " << seekAgain();
    xdo({"keyup", "a"});
    EXPECT_TRUE(whileRunning([&] { return std::fabs(seekAgain() - kSeekAt20) < 1.5f; }, 20))
        << "after a new start CUE returns to " << seekAgain();
    keep("");
    EXPECT_TRUE(quit(x, *program));
}

TEST(LoadAndCueProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(
        kShotVariable, "load-cue-1280x800.ppm",
        "LoadAndCueProgram.DoubleClicksAndNumberKeysLoadTheFocusedDeckAndASetCuePointStays", "1280x800x24");
}
