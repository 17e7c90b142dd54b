// The folder import in the running program on a real X server: with the music folder a sox-made
// tree of 25 tracks, 4 more encoded as FLAC, M4A, MP3 and Ogg Vorbis, and 3 other files, and the
// import at start-up switched on, the program shows its progress window while it reads the tree;
// the collection it stores on its own gives each track the bit rate its file really takes (the
// Bitrate column's value) and the FLAC file's track number and date from its tags, the analysis
// of the encoded files warns of no short file, and the collection it stores when the user quits
// holds the 29 tracks.
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

constexpr const char* kImportShotVariable = "DISQORA_IMPORT_SHOT";
// The progress window, form 5015.
const QV::GP::Point kProgressWindow(400, 108);
const QV::GP::Point kQuestion(400, 160);

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The value of an attribute of the ENTRY the collection file gives the file of that name; empty
// without one.
std::string stored(const std::string& collection, const std::string& file, const std::string& attribute)
{
    const size_t at = collection.find("FILE=\"" + file + "\"");
    if (at == std::string::npos)
        return {};
    const size_t begin = collection.rfind("<ENTRY", at);
    const size_t end = collection.find("</ENTRY>", at);
    const std::string entry = collection.substr(begin, end - begin);
    const size_t value = entry.find(" " + attribute + "=\"");
    if (value == std::string::npos)
        return {};
    const size_t first = value + attribute.size() + 3;
    return entry.substr(first, entry.find('"', first) - first);
}

// The BITRATE an ENTRY of the collection file gives the file of that name; -1 without one.
long storedBitRate(const std::string& collection, const std::string& file)
{
    const std::string rate = stored(collection, file, "BITRATE");
    return rate.empty() ? -1 : std::atol(rate.c_str());
}

class ImportFolderProgram : public TempFolderTest
{
};

} // namespace

TEST(ImportFolderOnTheXServer, MusicFolderAtStartUp)
{
    xvfbshot::runOnXServer(kImportShotVariable, "import-progress.ppm", "ImportFolderProgram.MusicFolderAtStartUp",
                           "1280x800x24");
}

