// The track list as a DJ works in it in the running program, on a real X server: one to five stars
// set with a click on the middle of a star as drawn in each row's rating cell, the pre-listen
// button of a row, a title typed into its cell after a slow second click (and shown by the track
// editor), a column hidden through the heading's column menu, the Title column widened and a
// search by a row's artist from its cell. After quitting, the collection holds the ratings and the
// title and the settings the columns; a second start shows the columns as they were left. Clicks
// on a selected row followed by the decks' load keys, or a double click, change no title; a cell
// opened by a slow second click and left with Escape keeps its text.
#include "tests/support/XvfbScreenshot.h"
// Last: it brings Xlib's macros.
#include "tests/Base/GUI/Browser/ProgramScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

namespace
{

constexpr const char* kTrackListShotVariable = "DISQORA_TRACKLIST_SHOT";
// The row colour of a track loaded in the preview deck.
constexpr uint32_t kPreviewRow = 0xff5e6364;
// Icons, pre-listen, "#", Title, Rating, Artist, Time and BPM first; the rest after them.
constexpr const char* kLayout = "8 0 35 24 16 1 35 2 200 22 74 3 200 4 50 5 80 ";
constexpr int kSpacing = 2;
// The colour of a row whose track deck B holds.
constexpr uint32_t kDeckBRow = 0xff53405b;

class TrackListProgram : public browsertest::ProgramScreen
{
protected:
    void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(800)); }
    // Quits through the close box and the question it asks.
    ::testing::AssertionResult quit()
    {
        const Window main = m_x->findWindow("Disqora 3");
        if (main == 0)
            return ::testing::AssertionFailure() << "no main window";
        m_x->close(main);
        Window question = 0;
        if (!programtest::waitFor([&] { return (question = m_x->findWindow("Disqora 3", QV::GP::Point(400, 160))) != 0; }, 30))
            return ::testing::AssertionFailure() << "no question at quit";
        if (!programtest::waitFor([&] { return programtest::messageBoxDrawn(m_x->origin(question)); }, 20))
            return ::testing::AssertionFailure() << "the question at quit was never drawn";
        const QV::GP::Point box = m_x->origin(question);
        clickAt(box.x + 244, box.y + 140);
        if (m_program->waitExit(60) != 0)
            return ::testing::AssertionFailure() << "the program did not end well";
        return ::testing::AssertionSuccess();
    }
    // The stored column layout of normal lists, empty when the settings have none.
    std::string storedLayout() const
    {
        const std::string settings = testsupport::readFile(m_program->settings());
        std::smatch match;
        static const std::regex entry("Name=\"Browser.List.Normal\"[^>]*Value=\"([^\"]*)\"");
        return std::regex_search(settings, match, entry) ? match[1].str() : std::string();
    }
    // The width a layout text gives a data column (negative: hidden), 0 when it names none.
    static int widthIn(const std::string& layout, int column)
    {
        std::istringstream in(layout);
        int count = 0;
        in >> count;
        for (int i = 0, data = 0, width = 0; i < count && (in >> data >> width); ++i)
            if (data == column)
                return width;
        return 0;
    }
    // The screen's left edge of the list heading.
    int listLeft(const std::vector<uint32_t>& pixels, int top) const
    {
        int left = 0;
        while (left < 600 && at(pixels, left, top + 4) != browsertest::kListHeading)
            ++left;
        return left;
    }
    // The middles of the five stars drawn in a row's rating cell, found on the screen: the stars
    // lie evenly between the first and the last column of star pixels.
    std::vector<int> starMiddles(const std::vector<uint32_t>& pixels, int cellLeft, int cellWidth,
                                 int y) const
    {
        const uint32_t face = at(pixels, cellLeft + 2, y);
        int first = -1, last = -1;
        for (int x = cellLeft; x < cellLeft + cellWidth; ++x)
            for (int dy = -6; dy <= 6; ++dy)
                if (at(pixels, x, y + dy) != face)
                {
                    first = first < 0 ? x : first;
                    last = x;
                }
        std::vector<int> middles;
        if (first >= 0)
            for (int star = 0; star < 5; ++star)
                middles.push_back(first + (last - first + 1) * (2 * star + 1) / 10);
        return middles;
    }
    // The pixels of a cell's band (200 wide, 16 high, from its left edge at its row's middle).
    std::vector<uint32_t> cellBand(int left, int y)
    {
        std::vector<uint32_t> band;
        screengrab::grab(left, y - 8, 200, 16, band);
        return band;
    }
    // Waits until the cell shows an open editor: its band no longer looks as it did before the
    // click that opens it (the text selected, the cursor).
    bool editorOpens(int left, int y, const std::vector<uint32_t>& closed)
    {
        return programtest::waitFor(
            [&]
            {
                const std::vector<uint32_t> now = cellBand(left, y);
                return !now.empty() && now != closed;
            },
            10);
    }
    // The attributes of the collection's entry of a file, as stored.
    static std::string storedEntry(const std::string& collection, const std::string& file)
    {
        const size_t fileAt = collection.find(file);
        if (fileAt == std::string::npos)
            return std::string();
        const size_t begin = collection.rfind("<ENTRY", fileAt);
        const size_t end = collection.find("</ENTRY>", fileAt);
        return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                       : collection.substr(begin, end - begin);
    }
};

} // namespace

