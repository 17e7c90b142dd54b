// A DJ's first set, as a user runs it, on a real X server with a private JACK server: a first
// start in an empty home (the splash, then the main window), a folder of click tracks at 120 and
// 128 BPM imported and analysed, one loaded into deck A and one into deck B, deck A started with
// the mouse, deck B synced and started, the crossfader dragged from A to B, the window closed with
// Yes, and a second start that finds the collection, the layout and the window as they were. The
// master output is captured from JACK and measured: each deck's clicks by their own tone.
#include "tests/support/JackFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// The JACK servers of this test program live in a /dev/shm of its own: DisqoraAppWiringTest.cpp
// makes it before main starts.

namespace
{

using programtest::kMenuBar;

constexpr const char* kShotVariable = "DISQORA_FIRSTSET_SHOT";
constexpr int kWidth = 1920, kHeight = 1080;
constexpr unsigned kRate = 44100;
constexpr uint32_t kFrame = 0xFF303131;

// The click tones of the two tempos, apart enough to tell the decks apart in one capture. A
// 128 BPM track synced to 120 BPM without key lock plays 120/128 of its pitch.
constexpr double kToneA = 880.0, kToneB = 2640.0, kToneBSynced = kToneB * 120.0 / 128.0;

// Places in the main window at 1920x1080, from the forms: deck A's and deck B's play buttons
// (the first fifth of the control bar) and sync buttons (first of the tempo bar's four), the
// crossfader's track and handle, the track list's first row under its heading.
constexpr int kPlayAX = 76, kPlayBX = 1336, kPlayY = 431;
constexpr int kSyncAX = 467, kSyncBX = 1727, kSyncY = 389;
constexpr int kFaderLeft = 879, kFaderRight = 1041, kFaderY = 428;
constexpr int kFirstRowY = 499, kRowPitch = 20, kBpmColumnX = 836;
// The folder's tracks in the list: two at each tempo, the 128 BPM ones from the third row on.
constexpr int kTracks = 4, kFirstB = 2;
// Where a track dragged onto deck B is let go: its waveform.
constexpr int kDropBX = 1600, kDropBY = 399;
constexpr uint32_t kRow = 0xFF3E4344;
// The category tree's rows ("Current Playlist" first, "Explorer" fourth).
constexpr int kTreeFirstY = 509, kTreePitch = 17;
// Where the texts of the tree's top rows begin, and how much further in each level's.
constexpr int kTreeIndent = 46, kTreeStep = 14;
// The list's Analyze button, left of the list.
constexpr int kAnalyzeX = 204, kAnalyzeY = 488;
constexpr int kDeckALeft = 8, kDeckBLeft = 1266;
// The decks' tempo fields, which keep to the decks' right edges.
constexpr int kDeckABpmX = 480, kDeckBBpmX = 1740;

// The details row under the header: free space right of the page selector, where a right click
// opens the row's menu of panels; its entries' pitch and "Audio Recorder"'s place among them. The
// recorder panel, added first to the empty page, stands right of the page selector; its record
// button.
constexpr int kRowFreeX = 1200, kRowY = programtest::kMenuBar + 44 + 8;
constexpr int kMenuPitch = 15, kRecorderEntry = 14;
constexpr int kRecorderLeft = 384 + 164, kRecordX = kRecorderLeft + 140, kRecordY = programtest::kMenuBar + 44 + 38;

// One band's envelope over a capture: the Hann-windowed tone power every kHop samples.
constexpr size_t kHop = 32, kWindow = 256;

std::vector<double> bandLevels(const std::vector<float>& x, size_t from, size_t to, double frequency)
{
    std::vector<double> levels;
    const double w = 2.0 * M_PI * frequency / kRate;
    for (size_t start = from; start + kWindow <= to; start += kHop)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < kWindow; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kWindow - 1));
            const double v = double(x[start + i]) * hann;
            re += v * std::cos(w * double(i));
            im -= v * std::sin(w * double(i));
        }
        levels.push_back(2.0 * std::sqrt(re * re + im * im) / (kWindow / 2.0));
    }
    return levels;
}

// The sample positions where a band's clicks start: its level rising through half of its peak
// in the span after at least 100 ms below a tenth of it. threshold: a level a click must reach.
std::vector<size_t> onsets(const std::vector<float>& x, size_t from, size_t to, double frequency, double threshold)
{
    const std::vector<double> levels = bandLevels(x, from, to, frequency);
    std::vector<size_t> found;
    const double peak = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    if (peak < threshold)
        return found;
    const size_t quiet = kRate / 10 / kHop;
    size_t below = quiet;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        if (levels[i] < peak / 10)
            ++below;
        else if (levels[i] >= peak / 2)
        {
            if (below >= quiet)
                found.push_back(from + i * kHop);
            below = 0;
        }
    }
    return found;
}