TEST_F(ImportFolderProgram, MusicFolderAtStartUp)
{
    const char* shot = xvfbshot::shotPath(kImportShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    for (const char* tool : {"sox", "xdotool", "xmllint", "flac", "metaflac", "ffmpeg", "lame", "oggenc"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << "needs " << tool;
    const std::filesystem::path home = m_dir.path() / "home";
    const std::filesystem::path crates = home / "Crates";
    std::filesystem::create_directories(crates / "Deep");
    const std::filesystem::path tone = m_dir.path() / "tone.wav";
    ASSERT_EQ(
        testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", tone.string(), "synth", "0.2", "sine", "440"})
            .exitCode,
        0);
    for (int i = 0; i < 25; ++i)
        std::filesystem::copy_file(tone, (i < 15 ? crates : crates / "Deep") / ("track" + std::to_string(i) + ".wav"));
    for (const char* other : {"cover.jpg", "notes.txt", "Deep/set.cue"})
        testsupport::writeFile(crates / other, "not audio");
    // Long enough that what headers and tags add to a file stays small beside its sound.
    constexpr double kNoiseSeconds = 20.0;
    const std::filesystem::path noise = m_dir.path() / "noise.wav";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", noise.string(), "synth",
                                       std::to_string(kNoiseSeconds), "pinknoise", "vol", "0.3"})
                  .exitCode,
              0);
    const std::vector<std::string> encoded = {"noise.flac", "noise.m4a", "noise.mp3", "noise.ogg"};
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"flac", "-s", "-f", "-o", (crates / "noise.flac").string(), noise.string()},
          {"ffmpeg", "-loglevel", "error", "-y", "-i", noise.string(), "-c:a", "aac", "-b:a", "160k",
           (crates / "noise.m4a").string()},
          {"lame", "--quiet", "-V", "2", noise.string(), (crates / "noise.mp3").string()},
          {"oggenc", "-Q", "-q", "3", "-o", (crates / "noise.ogg").string(), noise.string()},
          // The FLAC file's 882,000 samples are no whole number of its 4,096-sample blocks.
          {"metaflac", "--set-tag=TRACKNUMBER=3/12", "--set-tag=DATE=2024-05-01", (crates / "noise.flac").string()}})
        ASSERT_EQ(testsupport::runCommand(argv).exitCode, 0) << argv.front();

    const std::string music = QV::GP::FileName::POSIX2HFSPath(crates.string()) + ":";
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home, 1280, 800,
                                 "  <Entry Name=\"Browser.Dir.Music\" Type=\"7\" Value=\"" + music + ";\"/>\n"
                                 "  <Entry Name=\"Browser.ImportMusicFolderAtStartup\" Type=\"0\" Value=\"1\"/>\n" +
                                     programtest::settingsEntry("BackgroundThread.AutoAnalyze", 0, "1"));
    // The progress window shows while the tree is read; it closes by itself when the job is done.
    // It stays at least until its next refresh tick (300 ms) after the job: looked for often.
    const std::string title = "Importing Music-Folder " + crates.string();
    auto findProgress = [&]
    {
        const auto found = testsupport::runCommand({"xdotool", "search", "--name", "^" + title});
        return found.exitCode == 0 ? Window(std::stoul(found.output)) : Window(0);
    };
    Window progress = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (progress == 0 && program.running() && std::chrono::steady_clock::now() < end)
        progress = findProgress();
    ASSERT_NE(progress, 0u) << "no progress window";
    EXPECT_EQ(x.size(progress), kProgressWindow);
    EXPECT_TRUE(programtest::waitFor([&] { return findProgress() == 0; }, 60));
    // The collection's list then shows the imported tracks.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<uint32_t> pixels;
    if (screengrab::grab(0, 0, 1280, 800, pixels))
        xvfbshot::writePPM(shot, pixels.data(), 1280, 800);

    // The tracks' lengths and bit rates are measured in the background and stored with the
    // collection a few seconds later, while the program runs on.
    const std::filesystem::path collection = home / "Disqora3" / "collection.qrb";
    auto allMeasured = [&]
    {
        const std::string text = readAll(collection);
        return std::all_of(encoded.begin(), encoded.end(),
                           [&](const std::string& file) { return storedBitRate(text, file) > 0; }) &&
               storedBitRate(text, "track0.wav") > 0;
    };
    EXPECT_TRUE(programtest::waitWhileRunning(program, allMeasured, 90));
    const std::string measured = readAll(collection);
    for (const std::string& file : encoded)
    {
        // The file's bytes over its length: within what its headers add, and far below the
        // 1411 kbps of the sound it decodes to.
        const double own = static_cast<double>(std::filesystem::file_size(crates / file)) * 8.0 / kNoiseSeconds;
        EXPECT_NEAR(static_cast<double>(storedBitRate(measured, file)), own, own * 0.03) << file;
    }
    // A WAV file's rate is its sample format's: sox's 32-bit samples here.
    const std::string wavHeader = testsupport::readFile(crates / "track0.wav");
    const int bits = static_cast<unsigned char>(wavHeader[34]) | static_cast<unsigned char>(wavHeader[35]) << 8;
    EXPECT_EQ(storedBitRate(measured, "track0.wav"), 44100L * 2 * bits);
    // The FLAC file's Vorbis comments give its track number, the album's track count and its date.
    EXPECT_EQ(stored(measured, "noise.flac", "TRACK"), "3");
    EXPECT_EQ(stored(measured, "noise.flac", "OF_TRACKS"), "12");
    EXPECT_EQ(stored(measured, "noise.flac", "RELEASE_DATE"), "2024/5/1");
    // Once analysed, no encoded file whose length its header gives whole is called short.
    EXPECT_TRUE(programtest::waitWhileRunning(
        program, [&] { return !stored(readAll(collection), "noise.flac", "PERCEIVED_DB").empty(); }, 90))
        << "the FLAC file was never analysed";
    const std::string log = readAll(home / "Disqora3" / "Disqora DJ Studio 3.log");
    EXPECT_EQ(log.find("decodes to"), std::string::npos) << log;

    // The user quits through the close box and its question.
    const Window main = x.findWindow("Disqora 3");
    ASSERT_NE(main, 0u);
    Window question = 0;
    x.close(main);
    ASSERT_TRUE(programtest::waitFor([&] { return (question = x.findWindow("Disqora 3", kQuestion)) != 0; }, 30));
    ASSERT_TRUE(programtest::waitFor([&] { return programtest::messageBoxDrawn(x.origin(question)); }, 20))
        << "the question was never drawn";
    const QV::GP::Point box = x.origin(question);
    testsupport::runCommand(
        {"xdotool", "mousemove", std::to_string(box.x + 244), std::to_string(box.y + 140), "click", "1"});
    ASSERT_EQ(program.waitExit(60), 0);

    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", collection.string()}).exitCode, 0);
    EXPECT_EQ(count(readAll(collection), "<ENTRY"), 29u);
}