TEST(TrackListOnTheXServer, CellControlsEditingAndColumns)
{
    xvfbshot::runOnXServer(kTrackListShotVariable, "track-list.ppm", "TrackListProgram.CellControlsEditingAndColumns",
                           "1280x800x24");
}

TEST_F(TrackListProgram, CellControlsEditingAndColumns)
{
    SKIP_UNLESS_PROGRAM_RUNS(kTrackListShotVariable, false, {"sox", "xdotool"});
    const char* shot = xvfbshot::shotPath(kTrackListShotVariable);
    ASSERT_TRUE(start(5, "  <Entry Name=\"Browser.List.Normal\" Type=\"3\" Value=\"" + std::string(kLayout) +
                             "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const int left = listLeft(pixels, top);
    // The stored layout's columns, from the list's left edge.
    const int widths[] = {35, 16, 35, 200, 74, 200};
    int columnLeft[6] = {};
    for (int c = 1; c < 6; ++c)
        columnLeft[c] = columnLeft[c - 1] + widths[c - 1] + kSpacing;
    auto colX = [&](int c) { return left + columnLeft[c]; };
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-start.ppm", pixels.data(), m_iWidth, m_iHeight);

    // One star on the first row, two on the second, up to five on the fifth: each click on the
    // middle of the star as drawn.
    const std::vector<int> stars = starMiddles(pixels, colX(4), 74, rowY(0));
    ASSERT_EQ(stars.size(), 5u) << "no stars drawn in the rating cell";
    for (int row = 0; row < 5; ++row)
        clickAt(stars[size_t(row)], rowY(row));
    // The second row's pre-listen button loads its track into the preview deck, whose colour
    // the row then takes.
    clickAt(colX(1) + 8, rowY(1));
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, colX(3) + 150, rowY(1)) == kPreviewRow; }, 20))
        << "the pre-listen button did not load the row's track";
    xvfbshot::writePPM(std::string(shot) + "-prelisten.ppm", pixels.data(), m_iWidth, m_iHeight);

    // The third row's title: a click selects the row, a second one opens its cell for typing.
    clickAt(colX(3) + 60, rowY(2));
    pause();
    const std::vector<uint32_t> closed = cellBand(colX(3), rowY(2));
    clickAt(colX(3) + 60, rowY(2));
    EXPECT_TRUE(editorOpens(colX(3), rowY(2), closed)) << "the slow second click opened no editor";
    xdo({"type", "--delay", "40", "Renamed Tune"});
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-editing.ppm", pixels.data(), m_iWidth, m_iHeight);
    xdo({"key", "Return"});
    pause();
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);
    // The track editor on the renamed track ("Edit" of the list's button bar) shows the new title;
    // its "OK" brings the list back.
    constexpr uint32_t kEditorFace = 0xff2b2d31;
    clickAt(left - 40, top + 36);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, left + 2, top + 2) == kEditorFace; }, 20))
        << "the track editor never showed";
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-editor.ppm", pixels.data(), m_iWidth, m_iHeight);
    clickAt(left + 4 + 512 + 80 + 28, top + 164 + 8);
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, colX(3) + 150, rowY(0)) == browsertest::kListRow; }, 20))
        << "OK never brought the list back";

    // The heading's menu hides "#" (its second entry); the Title column is widened by 80 pixels.
    clickAt(colX(5) + 40, top + 6, "3");
    // The pointer off the menu, so that no entry is lit; the menu opens above the point when
    // the screen has no room below it.
    xdo({"mousemove", std::to_string(colX(5) + 20), std::to_string(top + 6)});
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-menu.ppm", pixels.data(), m_iWidth, m_iHeight);
    constexpr uint32_t kMenu = 0xff34373c; // the skin's button face
    int menuTop = -1;
    for (int y = 0; y + 2 < m_iHeight && menuTop < 0; ++y)
        if (at(pixels, colX(5) + 44, y) == kMenu && at(pixels, colX(5) + 44, y + 2) == kMenu)
            menuTop = y;
    ASSERT_GE(menuTop, 0) << "no column menu";
    int entryPitch = 0;
    {
        // The entries' text lines, read down the menu's left part.
        std::vector<int> lines;
        bool inText = false;
        for (int y = menuTop; y < menuTop + 120; ++y)
        {
            bool text = false;
            for (int x = colX(5) + 44; x < colX(5) + 70 && !text; ++x)
                text = at(pixels, x, y) != kMenu && ((at(pixels, x, y) >> 8) & 0xFF) > 0x80;
            if (text && !inText)
                lines.push_back(y);
            inText = text;
        }
        ASSERT_GE(lines.size(), 3u) << "the column menu shows no entries";
        entryPitch = lines[2] - lines[1];
        clickAt(colX(5) + 60, lines[1] + 4);
    }
    EXPECT_GT(entryPitch, 0);
    pause();
    // "#" gone, Title follows the pre-listen column: its right edge is 37 pixels further left.
    const int titleRight = colX(3) + 200 - (35 + kSpacing);
    xdo({"mousemove", std::to_string(titleRight), std::to_string(top + 6)});
    xdo({"mousedown", "1"});
    xdo({"mousemove", std::to_string(titleRight + 40), std::to_string(top + 6)});
    xdo({"mousemove", std::to_string(titleRight + 80), std::to_string(top + 6)});
    xdo({"mouseup", "1"});
    pause();
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-columns.ppm", pixels.data(), m_iWidth, m_iHeight);

    // The search button at the end of the second row's Artist cell (now 80 - 37 pixels further
    // right) lists that artist's one track in the search results.
    const int artistRight = colX(5) + 200 + 80 - 37;
    clickAt(artistRight - 7, rowY(1));
    // The list's face below its last row; the one row left is the previewed track's.
    constexpr uint32_t kListFace = 0xff2a2e2f;
    EXPECT_TRUE(programtest::waitFor([&] { return grab(pixels) && at(pixels, colX(5) + 150, rowY(1)) == kListFace &&
                                                  at(pixels, colX(5) + 150, rowY(0)) == kPreviewRow; },
                                     20))
        << "the artist's search button did not list the artist's track alone";
    xvfbshot::writePPM(std::string(shot) + "-search.ppm", pixels.data(), m_iWidth, m_iHeight);

    ASSERT_TRUE(quit());
    const std::string collection =
        testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "collection.qrb");
    for (int row = 0; row < 5; ++row)
    {
        const std::string file = "track" + std::to_string(row) + ".wav";
        EXPECT_NE(storedEntry(collection, file).find("RANKING=\"" + std::to_string(51 * (row + 1)) + "\""),
                  std::string::npos)
            << storedEntry(collection, file);
    }
    EXPECT_NE(storedEntry(collection, "track2.wav").find("TITLE=\"Renamed Tune\""), std::string::npos)
        << storedEntry(collection, "track2.wav");
    const std::string layout = storedLayout();
    EXPECT_EQ(widthIn(layout, 1), -35) << layout;
    EXPECT_NEAR(widthIn(layout, 2), 280, 3) << layout;

    // The second start reads the layout back: quitting again stores it unchanged.
    m_program = std::make_unique<programtest::Program>(m_dir.path() / "home", std::vector<std::string>{});
    ASSERT_TRUE(programtest::waitFor([&] { return m_program->running() && m_x->findWindow("Disqora 3") != 0; }, 120));
    // Read where the restored layout has an empty column (Track), clear of text and stars.
    int again = -1;
    programtest::waitFor(
        [&]
        {
            if (!grab(pixels))
                return false;
            for (int y = m_iHeight / 3; y < m_iHeight - 40 && again < 0; ++y)
                if (at(pixels, 1040, y) == browsertest::kListHeading && at(pixels, 1040, y + 4) == browsertest::kListHeading)
                    again = y;
            return again >= 0 && at(pixels, 1040, again + 30) == browsertest::kListRow;
        },
        60);
    xvfbshot::writePPM(std::string(shot) + "-restarted.ppm", pixels.data(), m_iWidth, m_iHeight);
    ASSERT_GE(again, 0) << "the list never showed after the restart";
    // The heading's gap after Title: with "#" hidden and Title 280 wide it lies 80 - 37 pixels
    // right of where the stored start layout had it.
    const int restartedLeft = listLeft(pixels, again);
    const int oldGap = restartedLeft + colX(4) - left - 1;
    EXPECT_EQ(at(pixels, oldGap, again + 4), browsertest::kListHeading);
    EXPECT_NE(at(pixels, oldGap + 80 - 37, again + 4), browsertest::kListHeading);
    pause();
    ASSERT_TRUE(quit());
    EXPECT_EQ(storedLayout(), layout);
}