// Beats per minute from the onsets' mean spacing.
double bpmOf(const std::vector<size_t>& at)
{
    if (at.size() < 3)
        return 0.0;
    return 60.0 * kRate * double(at.size() - 1) / double(at.back() - at.front());
}

bool lightText(uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 0xB0 && ((pixel >> 8) & 0xFF) > 0xB0 && (pixel & 0xFF) > 0xB0;
}

class FirstSetProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        // What the program said, for a set that failed.
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(data() / "Disqora DJ Studio 3.log").c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path shot(const std::string& name) const { return m_shots / ("firstset-" + name + ".ppm"); }

    // Tracks of clicks, one on each beat from the first sample on: half at 120 BPM, half at 128,
    // soft enough that two together stay below the master limiter. The two the set plays run a
    // minute; the others 20 s.
    void makeTracks(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        for (const int bpm : {120, 128})
        {
            const double beat = 60.0 / bpm;
            const std::filesystem::path click = m_dir.path() / ("beat" + std::to_string(bpm) + ".wav");
            const auto made = testsupport::runCommand(
                {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", click.string(), "synth", "0.02", "sine",
                 std::to_string(bpm == 120 ? kToneA : kToneB), "fade", "0", "0.02", "0.015", "vol", "0.1", "pad", "0",
                 std::to_string(beat - 0.02)});
            ASSERT_EQ(made.exitCode, 0) << made.output;
            for (int i = 1; i <= kTracks / 2; ++i)
            {
                const int seconds = i == 1 ? 60 : 20;
                const std::string name = "Click " + std::to_string(bpm) + " BPM " + (i < 10 ? "0" : "") +
                                         std::to_string(i) + ".wav";
                const auto repeated = testsupport::runCommand({"sox", click.string(), (folder / name).string(),
                                                               "repeat", std::to_string(seconds * bpm / 60 - 1)});
                ASSERT_EQ(repeated.exitCode, 0) << repeated.output;
            }
        }
    }

    bool grab() { return screengrab::grab(0, 0, kWidth, kHeight, m_pixels); }
    uint32_t at(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }
    // The pixels of one area of the screen that pass the test; a small area, as a loaded
    // machine takes long over the whole screen.
    static int count(int left, int top, int width, int height, bool (*test)(uint32_t))
    {
        std::vector<uint32_t> pixels;
        if (!screengrab::grab(left, top, width, height, pixels))
            return -1;
        return int(std::count_if(pixels.begin(), pixels.end(), test));
    }
    static uint32_t pixel(int x, int y)
    {
        std::vector<uint32_t> pixels;
        return screengrab::grab(x, y, 1, 1, pixels) ? pixels[0] : 0;
    }
    // The screen as it is now, kept as one step's screenshot.
    void keep(const std::string& name)
    {
        grab();
        xvfbshot::writePPM(shot(name).string(), m_pixels.data(), kWidth, kHeight);
    }
    static void xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testsupport::runCommand(argv);
    }
    static void click3(int x, int y)
    {
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
    }
    // A WAV file's first channel at the capture's rate, as sox reads it.
    std::vector<float> firstChannel(const std::filesystem::path& wav) const
    {
        const std::filesystem::path raw = m_dir.path() / "recording.f32";
        const auto converted = testsupport::runCommand(
            {"sox", wav.string(), "-t", "f32", "-r", std::to_string(kRate), "-c", "1", raw.string(), "remix", "1"});
        if (converted.exitCode != 0)
            return {};
        const std::string bytes = testsupport::readFile(raw);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
    static void click(int x, int y)
    {
        xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // Apart by more than a double click's time from the click before, so two never make one.
    static void singleClick(int x, int y)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        click(x, y);
    }

    // The main window drawn at the screen's size: the frame where the header's margin is.
    static bool mainWindowShown()
    {
        return pixel(2, kMenuBar + 2) == kFrame && pixel(kWidth - 3, kMenuBar + 240) == kFrame;
    }
    // The deck's title line shows a track's title.
    // A switch lit in the accent: blue well above red.
    static bool buttonLit(int x, int y)
    {
        const uint32_t p = pixel(x, y);
        return (p & 0xFF) > ((p >> 16) & 0xFF) + 0x20;
    }
    static bool deckShowsTrack(int left)
    {
        return count(left + 44, kMenuBar + 146, 208, 18, lightText) > 30;
    }
    // The crossfader handle's red line, -1 when it is not on the track.
    static int faderAt()
    {
        std::vector<uint32_t> row;
        if (!screengrab::grab(kFaderLeft - 8, kFaderY, kFaderRight - kFaderLeft + 17, 1, row))
            return -1;
        for (size_t i = 0; i < row.size(); ++i)
            if (((row[i] >> 16) & 0xFF) > 0xC0 && ((row[i] >> 8) & 0xFF) < 0x60)
                return kFaderLeft - 8 + int(i);
        return -1;
    }

    std::vector<std::string> environment(const jacktest::JackServer& server) const
    {
        return {"JACK_DEFAULT_SERVER=" + server.name(), "XDG_RUNTIME_DIR=" + m_runtime.string(), "DBG_SLIDER=1"};
    }

    std::filesystem::path m_shots;
    std::filesystem::path m_runtime;
    std::vector<uint32_t> m_pixels;
};

} // namespace

