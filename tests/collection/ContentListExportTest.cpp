/*
 * Writes a list as an HTML page and as a simplified XML track list, then reads the results back
 * from a temporary folder. The fixture holds one list whose file name contains an ampersand, so
 * both headings and attributes need escaping. A test fills the list, turns a system path into the
 * FileName that the exporters take, and compares either the page text from its first table row on
 * or the nodes of the reopened document. Failed writes are checked by what they leave in the
 * folder, and a history list is used for columns that belong to a row.
 */
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListHistory.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/collection/TestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class ContentListExportTest : public ::testing::Test
{
protected:
    ContentListExportTest() : m_manager(new ContentCollectionManager(&m_app))
    {
        SmartPtr<ContentCollection> none;
        m_list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        m_list->setFileName(QV::GP::FileName("Root:lists:Warm & up.qrb"));
    }

    // The returned pointer refers to the entry that is already in the list, so fields set through
    // it afterwards still reach the export.
    SmartPtr<ContentEntryTrack> add(const std::string& name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(QV::GP::FileName("Root:music:" + name + ".mp3"));
        m_list->add(entry, -1, false, false, true);
        return track;
    }

    // A nested list takes a place among the entries but gives no output of its own, which lets the
    // tests check numbering and skipping.
    void addNestedList()
    {
        SmartPtr<ContentCollection> none;
        m_list->add(
            SmartPtr<ContentEntry>(ContentList::create(&m_app, eContentListTypeList, m_manager, none)), -1,
            false, false, true);
    }

    static QV::GP::FileName nameOf(const std::filesystem::path& path)
    {
        // The folder is converted from system form first and the file name is set apart from it.
        QV::GP::FileName name;
        name.setFullFromSystemPath(path.parent_path().string(), false);
        name.setName(path.filename().string());
        return name;
    }

    // The page's lines from the header row on.
    static std::string tableOf(const std::string& page)
    {
        // Without a table row the result is empty, so that the comparison fails with a readable
        // message; substr with npos would throw instead.
        const size_t start = page.find("<tr>");
        return start == std::string::npos ? std::string() : page.substr(start);
    }

    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
    SmartPtr<ContentList> m_list;
    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(ContentListExportTest, ThePageHasARowPerTrackAndEscapesItsTexts)
{
    SmartPtr<ContentEntryTrack> mix = add("mix");
    // The page keeps the first accented letter as the single byte E9 and writes the second
    // character, U+4E2D, as the numeric reference 20013. The ampersand and the angle brackets
    // become entities.
    mix->setTitle(String(L"Rock & <Roll> \u00e9\u4e2d"));
    // 4503 seconds, shown as 75:03: this column lets the minutes run past 59 and has no hours.
    mix->setPlayTime(75 * 60 + 3);
    mix->setBPM(128.0f);
    mix->setBPMQuality(0.5f);
    mix->setBitRate(320000);
    mix->setTrackNum(4);
    mix->setRanking(255);
    // The arguments are day, month and year; the page turns them round and pads them to
    // 2005/03/09.
    mix->setReleaseDate(9, 3, 2005);
    SmartPtr<ContentEntryTrack> plain = add("plain");
    plain->setTitle(String("Plain"));
    plain->setBPM(140.0f); // no quality: no BPM cell
    TrackID id;
    id.set(0, 1);
    plain->setID(id);
    // One flag says that the stripe state is known and the other that there is a stripe. With only
    // the peak set, the cell reads "Stripe," with -1.5 dB and dashes for the perceived level.
    plain->addFlag(ContentEntryTrack::eFlagStripeKnown | ContentEntryTrack::eFlagStripe);
    plain->setPeakDB(-1.5f);
    // Stands third in the list, so the page goes from row 2 to row 4: the number is the place in
    // the list, not a count of the rows written.
    addNestedList();
    add("fourth")->setTitle(String("Fourth"));

    std::vector<EContentListColumns> columns{
        eContentListColumnNumber,  eContentListColumnTitle,       eContentListColumnTime,
        eContentListColumnBPM,     eContentListColumnMix,         eContentListColumnCatalogNo,
        eContentListColumnBitrate, eContentListColumnReleaseDate, eContentListColumnRating,
        eContentListColumnTrack,   eContentListColumnAnalyzed,    eContentListColumnDeck};
    const std::filesystem::path path = m_dir / "list.html";
    QV::GP::FileName file = nameOf(path);
    ASSERT_TRUE(m_list->writeHTML(file, columns));

    const std::string page = testsupport::readFile(path);
    EXPECT_NE(page.find("<title>Track List Warm &amp; up.qrb</title>\n"), std::string::npos);
    EXPECT_NE(page.find("<h1>Track List: Warm &amp; up.qrb</h1>\n"), std::string::npos);
    // Twelve columns were asked for, but Mix and CatalogNo get no heading. The exact text also
    // fixes that values which are not set give empty cells, so the later cells stay under their
    // headings.
    EXPECT_EQ(tableOf(page),
              "<tr>\n<th>#</th>\n<th>Title</th>\n<th>Time</th>\n<th>BPM</th>\n<th>Bitrate</th>\n"
              "<th>Release Date</th>\n<th>Rating</th>\n<th>Track</th>\n"
              "<th>Analyzed (Peak, Perceived)</th>\n<th>Deck</th>\n</tr>\n"
              "<tr>\n<td>1</td>\n<td>Rock &amp; &lt;Roll&gt; \xe9&#20013;</td>\n<td>75:03</td>\n"
              "<td>128.00</td>\n<td>320000</td>\n<td>2005/03/09</td>\n<td>*****</td>\n<td>4</td>\n"
              "<td>No</td>\n</tr>\n"
              "<tr>\n<td>2</td>\n<td>Plain</td>\n<td></td>\n<td></td>\n<td></td>\n<td></td>\n"
              "<td></td>\n<td></td>\n<td>Stripe, (-1.5 dB,  --- )</td>\n</tr>\n"
              "<tr>\n<td>4</td>\n<td>Fourth</td>\n<td></td>\n<td></td>\n<td></td>\n<td></td>\n"
              "<td></td>\n<td></td>\n<td>No</td>\n</tr>\n"
              "</table>\n</body>\n</html>\n");

    // These checks run only where the tool is installed. The page has to pass both as XML and as
    // HTML, so an unclosed element fails even where a browser would accept it.
    if (testsupport::haveTool("xmllint"))
    {
        testsupport::CommandResult xml = testsupport::runCommand({"xmllint", "--noout", path.string()});
        EXPECT_EQ(xml.exitCode, 0) << xml.output;
        testsupport::CommandResult html =
            testsupport::runCommand({"xmllint", "--html", "--noout", path.string()});
        EXPECT_EQ(html.exitCode, 0) << html.output;
        // The declared encoding holds: the title reads back as written.
        testsupport::CommandResult title = testsupport::runCommand(
            {"xmllint", "--xpath", "string(//*[local-name()='td'][2])", path.string()});
        // The tool resolves the references and prints UTF-8, so both special characters come out
        // as their UTF-8 bytes. The query takes the first second cell in the page, which is the
        // title of the first track.
        EXPECT_EQ(title.output, "Rock & <Roll> \xc3\xa9\xe4\xb8\xad\n");
    }
}

TEST_F(ContentListExportTest, AnEmptyListGivesTheHeaderRowOnly)
{
    // Artist gets its heading although there is no track to fill it, while Status gets none.
    std::vector<EContentListColumns> columns{eContentListColumnArtist, eContentListColumnStatus};
    const std::filesystem::path path = m_dir / "empty.html";
    QV::GP::FileName file = nameOf(path);
    ASSERT_TRUE(m_list->writeHTML(file, columns));
    EXPECT_EQ(tableOf(testsupport::readFile(path)),
              "<tr>\n<th>Artist</th>\n</tr>\n</table>\n</body>\n</html>\n");

    ASSERT_TRUE(m_list->exportSimplifiedTracklist(nameOf(m_dir / "empty.txt")));
    QV::XML::Document document;
    // The exporter was given a .txt name and wrote a file with the extension .stf in its place.
    // The TITLE attribute checked below likewise drops the .qrb of the list's name.
    ASSERT_TRUE(document.open(nameOf(m_dir / "empty.stf")));
    QV::XML::Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_TRUE(root.isName("TRACKLIST"));
    EXPECT_EQ(root.getAttribute("TITLE"), "Warm & up");
    EXPECT_FALSE(root.toChild());
}

TEST_F(ContentListExportTest, TheSimplifiedListReadsBackWithTheSetFields)
{
    SmartPtr<ContentEntryTrack> full = add("full");
    full->setTitle(String("T \"1\" <b>"));
    full->setArtist(String("A"));
    full->setLabel(String("L"));
    full->setMix(String("M"));
    full->setGenre(String("G"));
    full->setAlbum(String("Al"));
    // No quality is set here, and the tempo is still written. The HTML page leaves its BPM cell
    // blank in that case, so the two exports differ.
    full->setBPM(128.0f);
    full->setPlayTime(5);
    full->setCatalogNo(String("C1"));
    addNestedList();
    add("bare");

    ASSERT_TRUE(m_list->exportSimplifiedTracklist(nameOf(m_dir / "set.txt")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "set.txt"));
    QV::XML::Document document;
    ASSERT_TRUE(document.open(nameOf(m_dir / "set.stf")));
    QV::XML::Node node;
    ASSERT_TRUE(document.getRoot(node));
    ASSERT_TRUE(node.toChild());
    EXPECT_TRUE(node.isName("TRACK"));
    // The reader returns the texts with their escapes resolved. DURATION keeps the leading space
    // that the number was written with, and SOURCE is the track's file name.
    const std::pair<const char*, const char*> expected[] = {
        {"TITLE", "T \"1\" <b>"}, {"ARTIST", "A"},
        {"LABEL", "L"},           {"MIX", "M"},
        {"GENRE", "G"},           {"ALBUM", "Al"},
        {"BPM", "128.000000"},    {"DURATION", " 5.000000"},
        {"CATALOGNR", "C1"},      {"SOURCE", "Root:music:full.mp3"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(node.getAttribute(name), text) << name;

    ASSERT_TRUE(node.toNext()) << "the nested list writes nothing";
    QV::XML::Atom atom;
    // This form of getAttribute tells whether the attribute is there at all: a field that is not
    // set must be left out, not written as empty text.
    EXPECT_TRUE(node.getAttribute("SOURCE", atom));
    EXPECT_FALSE(node.getAttribute("TITLE", atom));
    EXPECT_FALSE(node.getAttribute("BPM", atom));
    EXPECT_FALSE(node.getAttribute("DURATION", atom));
    EXPECT_FALSE(node.toNext());
}

TEST_F(ContentListExportTest, WriteFailuresAreReportedAndKeepTheOldFile)
{
    add("a")->setTitle(String("A"));
    std::vector<EContentListColumns> columns{eContentListColumnTitle};

    // A missing folder: nothing can be created.
    QV::GP::FileName missing = nameOf(m_dir / "list.html");
    // Folders are divided by colons in this form of a name, so this points into a folder named
    // gone that does not exist.
    missing.setFull(missing.getPath() + "gone:list.html");
    EXPECT_FALSE(m_list->writeHTML(missing, columns));
    EXPECT_FALSE(m_list->exportSimplifiedTracklist(missing));

    // A folder standing where the file should go is never replaced.
    std::filesystem::create_directory(m_dir / "taken.html");
    // The second folder is named .stf because the simplified export changes the extension, so its
    // target is this name and not taken.txt.
    std::filesystem::create_directory(m_dir / "taken.stf");
    QV::GP::FileName taken = nameOf(m_dir / "taken.html");
    EXPECT_FALSE(m_list->writeHTML(taken, columns));
    EXPECT_FALSE(m_list->exportSimplifiedTracklist(nameOf(m_dir / "taken.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "taken.html"));

    // Nothing is left behind beside the targets.
    size_t leftovers = 0;
    // Counts regular files only, so the two folders made above do not matter, while a half-written
    // or temporary file from any of the four failed writes would.
    for (const auto& item : std::filesystem::directory_iterator(m_dir.path()))
        leftovers += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(ContentListExportTest, AHistoryShowsStartDurationAndDeckOfEachRow)
{
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeProtocol, m_manager, none);
    // Only a history takes the extra data of a row, so the cast also checks that this list type
    // creates one.
    auto* history = dynamic_cast<ContentListHistory*>(list.get());
    ASSERT_TRUE(history);
    list->setFileName(QV::GP::FileName("Root:History:night.qrb"));
    struct Row
    {
        float start;
        int date;
        float duration;
        int deck;
    };
    // Fractions are cut off: 79509.7 seconds is 22:05:09 and 3725.9 is 1:02:05. A zero date leaves
    // only the time, and a negative start gives dashes whatever the date. Decks count from 0, so 1
    // is Deck B, and -1 leaves the cell empty.
    const Row rows[] = {
        {3600.0f * 22 + 5 * 60 + 9.7f, ContentEntryTrack::packDate(15, 3, 2008), 3725.9f, 1},
        {59.0f, 0, 0.0f, -1},
        {-1.0f, 13 << 8 | 2008 << 16 | 1, 61.0f, 3},
    };
    for (const Row& row : rows)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName("Root:music:a.mp3"));
        // The extra data belongs to a row and not to a file: all three rows name the same file, so
        // the index that add returns is what ties the data to the right one.
        const int index = list->add(entry, -1, false, false, true);
        ASSERT_TRUE(history->setExtendedData(index, row.start, row.date, row.duration, row.deck));
    }
    std::vector<EContentListColumns> columns{eContentListColumnStartTime, eContentListColumnDuration,
                                             eContentListColumnDeck};
    const std::filesystem::path path = m_dir / "history.html";
    QV::GP::FileName file = nameOf(path);
    ASSERT_TRUE(list->writeHTML(file, columns));
    EXPECT_EQ(tableOf(testsupport::readFile(path)),
              "<tr>\n<th>Start Time</th>\n<th>Duration</th>\n<th>Deck</th>\n</tr>\n"
              "<tr>\n<td>2008/3/15 22:05:09</td>\n<td>1:02:05</td>\n<td>Deck B</td>\n</tr>\n"
              "<tr>\n<td> 00:59</td>\n<td>00:00</td>\n<td></td>\n</tr>\n"
              "<tr>\n<td>--- ---</td>\n<td>01:01</td>\n<td>Deck D</td>\n</tr>\n"
              "</table>\n</body>\n</html>\n");
}