TEST(TrackListOnTheXServer, ClicksOnASelectedRowLeaveTheDeckKeysAlone)
{
    xvfbshot::runOnXServer(kTrackListShotVariable, "track-list-keys.ppm",
                           "TrackListProgram.ClicksOnASelectedRowLeaveTheDeckKeysAlone", "1280x800x24");
}

TEST_F(TrackListProgram, ClicksOnASelectedRowLeaveTheDeckKeysAlone)
{
    SKIP_UNLESS_PROGRAM_RUNS(kTrackListShotVariable, false, {"sox", "xdotool"});
    const char* shot = xvfbshot::shotPath(kTrackListShotVariable);
    ASSERT_TRUE(start(3, "  <Entry Name=\"Browser.List.Normal\" Type=\"3\" Value=\"" + std::string(kLayout) +
                             "\"/>\n"));
    std::vector<uint32_t> pixels;
    const int top = waitForList(pixels);
    ASSERT_GE(top, 0) << "the collection never showed";
    const int left = listLeft(pixels, top);
    const int titleX = left + 35 + 16 + 35 + 3 * kSpacing + 60;
    auto rowY = [&](int row) { return top + 23 + 20 * row; };
    pause();

    // The first row selected, clicked again a while later and at once its load key for deck B:
    // the track goes to deck B, and nothing is typed into the row.
    clickAt(titleX, rowY(0));
    pause();
    xdo({"mousemove", std::to_string(titleX), std::to_string(rowY(0))});
    xdo({"click", "1", "key", "2"});
    pause();
    xdo({"key", "3"});
    pause();
    // A double click on the selected second row loads it; the deck key after it types nothing.
    clickAt(titleX, rowY(1));
    EXPECT_TRUE(programtest::waitFor(
        [&] { return grab(pixels) && at(pixels, titleX + 100, rowY(0)) == kDeckBRow; }, 20))
        << "the load key after a click on the selected row loaded nothing into deck B";
    pause();
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    pause();
    xdo({"key", "4"});
    pause();
    // A slow second click on the third row opens its title; what is typed and taken back with
    // Escape leaves it as it was.
    clickAt(titleX, rowY(2));
    pause();
    const std::vector<uint32_t> closed = cellBand(titleX - 60, rowY(2));
    clickAt(titleX, rowY(2));
    EXPECT_TRUE(editorOpens(titleX - 60, rowY(2), closed)) << "the slow second click opened no editor";
    xdo({"type", "--delay", "40", "Oops"});
    grab(pixels);
    xvfbshot::writePPM(std::string(shot) + "-typing.ppm", pixels.data(), m_iWidth, m_iHeight);
    xdo({"key", "Escape"});
    pause();
    grab(pixels);
    xvfbshot::writePPM(shot, pixels.data(), m_iWidth, m_iHeight);

    ASSERT_TRUE(quit());
    const std::string collection =
        testsupport::readFile(m_dir.path() / "home" / "Disqora3" / "collection.qrb");
    for (int row = 0; row < 3; ++row)
    {
        const std::string file = "track" + std::to_string(row) + ".wav";
        EXPECT_NE(storedEntry(collection, file).find("TITLE=\"Track " + std::to_string(1000 + row) + "\""),
                  std::string::npos)
            << storedEntry(collection, file);
    }
}
