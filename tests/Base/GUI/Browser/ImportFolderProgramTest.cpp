// The folder import in the running program on a real X server: with the music folder a sox-made
// tree of 25 tracks and 3 other files and the import at start-up switched on, the program shows
// its progress window while it reads the tree, and the collection it stores when the user quits
// holds the 25 tracks.
#include "tests/support/TempFolderTest.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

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
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool") || !testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "needs sox, xdotool and xmllint";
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

    const std::string music = QV::GP::FileName::POSIX2HFSPath(crates.string()) + ":";
    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home, 1280, 800,
                                 "  <Entry Name=\"Browser.Dir.Music\" Type=\"7\" Value=\"" + music + ";\"/>\n"
                                 "  <Entry Name=\"Browser.ImportMusicFolderAtStartup\" Type=\"0\" Value=\"1\"/>\n");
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

    // The user quits through the close box and its question.
    const Window main = x.findWindow("Disqora 3");
    ASSERT_NE(main, 0u);
    Window question = 0;
    x.close(main);
    ASSERT_TRUE(programtest::waitFor([&] { return (question = x.findWindow("Disqora 3", kQuestion)) != 0; }, 30));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const QV::GP::Point box = x.origin(question);
    testsupport::runCommand(
        {"xdotool", "mousemove", std::to_string(box.x + 244), std::to_string(box.y + 140), "click", "1"});
    ASSERT_EQ(program.waitExit(60), 0);

    const std::filesystem::path collection = home / "Disqora3" / "collection.qrb";
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", collection.string()}).exitCode, 0);
    EXPECT_EQ(count(readAll(collection), "<ENTRY"), 25u);
}
