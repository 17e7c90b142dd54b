// The explorer in the running program on a real X server: the music folder opens under
// "Explorer", a folder selected there shows its tracks, and its context menu's "Add to
// Collection" imports it with its sub-folders into the collection the program stores. Its messages
// (the import, the analysis of a cut file, a file no reader takes) name the files and folders by
// their system paths, never by the program's inner colon form.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

constexpr const char* kExplorerShotVariable = "DISQORA_EXPLORER_SHOT";

using ExplorerProgram = browsertest::ProgramScreen;

} // namespace

TEST(ExplorerOnTheXServer, ImportsAFolderSelectedUnderExplorer)
{
    xvfbshot::runOnXServer(kExplorerShotVariable, "explorer-import.ppm", "ExplorerProgram.ImportsAFolderSelectedUnderExplorer",
                           "1280x800x24");
}

TEST_F(ExplorerProgram, ImportsAFolderSelectedUnderExplorer)
{
    const char* shot = xvfbshot::shotPath(kExplorerShotVariable);
    if (shot == nullptr)
        GTEST_SKIP() << "runs on the X server its parent test starts";
    if (!testsupport::haveTool("sox") || !testsupport::haveTool("xdotool") || !testsupport::haveTool("xmllint"))
        GTEST_SKIP() << "needs sox, xdotool and xmllint";
    const std::filesystem::path crates = m_dir.path() / "Crates";
    std::filesystem::create_directories(crates / "Set" / "Deep");
    const std::filesystem::path tone = m_dir.path() / "tone.wav";
    ASSERT_EQ(
        testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", tone.string(), "synth", "0.2", "sine", "440"})
            .exitCode,
        0);
    for (int i = 0; i < 5; ++i)
        std::filesystem::copy_file(tone, (i < 3 ? crates / "Set" : crates / "Set" / "Deep") / ("cut" + std::to_string(i) + ".wav"));
    // Beside them a FLAC copy cut short, which the analysis reads to its last whole frame, and a
    // file of the WAV kind that holds no sound.
    const std::filesystem::path cutFlac = crates / "Set" / "Deep" / "short.flac";
    ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", cutFlac.string(), "synth", "6", "sine", "330"})
                  .exitCode,
              0);
    std::filesystem::resize_file(cutFlac, std::filesystem::file_size(cutFlac) / 2);
    const std::filesystem::path noSound = crates / "Set" / "Deep" / "noise.wav";
    std::ofstream(noSound) << "RIFF\x10\0\0\0WAVEjunkjunkjunkjunk";
    const std::string music = QV::GP::FileName::POSIX2HFSPath(crates.string()) + ":";
    ASSERT_TRUE(start(4, "  <Entry Name=\"Browser.Dir.Music\" Type=\"7\" Value=\"" + music + ";\"/>\n" +
                             programtest::settingsEntry("BackgroundThread.AutoAnalyze", 0, "1")));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    // The first ten rows of the tree.
    const std::vector<int> rows = treeRows(pixels, top, 10);
    ASSERT_EQ(rows.size(), 10u);
    auto rowY = [&](int row) { return rows[size_t(row)]; };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    auto doubleClick = [&](int row)
    {
        pause();
        testsupport::runCommand({"xdotool", "mousemove", "60", std::to_string(rowY(row)), "click", "--repeat", "2",
                                 "--delay", "80", "1"});
    };
    // "Explorer" (the fourth node) opens "Music Folders", which opens the music folder, which
    // opens "Set".
    doubleClick(3);
    doubleClick(4);
    doubleClick(5);
    pause();
    click(90, rowY(6));
    // The list shows the folder's own three tracks.
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, 600, top + 30) == browsertest::kListRow &&
                                                  at(pixels, 600, top + 90) != browsertest::kListRow; },
                                     20));
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);

    // Its context menu's "Add to Collection", the menu's third line, imports it.
    testsupport::runCommand({"xdotool", "mousemove", "90", std::to_string(rowY(6)), "click", "3"});
    pause();
    click(140, rowY(6) + 44);
    auto progress = [&]
    {
        const auto found = testsupport::runCommand({"xdotool", "search", "--name", "^Importing Folder"});
        return found.exitCode == 0;
    };
    programtest::waitFor(progress, 20);
    EXPECT_TRUE(programtest::waitFor([&] { return !progress(); }, 60));

    // The user quits through the close box and its question; the stored collection holds the
    // four tracks it had and the seven files of the folder and its sub-folder, the one without
    // sound among them, so the user sees it in the list.
    const Window main = m_x->findWindow("Disqora 3");
    ASSERT_NE(main, 0u);
    Window question = 0;
    m_x->close(main);
    ASSERT_TRUE(programtest::waitFor([&] { return (question = m_x->findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30));
    pause();
    const QV::GP::Point box = m_x->origin(question);
    click(box.x + 244, box.y + 140);
    ASSERT_EQ(m_program->waitExit(60), 0);
    const std::filesystem::path collection = m_dir.path() / "home" / "Disqora3" / "collection.qrb";
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", collection.string()}).exitCode, 0);
    std::ifstream in(collection);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stored = text.str();
    size_t entries = 0;
    for (size_t at = stored.find("<ENTRY"); at != std::string::npos; at = stored.find("<ENTRY", at + 1))
        ++entries;
    EXPECT_EQ(entries, 11u);
    EXPECT_NE(stored.find("cut4.wav"), std::string::npos);

    // What the message strip and the messages panel showed, as the log keeps it: the folders and
    // the collection's file by their system paths.
    const std::string log = testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "Disqora DJ Studio 3.log");
    const std::string colon = QV::GP::FileName::POSIX2HFSPath(m_dir.path().string());
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find(colon), std::string::npos) << line;
    EXPECT_NE(log.find((m_dir.path() / "home" / "Disqora3" / "collection.qrb").string()), std::string::npos);
    EXPECT_NE(log.find(cutFlac.string()), std::string::npos) << "the cut FLAC file is not named";
    EXPECT_NE(log.find(noSound.string()), std::string::npos) << "the file without sound is not named";
}
