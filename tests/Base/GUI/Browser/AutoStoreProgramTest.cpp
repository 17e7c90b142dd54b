// The collection and a playlist stored while the program runs, on a real X server: stars given to a
// track and a title typed into a playlist's row reach collection.qrb and the playlist's file a short
// while after the edit, without a quit; a kill -9 then loses neither, and both files read back
// whole. The second start shows the playlist, and quitting while it is shown says nothing of a
// playlist that could not be saved.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include "app/AutoStoreClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr const char* kAutoStoreShotVariable = "DISQORA_AUTOSTORE_SHOT";
// Icons, pre-listen, "#", Title, Rating, Artist first; the rest after them.
constexpr const char* kLayout = "6 0 35 24 16 1 35 2 200 22 74 3 200 ";
constexpr int kSpacing = 2;
constexpr uint32_t kListFace = 0xff2a2e2f;

class AutoStoreProgram : public browsertest::ProgramScreen
{
protected:
    void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); }
    int listLeft(const std::vector<uint32_t>& pixels, int top) const
    {
        int left = 0;
        while (left < 600 && at(pixels, left, top + 4) != browsertest::kListHeading)
            ++left;
        return left;
    }
    // The attributes of a file's entry in a stored list, empty when it has none.
    static std::string storedEntry(const std::filesystem::path& list, const std::string& file)
    {
        const std::string text = testsupport::readFile(list);
        const size_t fileAt = text.find(file);
        if (fileAt == std::string::npos)
            return std::string();
        const size_t begin = text.rfind("<ENTRY", fileAt);
        const size_t end = text.find("</ENTRY>", fileAt);
        return begin == std::string::npos || end == std::string::npos ? std::string() : text.substr(begin, end - begin);
    }
    static bool wellFormed(const std::filesystem::path& file)
    {
        return std::filesystem::exists(file) && testsupport::runCommand({"xmllint", "--noout", file.string()}).exitCode == 0;
    }
    // Opens "Playlists / Mixes" (the fifth node) and shows its playlist, which follows the folder
    // "Mixes"; true once the list shows the playlist's one track.
    bool showPlaylist(std::vector<uint32_t>& pixels, int top, int titleX)
    {
        const std::vector<int> rows = treeRows(pixels, top, 10);
        if (rows.size() != 10u)
            return false;
        pause();
        xdo({"mousemove", "60", std::to_string(rows[4]), "click", "--repeat", "2", "--delay", "80", "1"});
        pause();
        clickAt(70, rows[6]);
        return programtest::waitFor([&] { return grab(pixels) && at(pixels, titleX, top + 23) == browsertest::kListRow &&
                                                 at(pixels, titleX, top + 43) == kListFace; },
                                    20);
    }
    // Quits through the close box and the question it asks; the exit status, -1 when it did not end.
    int quit()
    {
        const Window main = m_x->findWindow("Disqora 3");
        if (main == 0)
            return -1;
        m_x->close(main);
        Window question = 0;
        if (!programtest::waitFor([&] { return (question = m_x->findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30) ||
            !programtest::waitFor([&] { return programtest::messageBoxDrawn(m_x->origin(question)); }, 20))
            return -1;
        const QV::GP::Point box = m_x->origin(question);
        clickAt(box.x + 244, box.y + 140);
        return m_program->waitExit(60);
    }
};

} // namespace

TEST(AutoStoreOnTheXServer, EditsReachTheDiskWithoutAQuit)
{
    xvfbshot::runOnXServer(kAutoStoreShotVariable, "auto-store.ppm", "AutoStoreProgram.EditsReachTheDiskWithoutAQuit",
                           "1280x800x24");
}

