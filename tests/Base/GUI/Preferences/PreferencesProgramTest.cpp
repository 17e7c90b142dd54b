// The preferences in the program as a user meets them, on a real X server with a private JACK
// server: opened from the menu and from the header's button, a change asked about when the window
// closes and stored by Apply, a MIDI assignment learned from a controller on the JACK MIDI graph
// that then moves the crossfader, a key learned with its modifiers, the OSC endpoint switched on
// (its discovery pings seen by oscdump) and moved to another port under a new identity that
// answers there, and after the quit the settings file, the mapping files and the preferences
// registry hold what was set.
#include "tests/support/IcecastServer.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The JACK servers of this test program live in a /dev/shm of its own: AudioPagesTest.cpp makes
// it before main starts.

namespace
{

using programtest::countPixels;
using programtest::kMenuBar;
using programtest::screenPixel;
using programtest::waitFor;
using programtest::xdotool;

constexpr const char* kShotVariable = "DISQORA_PREFERENCES_PROGRAM_SHOT";
constexpr int kWidth = 1280, kHeight = 800;

// The preferences window is moved to the screen's top left under the menu strip after its first
// opening; its tree's rows are 21 pixels apart and a group opens with its arrow.
constexpr int kDialogTop = kMenuBar;
constexpr int kTreeX = 90, kArrowX = 38, kFirstRowY = kDialogTop + 29, kRowPitch = 21;
constexpr int kCancelX = 511, kApplyX = 607, kOkX = 703, kButtonsY = kDialogTop + 632;
// Page controls, from the page forms: the first on/off box of a page, the list of MIDI ports and
// the MIDI setup's buttons, the OSC page's fields.
constexpr int kBoxX = 478, kFirstBoxY = kDialogTop + 60, kBoxPitch = 28;
constexpr int kPortRowY = kDialogTop + 76, kPortColumnX = 323;
constexpr int kAddX = 301, kAddY = kDialogTop + 240;
constexpr int kLearnY = kDialogTop + 444, kKeyLearnY = kDialogTop + 388, kAssignmentRowY = kDialogTop + 80;
constexpr int kIdentityX = 560, kIdentityY = kDialogTop + 116, kPortX = 514, kPortY = kDialogTop + 144;
constexpr int kOscApplyY = kDialogTop + 172;
// The header's SETUP button and the crossfader's track in the main window.
constexpr int kSetupX = 1095, kSetupY = kMenuBar + 22;
// The application menu on the menu strip and its "Preferences..." entry.
constexpr int kAppMenuX = 40, kAppMenuY = 10, kPreferencesItemX = 70, kPreferencesItemY = 55;
constexpr int kFaderLeft = 550, kFaderRight = 730, kFaderY = 428;

// The accent of boxes that are on and of list rows marked on: blue well above red.
bool accent(uint32_t pixel)
{
    return (pixel & 0xFF) >= 0x90 && ((pixel >> 16) & 0xFF) + 0x40 < (pixel & 0xFF);
}
bool lightText(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xA0 && ((pixel >> 8) & 0xFF) > 0xA0 && (pixel & 0xFF) > 0xA0;
}

class PreferencesProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(data() / "Disqora DJ Studio 3.log").c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path registry() const
    {
        return home() / ".config" / "disqora" / "com.orvane-labs.DisqoraDJStudio3.prefs";
    }