TEST(FirstSetOnTheXServer, At1920x1080)
{
    xvfbshot::runOnXServer(kShotVariable, "firstset-1-splash.ppm", "FirstSetProgram.At1920x1080", "1920x1080x24");
}

TEST_F(FirstSetProgram, At1920x1080)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, true, {"sox", "soxi", "xdotool"});
    const char* shotFile = xvfbshot::shotPath(kShotVariable);
    m_shots = std::filesystem::path(shotFile).parent_path();
    m_runtime = m_dir.path() / "run";
    std::filesystem::create_directories(m_runtime);
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
    const std::filesystem::path music = home() / "Music" / "First Set";
    makeTracks(music);
    ASSERT_FALSE(HasFatalFailure());
    // The DJ's one setting before the set: the folder of tracks as the music folder, which the
    // browser's Explorer then lists.
    std::filesystem::create_directories(data());
    testsupport::writeFile(data() / "Disqora DJ Studio 3 Settings.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DisqoraSettings>\n"
                           "  <Entry Name=\"Browser.Dir.Music\" Type=\"7\" Value=\"" +
                               QV::GP::FileName::POSIX2HFSPath(music.string()) +
                               ":;\"/>\n"
                               "</DisqoraSettings>\n");

    jacktest::JackServer server(kRate, 256);
    ASSERT_TRUE(server.start()) << testsupport::readFile(server.dir().path() / "jackd.log");
    programtest::XServer x;
    ASSERT_TRUE(x.open());

    // 1. A first start: the splash, then the main window, which the user makes as big as the screen.
    auto program = std::make_unique<programtest::Program>(home(), environment(server));
    // Every wait below ends at once when the program has ended, with what it said.
    auto whileRunning = [&](auto&& done, int seconds) { return programtest::waitWhileRunning(*program, done, seconds); };
    Window splash = 0;
    ASSERT_TRUE(whileRunning([&] { return program->running() && (splash = x.findWindow(nullptr, {400, 200})) != 0; }, 60))
        << "no splash";
    {
        // Drawn once its picture is there: its middle is no longer black.
        const QV::GP::Point corner = x.origin(splash);
        std::vector<uint32_t> pixels;
        whileRunning([&] { return screengrab::grab(corner.x, corner.y, 400, 200, pixels) && (pixels[100 * 400 + 200] & 0xFFFFFF) != 0; },
                20);
        xvfbshot::writePPM(shotFile, pixels.data(), 400, 200);
    }
    Window window = 0;
    ASSERT_TRUE(whileRunning([&] { return program->running() && (window = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed";
    EXPECT_EQ(x.findWindow(nullptr, {400, 200}), 0u) << "the splash stays over the main window";
    // The window settles after its first moves and resizes: asked again until it has the size.
    const bool drawn = whileRunning(
        [&]
        {
            if (x.size(window) != QV::GP::Point(kWidth, kHeight))
                x.resize(window, kWidth, kHeight);
            return mainWindowShown();
        },
        60);
    keep("2-main-window");
    ASSERT_TRUE(drawn) << "the main window was never drawn at the screen's size";
    for (const char* folder : {"Playlists", "Recordings"})
        EXPECT_TRUE(std::filesystem::is_directory(data() / folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(data() / "Disqora DJ Studio 3.log"));

    ASSERT_TRUE(jacktest::waitForPort("Disqora:out_1", 30)) << "the program's JACK ports never showed";
    jacktest::TestClient capture("firstset-capture", kRate * 360);
    ASSERT_TRUE(capture.ok());
    ASSERT_TRUE(capture.connectWithin("Disqora:out_1", capture.port("in"), 30));
    capture.record(true);
    const std::vector<float>& master = capture.samples();
    auto now = [&] { return capture.recorded(); };
    auto waitSeconds = [&](double seconds)
    { return capture.waitFor(now() + size_t(seconds * kRate), int(seconds * 4) + 30); };

    // 2. The folder imported through the browser: "Explorer" opened, then "Music Folders", the
    // music folder selected (the list shows its tracks), its context menu's "Add to
    // Collection"; once the import's progress window has gone, "Track Collection" lists them. All
    // selected (a click on the first, a shift-click on the last) and analysed with the list's
    // Analyze button, each then shows its tempo (a tempo's text reaches further right than the
    // "---" of none).
    auto rowsListed = [&]
    { return count(300, kFirstRowY + (kTracks - 1) * kRowPitch, 200, 1, [](uint32_t p) { return p == kRow; }) > 100; };
    auto treeRow = [](int row) { return kTreeFirstY + row * kTreePitch; };
    // A node's children show a moment after its double click (a slow build takes seconds): the
    // next click waits for the child's row, its text one step further in than the row above's.
    auto childShown = [&](int row, int indent)
    {
        auto inked = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80; };
        return count(indent - 7, treeRow(row) - 6, 6, 12, inked) == 0 && count(indent, treeRow(row) - 6, 40, 12, inked) > 4;
    };
    singleClick(60, treeRow(3));
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(whileRunning([&] { return childShown(4, kTreeIndent + kTreeStep); }, 20)) << "Explorer never opened";
    singleClick(70, treeRow(4));
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(whileRunning([&] { return childShown(5, kTreeIndent + 2 * kTreeStep); }, 20)) << "Music Folders never opened";
    singleClick(90, treeRow(5));
    EXPECT_TRUE(whileRunning(rowsListed, 30)) << "the music folder's tracks are not listed under Explorer";
    keep("3-explorer");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    click3(90, treeRow(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    click(140, treeRow(5) + 41);
    auto importing = [] { return testsupport::runCommand({"xdotool", "search", "--name", "^Importing Folder"}).exitCode == 0; };
    whileRunning(importing, 20);
    EXPECT_TRUE(whileRunning([&] { return !importing(); }, 60)) << "the import never ended";
    singleClick(80, treeRow(2));
    EXPECT_TRUE(whileRunning(rowsListed, 60)) << "the imported tracks are not listed";
    auto tempoShown = [&](int row) { return count(kBpmColumnX + 70, kFirstRowY + row * kRowPitch - 6, 22, 12, lightText) > 4; };
    auto allTemposShown = [&] { return tempoShown(0) && tempoShown(kFirstB) && tempoShown(kTracks - 1); };
    singleClick(300, kFirstRowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    xdotool({"keydown", "shift", "mousemove", "300", std::to_string(kFirstRowY + (kTracks - 1) * kRowPitch), "click", "1",
              "keyup", "shift"});
    singleClick(kAnalyzeX, kAnalyzeY);
    EXPECT_TRUE(whileRunning(allTemposShown, 30)) << "no tempo in the list";
    keep("4-imported");

    // 3. The 120 BPM track into deck A with a double click, the 128 BPM track dragged onto deck B.
    singleClick(300, kFirstRowY);
    xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(whileRunning([&] { return deckShowsTrack(kDeckALeft); }, 30)) << "deck A shows no track";
    // Apart by more than a double click's time, so that selecting and grabbing are no double click.
    const int fromY = kFirstRowY + kFirstB * kRowPitch;
    singleClick(300, fromY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
    {
        xdotool({"mousemove", std::to_string(300 + step * (kDropBX - 300) / 10), std::to_string(fromY + step * (kDropBY - fromY) / 10)});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(whileRunning([&] { return deckShowsTrack(kDeckBLeft); }, 30)) << "deck B shows no track";
    keep("5-loaded");
    // A DJ plays once the decks show the tracks' tempos (their own analysis of the whole file).
    EXPECT_TRUE(whileRunning([&] { return count(kDeckABpmX, kMenuBar + 146, 100, 18, lightText) > 20; }, 60))
        << "deck A shows no tempo";
    EXPECT_TRUE(whileRunning([&] { return count(kDeckBBpmX, kMenuBar + 146, 100, 18, lightText) > 20; }, 60))
        << "deck B shows no tempo";

    // 4. Deck A started with the mouse: its clicks at 120 BPM on the master output.
    singleClick(kPlayAX, kPlayY);
    ASSERT_TRUE(waitSeconds(1.0));
    const size_t playA = now();
    ASSERT_TRUE(waitSeconds(4.0));
    keep("6-deck-a-plays");
    const std::vector<size_t> clicksA = onsets(master, playA, now(), kToneA, 0.05);
    EXPECT_GE(clicksA.size(), 7u);
    EXPECT_NEAR(bpmOf(clicksA), 120.0, 0.5);
    EXPECT_TRUE(onsets(master, playA, now(), kToneB, 0.05).empty()) << "deck B sounds before it plays";

    // 5. Deck B synced, then started: at 120 BPM, each of its clicks within 5 ms of one of A's.
    // Play only once SYNC shows armed, and the measure from B's first click on: a loaded machine
    // takes its time over either.
    singleClick(kSyncBX, kSyncY);
    ASSERT_TRUE(whileRunning([] { return buttonLit(kSyncBX - 16, kSyncY); }, 20)) << "deck B's SYNC did not take";
    keep("7-sync-armed");
    singleClick(kPlayBX, kPlayY);
    const size_t pressedB = now();
    ASSERT_TRUE(capture.waitFor(now() + kRate / 2, 30));
    for (int patience = 0; onsets(master, pressedB, now(), kToneBSynced, 0.02).empty(); ++patience)
        ASSERT_TRUE(patience < 60 && waitSeconds(0.5)) << "deck B never sounded";
    // From B's second click on: its first is shaped by the start's fade-in.
    const size_t playB = onsets(master, pressedB, now(), kToneBSynced, 0.02).front() + kRate / 10;
    ASSERT_TRUE(capture.waitFor(playB + 4 * kRate, 40));
    keep("8-synced");
    // A's clicks a little beyond B's, so that B's last click has its partner.
    const size_t synced = now();
    const std::vector<size_t> beatsB = onsets(master, playB, synced - kRate / 10, kToneBSynced, 0.02);
    const std::vector<size_t> beatsA = onsets(master, playB - kRate / 10, synced, kToneA, 0.02);
    ASSERT_GE(beatsB.size(), 7u);
    EXPECT_NEAR(bpmOf(beatsB), 120.0, 0.5);
    // Deck A kept its beat from its start on, through B's start (a gap in A's sound would move
    // A's clicks off the grid B was started on).
    const std::vector<size_t> steadyA = onsets(master, playA, synced, kToneA, 0.02);
    for (size_t i = 1; i < steadyA.size(); ++i)
        EXPECT_NEAR(double(steadyA[i] - steadyA[i - 1]) * 1000.0 / kRate, 500.0, 3.0)
            << "deck A's click " << i << " at " << double(steadyA[i] - playA) / kRate << " s after its start";
    // Each of B's clicks against the nearest of A's: the sync start puts B on A's beat, and the
    // offset stays (locked).
    std::vector<double> offsets;
    for (const size_t b : beatsB)
    {
        double after = 1e9;
        for (const size_t a : beatsA)
            if (a <= b + kRate / 4)
                after = double(b) - double(a);
        offsets.push_back(after * 1000.0 / kRate);
    }
    // The sync start puts B's first click within 5 ms of A's beat, and the lock below keeps it.
    std::fprintf(stderr, "deck B's clicks after A's: %.1f ms\n", offsets.front());
    EXPECT_LE(std::fabs(offsets.front()), 5.0) << "deck B started off A's beat";
    for (const double offset : offsets)
        EXPECT_LE(std::fabs(std::remainder(offset - offsets.front(), 500.0)), 1.0) << "deck B drifts against A";
    const auto offsetB = std::ptrdiff_t(offsets.front() * kRate / 1000.0);

    // 6. The crossfader dragged from A to B over 4 s. The slider drags relatively (it hides the
    // pointer and puts it back where the drag began): pushed past A first, then moved a pixel at a
    // time, at a pace the first ten pixels' way sets, to B and on past it. The handle's place on
    // the screen at each step gives the position the audio is measured against.
    const int handle = faderAt();
    ASSERT_GE(handle, 0) << "no crossfader handle";
    xdotool({"mousemove", std::to_string(handle), std::to_string(kFaderY), "mousedown", "1"});
    xdotool({"mousemove_relative", "--", "-200", "0"});
    ASSERT_TRUE(waitSeconds(1.5));
    const int leftEnd = faderAt();
    EXPECT_LT(leftEnd, kFaderLeft + 4) << "the crossfader is not at A";
    struct Place
    {
        size_t at;
        int x;
    };
    std::vector<Place> places{{now(), leftEnd}};
    const size_t sweep = now();
    size_t pace = kRate * 8 / 100, paced = sweep;
    for (size_t step = 1; places.back().x < kFaderRight - 1 && step < 400; ++step)
    {
        xdotool({"mousemove_relative", "1", "0"});
        capture.waitFor(paced + (step > 10 ? step - 10 : step) * pace, 30);
        places.push_back({now(), faderAt()});
        if (step == 10 && places.back().x > leftEnd)
        {
            // The rest of the way in the rest of the 4 s.
            const double done = double(places.back().x - leftEnd) / double(kFaderRight - kFaderLeft);
            pace = size_t(std::max(0.01, (4.0 - double(now() - sweep) / kRate) * done / (1.0 - done) / 10.0) * kRate);
            paced = now();
        }
    }
    const size_t swept = now();
    xdotool({"mousemove_relative", "30", "0"});
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitSeconds(1.5));
    keep("9-crossfaded");
    const int rightEnd = faderAt();
    EXPECT_GT(rightEnd, kFaderRight - 4) << "the crossfader is not at B";
    // The position at a moment of the capture, from the handle's places.
    auto position = [&](size_t t)
    {
        int x = leftEnd;
        for (const Place& p : places)
            if (p.at <= t)
                x = p.x;
        return std::clamp(double(x - leftEnd) / double(rightEnd - leftEnd), 0.0, 1.0);
    };
    // Each beat's peak level per deck on deck A's beat grid (A fades out, so its last clicks
    // cannot be found by their level), against the crossfader law: the far side fades in over
    // the first half of the way as a raised cosine, the near side fades out over the second.
    const std::vector<size_t> before = onsets(master, sweep - kRate, sweep, kToneA, 0.02);
    ASSERT_FALSE(before.empty()) << "deck A is not heard with the crossfader at A";
    // B's clicks lie the sync start's offset away from A's.
    auto peak = [&](size_t beat, double tone)
    {
        const size_t at = tone == kToneA ? beat : size_t(std::ptrdiff_t(beat) + offsetB);
        const std::vector<double> l = bandLevels(master, at - kRate / 200, at + kRate / 40, tone);
        return *std::max_element(l.begin(), l.end());
    };
    const double fullA = peak(before.back(), kToneA);
    const size_t atB = before.back() + ((swept + kRate / 2 - before.back()) / (kRate / 2) + 1) * (kRate / 2);
    const double fullB = peak(atB, kToneBSynced);
    auto law = [](double v)
    {
        const auto d = [](int i) { return 0.5 * std::cos(i * 0.012129343 - 3.1415) + 0.5; };
        return std::pair{v <= 0.5 ? 1.0 : d(int(259 * (1 - v) / 0.5)), v >= 0.5 ? 1.0 : d(int(259 * v / 0.5))};
    };
    // The screen shows the handle a little after the mixer has it: a beat is held against the
    // law over the positions shown from 0.1 s before it to 0.3 s after it.
    int crossed = 0;
    for (size_t beat = before.back(); beat < swept + kRate * 3 / 2; beat += kRate / 2)
    {
        double lowA = 1.0, highA = 0.0, lowB = 1.0, highB = 0.0;
        for (size_t t = beat - kRate / 10; t <= beat + kRate * 3 / 10; t += kRate / 100)
        {
            const auto [gainA, gainB] = law(position(t));
            lowA = std::min(lowA, gainA), highA = std::max(highA, gainA);
            lowB = std::min(lowB, gainB), highB = std::max(highB, gainB);
        }
        const double a = peak(beat, kToneA) / fullA, b = peak(beat, kToneBSynced) / fullB;
        EXPECT_TRUE(a > lowA - 0.1 && a < highA + 0.1) << "deck A at " << a << " where the crossfader gives " << lowA << " to " << highA;
        EXPECT_TRUE(b > lowB - 0.1 && b < highB + 0.1) << "deck B at " << b << " where the crossfader gives " << lowB << " to " << highB;
        crossed += b > a ? 1 : 0;
    }
    EXPECT_GE(crossed, 3) << "B never came above A";

    // 7. The WAV recorder from its panel: the panel added to the details row through the row's
    // menu (a right click on the row's free space, "Audio Recorder"), its record button clicked,
    // 10 s recorded while deck B plays and the default keys' W (deck B's play key) pauses it
    // halfway, the button clicked again.
    click3(kRowFreeX, kRowY);
    ASSERT_TRUE(whileRunning([] { return pixel(kRowFreeX + 40, kRowY + kMenuPitch / 2) != kFrame; }, 20)) << "no menu on the details row";
    keep("10-add-panel-menu");
    singleClick(kRowFreeX + 40, kRowY + 11 + kMenuPitch * kRecorderEntry);
    ASSERT_TRUE(whileRunning([] { return pixel(kRecorderLeft + 8, kRowY + 20) != kFrame; }, 20)) << "the recorder panel never showed";
    keep("11-recorder-panel");
    ASSERT_FALSE(buttonLit(kRecordX - 16, kRecordY)) << "the recorder runs before its button is clicked";
    singleClick(kRecordX, kRecordY);
    ASSERT_TRUE(whileRunning([] { return buttonLit(kRecordX - 16, kRecordY); }, 20)) << "the record button never lit";
    const size_t recordFrom = now();
    ASSERT_TRUE(waitSeconds(5.0));
    keep("12-recording");
    xdotool({"key", "w"});
    ASSERT_TRUE(waitSeconds(1.0));
    const size_t paused = now();
    ASSERT_TRUE(waitSeconds(4.0));
    singleClick(kRecordX, kRecordY);
    EXPECT_TRUE(whileRunning([] { return !buttonLit(kRecordX - 16, kRecordY); }, 20)) << "the record button stayed lit";
    const size_t recordTo = now();
    EXPECT_TRUE(onsets(master, paused, now(), kToneBSynced, 0.01).empty()) << "deck B still plays after its key";
    keep("13-recorded");

    std::vector<std::filesystem::path> recordings;
    ASSERT_TRUE(whileRunning(
        [&]
        {
            recordings.clear();
            for (const auto& entry : std::filesystem::recursive_directory_iterator(data() / "Recordings"))
                if (entry.path().extension() == ".wav")
                    recordings.push_back(entry.path());
            return recordings.size() == 1;
        },
        20))
        << "no single recording in " << (data() / "Recordings");
    // Kept beside the screenshots, to be listened to when what follows fails.
    std::filesystem::copy_file(recordings[0], shot("recording").replace_extension(".wav"),
                               std::filesystem::copy_options::overwrite_existing);
    const auto soxi = testsupport::runCommand({"soxi", "-D", recordings[0].string()});
    ASSERT_EQ(soxi.exitCode, 0) << soxi.output;
    EXPECT_NEAR(std::stod(soxi.output), double(recordTo - recordFrom) / kRate, 1.5) << recordings[0];
    const std::vector<float> recorded = firstChannel(recordings[0]);
    ASSERT_GT(recorded.size(), kRate * 8) << recordings[0];
    // The file against the capture: where its clicks' envelope lies in the capture (the only place,
    // as the pause ends the even beat), then each click there and at the same level relative to
    // the capture's.
    const size_t from = recordFrom - 3 * kRate, to = std::min(recordTo + 3 * kRate, now());
    const std::vector<double> file = bandLevels(recorded, 0, recorded.size(), kToneBSynced);
    const std::vector<double> live = bandLevels(master, from, to, kToneBSynced);
    // Each envelope against its own peak (the recorder has a level and a limiter of its own); the
    // place where they differ least, so that clicks on one side only count against it.
    const double filePeak = *std::max_element(file.begin(), file.end());
    const double livePeak = *std::max_element(live.begin(), live.end());
    size_t lag = 0;
    double best = 1e300;
    for (size_t shift = 0; shift + file.size() <= live.size(); ++shift)
    {
        double sum = 0.0;
        for (size_t i = 0; i < file.size() && sum < best; i += 2)
        {
            const double d = file[i] / filePeak - live[shift + i] / livePeak;
            sum += d * d;
        }
        if (sum < best)
            best = sum, lag = shift;
    }
    const size_t at = from + lag * kHop;
    // Clicks the file's ends may cut are left out on both sides.
    const auto inside = [&](std::vector<size_t> clicks, size_t origin)
    {
        std::erase_if(clicks, [&](size_t c) { return c < origin + kRate / 20 || c > origin + recorded.size() - kRate / 20; });
        return clicks;
    };
    const std::vector<size_t> fileClicks = inside(onsets(recorded, 0, recorded.size(), kToneBSynced, 0.01), 0);
    const std::vector<size_t> liveClicks = inside(onsets(master, at, at + recorded.size(), kToneBSynced, 0.01), at);
    EXPECT_GE(fileClicks.size(), 8u) << "the recording holds too few of deck B's clicks";
    ASSERT_EQ(fileClicks.size(), liveClicks.size()) << "the recording's clicks are not the master's";
    std::vector<double> ratios;
    for (size_t i = 0; i < fileClicks.size(); ++i)
    {
        EXPECT_LE(std::abs(std::ptrdiff_t(at + fileClicks[i]) - std::ptrdiff_t(liveClicks[i])), std::ptrdiff_t(kRate / 500))
            << "click " << i << " of the recording lies apart from the master's";
        const auto levelAt = [&](const std::vector<float>& x, size_t click)
        {
            const std::vector<double> l = bandLevels(x, click, click + kRate / 40, kToneBSynced);
            return *std::max_element(l.begin(), l.end());
        };
        ratios.push_back(levelAt(recorded, fileClicks[i]) / levelAt(master, liveClicks[i]));
    }
    for (const double ratio : ratios)
        EXPECT_NEAR(20.0 * std::log10(ratio / ratios.front()), 0.0, 1.0) << "the recording's level does not follow the master's";
    EXPECT_TRUE(onsets(recorded, paused - at, recorded.size(), kToneBSynced, 0.01).empty())
        << "the recording holds clicks after deck B paused";

    // 8. The window closed, the question answered Yes: the program ends with status 0.
    x.close(window);
    Window question = 0;
    ASSERT_TRUE(whileRunning([&] { return (question = x.findWindow("Disqora 3", {400, 160})) != 0; }, 20))
        << "no question when the window was closed";
    EXPECT_TRUE(whileRunning([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20)) << "the question was never drawn";
    keep("14-quit");
    const QV::GP::Point corner = x.origin(question);
    click(corner.x + 244, corner.y + 140);
    EXPECT_EQ(program->waitExit(60), 0);
    program.reset();
    for (const char* file : {"collection.qrb", "Disqora DJ Studio 3 Settings.xml", "DSQ3Keyboard.qks"})
        EXPECT_TRUE(std::filesystem::exists(data() / file)) << file;
    // The run's play history: the two tracks the decks played, each with its deck.
    {
        std::vector<std::filesystem::path> histories;
        if (std::filesystem::is_directory(data() / "Playlists" / "History"))
            for (const auto& entry : std::filesystem::directory_iterator(data() / "Playlists" / "History"))
                histories.push_back(entry.path());
        ASSERT_EQ(histories.size(), 1u) << "no history file of the run";
        const std::string history = testsupport::readFile(histories[0]);
        for (const char* played : {"Click 120 BPM 01.wav", "Click 128 BPM 01.wav", "DECK=\"0\"", "DECK=\"1\""})
            EXPECT_NE(history.find(played), std::string::npos) << played << " is not in the history:\n" << history;
    }

    // A second start: the window at the size the DJ left it, the collection listed as it was.
    program = std::make_unique<programtest::Program>(home(), environment(server));
    ASSERT_TRUE(whileRunning([&] { return program->running() && (window = x.findWindow("Disqora 3")) != 0; }, 120))
        << "the main window never showed the second time";
    EXPECT_TRUE(whileRunning([&] { return x.size(window) == QV::GP::Point(kWidth, kHeight) && mainWindowShown(); }, 60))
        << "the window is not at the size it was left at";
    EXPECT_TRUE(whileRunning([&] { return rowsListed() && allTemposShown(); }, 60))
        << "the collection is not listed as it was";
    // A start loads no deck: what the decks held goes only into the play history of the run.
    EXPECT_FALSE(deckShowsTrack(kDeckALeft)) << "deck A holds a track after a start";
    EXPECT_FALSE(deckShowsTrack(kDeckBLeft)) << "deck B holds a track after a start";
    keep("15-second-start");
    // Asked again while the start may still hold the window.
    ASSERT_TRUE(whileRunning(
        [&]
        {
            x.close(window);
            return whileRunning([&] { return (question = x.findWindow("Disqora 3", {400, 160})) != 0; }, 3);
        },
        20));
    EXPECT_TRUE(whileRunning([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20))
        << "the second question was never drawn";
    const QV::GP::Point again = x.origin(question);
    click(again.x + 244, again.y + 140);
    EXPECT_EQ(program->waitExit(60), 0);
}