TEST_F(AutoStoreProgram, EditsReachTheDiskWithoutAQuit)
{
    SKIP_UNLESS_PROGRAM_RUNS(kAutoStoreShotVariable, false, {"sox", "xdotool", "xmllint"});
    const char* shot = xvfbshot::shotPath(kAutoStoreShotVariable);
    const std::filesystem::path data = m_dir.path() / "home" / "Disqora3";
    const std::filesystem::path collection = data / "collection.qrb";
    const std::filesystem::path lists = m_dir.path() / "Lists";
    const std::filesystem::path friday = lists / "Friday.qrb";
    std::filesystem::create_directories(lists);
    // The playlist "Friday" holds the collection's second track.
    {
        ASSERT_TRUE(browsertest::writeCollection(data, 3));
        browsertest::CollectionApp app;
        // The name of a file that exists reads as a file's name.
        testsupport::writeFile(friday, "");
        SmartPtr<ContentList> list =
            app.m_listManager->createContentList(eContentListTypeList, browsertest::colonName(friday));
        ASSERT_TRUE(list);
        list->add(SmartPtr<ContentEntry>(browsertest::makeTrack(&app, data / "music" / "track1.wav", 1).get()), -1,
                  false, false, true);
        ASSERT_TRUE(app.m_listManager->storeContentList(browsertest::colonName(friday), false));
    }
    const std::string folder = QV::GP::FileName::POSIX2HFSPath(lists.string()) + ":";
    ASSERT_TRUE(start(3, "  <Entry Name=\"Browser.List.Normal\" Type=\"3\" Value=\"" + std::string(kLayout) + "\"/>\n" +
                             "  <Entry Name=\"Browser.Dir.Playlists\" Type=\"3\" Value=\"" + folder + "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const int left = listLeft(pixels, top);
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    const int titleX = left + 35 + 16 + 35 + 3 * kSpacing + 60;
    const int ratingX = left + 35 + 16 + 35 + 200 + 4 * kSpacing;
    // What the program stores shows within the quiet while after the edit, and the store's own
    // time (seconds of the ordinary build, see waitFor).
    const int storeSeconds = int(app::AutoStoreClock::kQuiet.count()) + 10;

    // Three of the five stars of the first track, the selector at the cell's right end: on the
    // disk without a quit.
    pause();
    clickAt(ratingX + 74 - 64 + 13 * 2 + 6, rowY(0));
    EXPECT_TRUE(programtest::waitWhileRunning(
        *m_program, [&] { return storedEntry(collection, "track0.wav").find("RANKING=\"153\"") != std::string::npos; },
        storeSeconds))
        << storedEntry(collection, "track0.wav");

    // The playlist shown, its row's title typed into its cell (a click selects the row, a second
    // one opens the cell): the playlist's file and the collection both hold it.
    ASSERT_TRUE(showPlaylist(pixels, top, titleX + 90)) << "the playlist never showed";
    clickAt(titleX, rowY(0));
    pause();
    clickAt(titleX, rowY(0));
    pause();
    xdo({"type", "--delay", "40", "Renamed Tune"});
    xdo({"key", "Return"});
    EXPECT_TRUE(programtest::waitWhileRunning(
        *m_program,
        [&]
        {
            return storedEntry(friday, "track1.wav").find("TITLE=\"Renamed Tune\"") != std::string::npos &&
                   storedEntry(collection, "track1.wav").find("TITLE=\"Renamed Tune\"") != std::string::npos;
        },
        storeSeconds))
        << storedEntry(friday, "track1.wav") << "\n" << storedEntry(collection, "track1.wav");
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);

    // A crash: both files read back whole with the edits.
    m_program.reset();
    EXPECT_TRUE(wellFormed(collection));
    EXPECT_TRUE(wellFormed(friday));
    EXPECT_NE(storedEntry(collection, "track0.wav").find("RANKING=\"153\""), std::string::npos);
    EXPECT_NE(storedEntry(collection, "track1.wav").find("TITLE=\"Renamed Tune\""), std::string::npos);
    EXPECT_NE(storedEntry(friday, "track1.wav").find("TITLE=\"Renamed Tune\""), std::string::npos);

    // The next start reads them; quitting while the playlist is shown, with nothing unsaved, says
    // nothing of a playlist that could not be saved, and ends.
    m_program = std::make_unique<programtest::Program>(m_dir.path() / "home", std::vector<std::string>{});
    ASSERT_TRUE(programtest::waitFor([&] { return m_program->running() && m_x->findWindow("Disqora 3") != 0; }, 120));
    ASSERT_GE(waitForList(pixels), 0) << "the collection never showed after the restart";
    ASSERT_TRUE(showPlaylist(pixels, top, titleX + 90)) << "the playlist never showed after the restart";
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-restarted.ppm", pixels.data(), m_iWidth, m_iHeight);
    EXPECT_EQ(quit(), 0) << "the quit did not end";
    const std::string log = testsupport::readFile(data / "Disqora DJ Studio 3.log");
    EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
    EXPECT_NE(storedEntry(friday, "track1.wav").find("TITLE=\"Renamed Tune\""), std::string::npos);
}