    // The screen as it is now, kept as one step's screenshot beside the test program.
    void keep(const std::string& name)
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        xvfbshot::writePPM((m_shots / ("preferences-program-" + name + ".ppm")).string(), pixels.data(), kWidth, kHeight);
    }
    // Apart by more than a double click's time from the click before, so two never make one.
    static void click(int x, int y)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    static void doubleClick(int x, int y)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2", "--delay", "80", "1"});
    }
    static void hover(int x, int y)
    {
        xdotool({"mousemove", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    static int rowY(int row) { return kFirstRowY + row * kRowPitch; }
    static bool boxOn(int y) { return accent(screenPixel(kBoxX, y)); }

    // The preferences window shown and drawn: its tree's panel is there.
    bool dialogShown(programtest::XServer& x)
    {
        return x.findWindow("Preferences...") != 0 && screenPixel(20, kDialogTop + 300) != screenPixel(240, kDialogTop + 300);
    }
    bool dialogGone(programtest::XServer& x) { return x.findWindow("Preferences...") == 0; }
    // The question a message box asks, answered with its first (Yes) or second (No) button.
    bool answer(programtest::XServer& x, bool yes, const std::string& shot)
    {
        Window question = 0;
        if (!waitFor([&] { return (question = x.findWindow("Disqora 3", {400, 160})) != 0; }, 20) ||
            !waitFor([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20))
            return false;
        keep(shot);
        const QV::GP::Point corner = x.origin(question);
        click(corner.x + (yes ? 243 : 339), corner.y + 140);
        return waitFor([&] { return x.findWindow("Disqora 3", {400, 160}) == 0; }, 20);
    }
    // The crossfader handle's red line, -1 when it is not on the track.
    static int faderAt()
    {
        std::vector<uint32_t> row;
        if (!screengrab::grab(kFaderLeft, kFaderY, kFaderRight - kFaderLeft, 1, row))
            return -1;
        for (size_t i = 0; i < row.size(); ++i)
            if (((row[i] >> 16) & 0xFF) > 0xC0 && ((row[i] >> 8) & 0xFF) < 0x60)
                return kFaderLeft + int(i);
        return -1;
    }

    std::filesystem::path m_shots;
};

// A port of the discovery range (10000-10015) nothing listens on now, 0 when all are taken.
int freeDiscoveryPort()
{
    for (int port = 10015; port > 10000; --port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        const bool free = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (free)
            return port;
    }
    return 0;
}

// Whether a broadcast datagram sent on this machine reaches a socket of its own on that port: the
// discovery pings go to 255.255.255.255, which a machine without a route for it does not deliver.
bool broadcastLoopsBack(int port)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    const int on = 1;
    setsockopt(sender, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    bool delivered = false;
    if (bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    {
        address.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        sendto(sender, "probe", 5, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd wait{receiver, POLLIN, 0};
        delivered = poll(&wait, 1, 500) == 1;
    }
    close(sender);
    close(receiver);
    return delivered;
}

// A peer on 127.0.0.1 that pings the program's endpoint and returns what comes back.
std::string pingAnswer(int port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char ping[12] = {'/', '_', '_', 'P', 'I', 'N', 'G', 0, ',', 0, 0, 0};
    std::string answer;
    for (int attempt = 0; attempt < 10 && answer.empty(); ++attempt)
    {
        sendto(s, ping, sizeof ping, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd wait{s, POLLIN, 0};
        if (poll(&wait, 1, 500) == 1)
        {
            char buffer[512];
            const ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.assign(buffer, size_t(n));
        }
    }
    close(s);
    return answer;
}

bool listening(int port)
{
    return std::system(("ss -ulnH 'sport = :" + std::to_string(port) + "' | grep -q .").c_str()) == 0;
}

} // namespace

TEST(PreferencesProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "preferences-program-1-menu.ppm", "PreferencesProgram.At1280x800", "1280x800x24");
}

TEST_F(PreferencesProgram, At1280x800)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"xdotool", "xmllint", "oscdump", "ss"});
    const char* shotFile = xvfbshot::shotPath(kShotVariable);
    m_shots = std::filesystem::path(shotFile).parent_path();
    const int firstPort = testsupport::freeLoopbackPort(SOCK_DGRAM);
    // The kernel may hand out the same free port twice in a row: ask until the two differ.
    int movedPort = testsupport::freeLoopbackPort(SOCK_DGRAM);
    for (int attempt = 0; attempt < 20 && movedPort == firstPort; ++attempt)
        movedPort = testsupport::freeLoopbackPort(SOCK_DGRAM);
    const int dumpPort = freeDiscoveryPort();
    ASSERT_GT(firstPort, 0);
    ASSERT_GT(movedPort, 0);
    ASSERT_NE(firstPort, movedPort);
    ASSERT_GT(dumpPort, 0) << "every discovery port is taken";

    // The OSC endpoint of this run on a port of its own (the registry is the port manager's).
    std::filesystem::create_directories(registry().parent_path());
    testsupport::writeFile(registry(), "disqora-preferences 1\ns\tOscLocalIdent\tprefs-test\ni\tOscLocalPort\t" +
                                           std::to_string(firstPort) + "\n");
    jacktest::JackServer server(44100, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    // The controller is on the graph before the program lists the MIDI ports.
    jacktest::MidiSender controller("prefs-controller");
    ASSERT_TRUE(controller.ok());
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    // The window as big as the screen, under the menu strip.
    std::filesystem::create_directories(data());
    testsupport::writeFile(data() / "Disqora DJ Studio 3 Settings.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DisqoraSettings>\n" +
                               programtest::settingsEntry("View.Window.Position.X", 1, "0") +
                               programtest::settingsEntry("View.Window.Position.Y", 1, std::to_string(kMenuBar)) +
                               programtest::settingsEntry("View.Window.Size.X", 1, std::to_string(kWidth)) +
                               programtest::settingsEntry("View.Window.Size.Y", 1, std::to_string(kHeight - kMenuBar)) +
                               "</DisqoraSettings>\n");
    auto program = std::make_unique<programtest::Program>(
        home(), programtest::jackEnvironment(server.name(), m_dir.path() / "run"));
    Window window = 0;
    ASSERT_TRUE(waitFor([&] { return program->running() && (window = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed";
    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 60)) << "the program never joined the JACK server";
    // Drawn: the crossfader's handle stands on its track.
    ASSERT_TRUE(waitFor([&] { return faderAt() > 0; }, 60)) << "the main window was never drawn";
    const int faderMiddle = faderAt();

    // 1. The menu's command opens the preferences, Escape closes them; the header's button opens
    // them again.
    click(kAppMenuX, kAppMenuY);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    {
        std::vector<uint32_t> pixels;
        screengrab::grab(0, 0, kWidth, kHeight, pixels);
        xvfbshot::writePPM(shotFile, pixels.data(), kWidth, kHeight);
    }
    click(kPreferencesItemX, kPreferencesItemY);
    Window dialog = 0;
    ASSERT_TRUE(waitFor([&] { return (dialog = x.findWindow("Preferences...")) != 0; }, 20))
        << "the menu's command did not open the preferences";
    // It opens centred on the main window's client area, as the modal windows do.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep("2-opened-from-menu");
    const QV::GP::Point size = x.size(dialog);
    EXPECT_NEAR(x.origin(dialog).x, (kWidth - size.x) / 2, 2);
    EXPECT_NEAR(x.origin(dialog).y, kMenuBar + (kHeight - kMenuBar - size.y) / 2, 2);
    // The user drags it to the screen's top left under the menu strip, where it stays for the
    // later openings.
    x.move(dialog, 0, kDialogTop);
    ASSERT_TRUE(waitFor([&] { return x.origin(dialog) == QV::GP::Point(0, kDialogTop) && dialogShown(x); }, 20));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return dialogGone(x); }, 20)) << "Escape did not close the preferences";
    click(kSetupX, kSetupY);
    ASSERT_TRUE(waitFor([&] { return dialogShown(x); }, 20)) << "the header's button did not open the preferences";

    // 2. "Transport" shows its five pages one under another; a change, then closing, asks; No
    // leaves the program as it was.
    click(kArrowX, rowY(1)); // opens "Deck Preferences": Loading, Transport, Sound & Mixer
    click(kTreeX, rowY(3));
    ASSERT_TRUE(waitFor([&] { return countPixels(250, kDialogTop + 24, 120, 16, lightText) > 20; }, 10));
    keep("3-transport");
    // The five pages' headings, 28 pixels a row, in the order of their pages.
    for (const int headingY : {kDialogTop + 32, kDialogTop + 128, kDialogTop + 224, kDialogTop + 292, kDialogTop + 360})
        EXPECT_GT(countPixels(255, headingY - 6, 80, 12, lightText), 10) << "no page heading at " << headingY;
    ASSERT_FALSE(boxOn(kFirstBoxY)) << "\"Start decks in sync\" is on before the change";
    click(kBoxX, kFirstBoxY);
    ASSERT_TRUE(waitFor([&] { return boxOn(kFirstBoxY); }, 10)) << "the box did not take the click";
    x.close(x.findWindow("Preferences..."));
    ASSERT_TRUE(answer(x, false, "4-apply-question")) << "closing a change asked nothing";
    ASSERT_TRUE(waitFor([&] { return dialogGone(x); }, 20));
    // The running program stores its settings as they change, so the key may be there: with the
    // value the program kept, not the one answered No.
    const std::string syncStartOn = "<Entry Name=\"Transport.Synchronize.Start\" Type=\"0\" Value=\"1\"/>";
    EXPECT_TRUE(waitFor(
        [&] {
            return testsupport::readFile(data() / "Disqora DJ Studio 3 Settings.xml").find(syncStartOn) ==
                   std::string::npos;
        },
        10))
        << "No stored the change";
    // Past the next pass of the settings store, still not stored.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(testsupport::readFile(data() / "Disqora DJ Studio 3 Settings.xml").find(syncStartOn), std::string::npos)
        << "No stored the change later";

    // 3. Opened again it shows the program's value; the change, then Apply, stores it.
    click(kSetupX, kSetupY);
    ASSERT_TRUE(waitFor([&] { return dialogShown(x); }, 20));
    EXPECT_FALSE(boxOn(kFirstBoxY)) << "the change answered No came back";
    click(kBoxX, kFirstBoxY);
    ASSERT_TRUE(waitFor([&] { return boxOn(kFirstBoxY); }, 10));
    click(kApplyX, kButtonsY);
    const std::filesystem::path settings = data() / "Disqora DJ Studio 3 Settings.xml";
    EXPECT_TRUE(waitFor([&] { return testsupport::readFile(settings).find(syncStartOn) != std::string::npos; }, 10))
        << "Apply did not store the change";
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", settings.string()}).exitCode, 0);

    // 4. MIDI: the controller's port switched on by a double click and applied; an assignment for
    // the crossfader added, its controller learned from control change 7 on channel 3.
    click(kArrowX, rowY(8)); // opens "Hotkey & MIDI Setup": Hotkey Setup, MIDI Interfaces, MIDI Setup
    click(kTreeX, rowY(10));
    ASSERT_TRUE(waitFor([&] { return countPixels(300, kPortRowY - 6, 200, 12, lightText) > 20; }, 10))
        << "the controller's port is not listed";
    doubleClick(kPortColumnX, kPortRowY);
    // The port is marked on: its row in the accent.
    EXPECT_TRUE(waitFor([&] { return accent(screenPixel(kPortColumnX + 120, kPortRowY)); }, 10))
        << "the port was not switched on";
    keep("5-midi-interfaces");
    click(kApplyX, kButtonsY);
    click(kTreeX, rowY(11));
    click(kAddX, kAddY);
    hover(kAddX - 21, kAddY + 36);  // "Master"
    hover(kAddX + 60, kAddY + 40);  // "Audio"
    hover(kAddX + 170, kAddY + 44); // "X-Fader"
    keep("6-add-menu");
    click(kAddX + 170, kAddY + 44);
    click(kBoxX, kLearnY);
    ASSERT_TRUE(waitFor([&] { return boxOn(kLearnY); }, 10)) << "MIDI learn did not switch on";
    // The controller moves its fader: channel 3, control change 7.
    for (int i = 0; i < 8; ++i)
    {
        controller.send(0xB2, 7, uint8_t(40 + i));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep("7-learned");
    click(kBoxX, kLearnY);
    EXPECT_TRUE(waitFor([&] { return !boxOn(kLearnY); }, 10));
    // A click on the assignment's row (the list takes the focus first) keeps it selected.
    click(kPortColumnX, kAssignmentRowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program->running()) << "a click on the assignment list ended the program";

    // 5. The keyboard: an assignment for the crossfader learns Shift+Ctrl+L, which the mapping
    // keeps as L with Shift and Command (mask 12).
    click(kTreeX, rowY(9));
    click(kAddX, kAddY);
    hover(kAddX - 21, kAddY + 36);
    hover(kAddX + 60, kAddY + 40);
    click(kAddX + 170, kAddY + 44);
    click(kBoxX, kKeyLearnY);
    ASSERT_TRUE(waitFor([&] { return boxOn(kKeyLearnY); }, 10)) << "key learn did not switch on";
    xdotool({"key", "shift+ctrl+l"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    keep("8-key-learned");
    click(kBoxX, kKeyLearnY);
    EXPECT_TRUE(waitFor([&] { return !boxOn(kKeyLearnY); }, 10));

    // 6. OSC: the endpoint switched on answers at once and its refreshes ping the discovery ports;
    // a new identity and port applied move it.
    const bool broadcasts = broadcastLoopsBack(dumpPort);
    if (!broadcasts)
        std::fprintf(stderr, "This machine does not deliver broadcasts to itself: the pings are not counted.\n");
    jacktest::Process dump({"oscdump", "-r", std::to_string(dumpPort)}, (m_dir.path() / "pings.bin").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click(kArrowX, rowY(13)); // opens "External Sync": MIDI Clock, Open Sound Control (OSC)
    click(kTreeX, rowY(15));
    ASSERT_TRUE(waitFor([&] { return countPixels(250, kDialogTop + 24, 160, 16, lightText) > 20; }, 10));
    click(kBoxX, kFirstBoxY);
    ASSERT_TRUE(waitFor([&] { return listening(firstPort); }, 10)) << "the endpoint did not open on its port";
    for (int i = 0; i < 2; ++i)
    {
        click(kBoxX, kFirstBoxY + 5 * kBoxPitch); // the clock master switch, on then off: two refreshes
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::filesystem::path pings = m_dir.path() / "pings.bin";
    if (broadcasts)
    {
        EXPECT_TRUE(waitFor([&] { return std::filesystem::file_size(pings) >= 24; }, 10))
            << std::filesystem::file_size(pings) << " bytes of pings";
    }
    doubleClick(kIdentityX, kIdentityY);
    xdotool({"type", "--delay", "30", "booth|left"});
    xdotool({"key", "Return"});
    doubleClick(kPortX, kPortY);
    xdotool({"type", "--delay", "30", std::to_string(movedPort)});
    xdotool({"key", "Return"});
    keep("9-osc");
    click(kPortX, kOscApplyY);
    EXPECT_TRUE(waitFor([&] { return listening(movedPort) && !listening(firstPort); }, 10))
        << "Apply did not move the endpoint from " << firstPort << " to " << movedPort;
    const std::string pong = pingAnswer(movedPort);
    EXPECT_NE(pong.find("/__PONG"), std::string::npos) << pong;
    EXPECT_NE(pong.find("booth_left"), std::string::npos) << pong;
    dump.stop();
    if (broadcasts)
    {
        const std::string dumped = testsupport::readFile(pings);
        ASSERT_GE(dumped.size(), 12u);
        EXPECT_EQ(dumped.size() % 12, 0u) << "a ping is 12 bytes";
        EXPECT_EQ(dumped.substr(0, 12), std::string("/__PING\0,\0\0\0", 12));
    }

    // 7. OK applies and closes; the learned controller moves the crossfader to its ends.
    click(kOkX, kButtonsY);
    ASSERT_TRUE(waitFor([&] { return dialogGone(x); }, 20)) << "OK did not close the preferences";
    controller.send(0xB2, 7, 127);
    EXPECT_TRUE(waitFor([&] { return faderAt() > faderMiddle + 40; }, 10)) << "the crossfader is at " << faderAt();
    controller.send(0xB2, 7, 0);
    EXPECT_TRUE(waitFor([&] { return faderAt() > 0 && faderAt() < faderMiddle - 40; }, 10)) << "the crossfader is at " << faderAt();
    keep("10-crossfader-by-midi");

    // 8. The quit: what was set is in the files.
    x.close(window);
    ASSERT_TRUE(answer(x, true, "11-quit"));
    EXPECT_EQ(program->waitExit(60), 0);
    program.reset();
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", settings.string()}).exitCode, 0);
    const std::string stored = testsupport::readFile(settings);
    EXPECT_NE(stored.find("<Entry Name=\"Transport.Synchronize.Start\" Type=\"0\" Value=\"1\"/>"), std::string::npos) << stored;
    EXPECT_NE(stored.find("<Entry Name=\"Sync.OSC.LocalIP.OnOff\" Type=\"0\" Value=\"1\"/>"), std::string::npos) << stored;
    const std::filesystem::path mapping = data() / "DSQ3Midi.qks";
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", mapping.string()}).exitCode, 0);
    const std::string midi = testsupport::readFile(mapping);
    EXPECT_NE(midi.find("CHANNEL=\"2\" CONTROLLER=\"7\""), std::string::npos) << midi;
    const std::string keys = testsupport::readFile(data() / "DSQ3Keyboard.qks");
    EXPECT_NE(keys.find("<KEY CODE=\"76\" MODIFIER=\"12\"/>"), std::string::npos) << keys;
    const std::string prefs = testsupport::readFile(registry());
    EXPECT_NE(prefs.find("OscLocalIdent\tbooth_left"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("OscLocalPort\t" + std::to_string(movedPort)), std::string::npos) << prefs;
}
