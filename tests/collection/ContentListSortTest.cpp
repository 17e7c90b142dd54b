/*
 * Checks what text a track shows in a list column and in what order ContentList::sort leaves the
 * items. The sorting tests build a list through the fixture, sort it, and compare the outcome as
 * one string of titles. The last two tests go below that and run Sorter directly over positions,
 * first to test its comparison against the rules a standard sort demands, then to set its own sort
 * beside std::stable_sort. The lists a test makes through the fixture share one recorder, so a
 * test that reads the recorded calls must mind what its set-up has already put there.
 */
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListSorter.h"
#include "kgl/src/Value_KGL.h"
#include "tests/collection/TestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{

// Keeps callbacks as text in the order they arrive, so one comparison covers both which calls came
// and their sequence. Additions and selection changes are not overridden and leave no trace here.
class SortRecorder : public ContentListSink
{
public:
    void onListSort(const SmartPtr<ContentList>&, const ContentListSortOrder& order) override
    {
        // The number is the count of sort keys, not of items: a status-then-title order gives
        // "sort 2" however long the list is, and an empty order gives "sort 0".
        m_calls.push_back("sort " + std::to_string(order.size()));
    }
    void onListChunkOpStart(const SmartPtr<ContentList>&) override { m_calls.push_back("chunk start"); }
    void onListChunkOpEnd(const SmartPtr<ContentList>&) override { m_calls.push_back("chunk end"); }
    void onPreListClear(const SmartPtr<ContentList>&) override { m_calls.push_back("pre clear"); }

    std::vector<std::string> m_calls;
};

class ContentListSortTest : public ::testing::Test
{
protected:
    // The manager is handed the address of m_app, so m_app has to be declared before m_manager.
    ContentListSortTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    // Passes a null collection to create, so the list does not share one handed in by the test.
    // The recorder is attached before the first addition and is held by address; lists local to a
    // test let go of it before the fixture's members are destroyed.
    SmartPtr<ContentList> makeList()
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        list->addCallbackSink(&m_recorder);
        return list;
    }

    // The name goes into both the file name and the title. Two calls with one name therefore give
    // two objects for the same file.
    SmartPtr<ContentEntryTrack> makeTrack(const std::string& name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        // The cast holds because create was asked for a track. Both smart pointers own the same
        // object for a moment, and the track lives on when the first one goes out of scope.
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(QV::GP::FileName("Root:music:" + name + ".mp3"));
        track->setTitle(String(name.c_str()));
        return track;
    }

    // Appends a track and returns it so that the test can set fields afterwards. The last argument
    // makes the list prefer an object already registered for the same file, so the returned track
    // is the one in the list only while its name is not yet in use. With a repeated name, setters
    // called on the result would not show in the list.
    SmartPtr<ContentEntryTrack> add(const SmartPtr<ContentList>& list, const std::string& name)
    {
        SmartPtr<ContentEntryTrack> track = makeTrack(name);
        list->add(SmartPtr<ContentEntry>(track), -1, false, false, true);
        return track;
    }

    // Joins the titles with single spaces. An entry that is no track becomes "[list]" with no
    // space before it, which gives results such as "c b a[list]". The type is tested before the
    // cast because such an entry has no track title to read.
    static std::string titles(const SmartPtr<ContentList>& list)
    {
        std::string result;
        for (int i = 0; i < list->getEntryCount(); ++i)
        {
            SmartPtr<ContentEntry> entry = list->getEntry(i);
            if (entry->getEntryType() != eContentEntryTypeTrack)
            {
                result += "[list]";
                continue;
            }
            if (!result.empty())
                result += " ";
            result += static_cast<const char*>(static_cast<ContentEntryTrack*>(entry.get())->getTitle());
        }
        return result;
    }

    // Returns the cell as text, with "#" in front when the cell holds a number, so that an integer
    // 2 and the text "2" cannot pass for one another. The position must hold a track, since the
    // entry is cast without a check.
    static std::string value(const SmartPtr<ContentList>& list, int position, int column)
    {
        SmartPtr<ContentEntry> entry = list->getEntry(position);
        QV::KGL::AlphaNumericalValue cell;
        list->getEntryValue(ContentListItem(position, SmartPtr<ContentEntryTrack>(
                                                          static_cast<ContentEntryTrack*>(entry.get()))),
                            column, cell);
        return (cell.isText() ? "" : "#") + cell.getString();
    }

    // The inner braces are one key, the outer ones the list of keys, so the result is an order
    // with a single key.
    static ContentListSortOrder by(unsigned column, eListSortDirection direction = eListSortAscending)
    {
        return ContentListSortOrder{{column, direction}};
    }

    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
    SortRecorder m_recorder;
};

} // namespace

// Setters run after the track has joined the list, so the cells have to reflect the track as it is
// when asked. Cases with an empty setter check what a fresh track shows: "---" for tempo and
// release date, an empty text for status. Column 99 stands for a number outside the known columns
// and gives "unknown".
TEST_F(ContentListSortTest, EveryColumnGivesItsCellValue)
{
    struct Case
    {
        int column;
        std::function<void(ContentEntryTrack&)> setup;
        std::string expected; // "#" marks an integer value
    };
    // Several columns appear more than once to pin the edges of their format. Play time gains an
    // hours part at 3600 seconds: 3599 is "59:59" and 3600 is "1:00:00", while -1 means unknown.
    // Ranking turns into stars, from five at 255 and one at 100 down to none at 50, and -1 again
    // shows "---". The accented title goes in as wide text and is expected back as UTF-8 bytes,
    // with its markup characters left as they are.
    const Case cases[] = {
        {eContentListColumnStatus, [](ContentEntryTrack&) {}, ""},
        {eContentListColumnNumber, [](ContentEntryTrack&) {}, "#2"},
        {eContentListColumnTitle, [](ContentEntryTrack& t) { t.setTitle(String(L"Caf\u00e9 <&>")); },
         "Caf\xc3\xa9 <&>"},
        {eContentListColumnArtist, [](ContentEntryTrack& t) { t.setArtist(String("Ann")); }, "Ann"},
        {eContentListColumnTime, [](ContentEntryTrack& t) { t.setPlayTime(59); }, "00:59"},
        {eContentListColumnTime, [](ContentEntryTrack& t) { t.setPlayTime(3599); }, "59:59"},
        {eContentListColumnTime, [](ContentEntryTrack& t) { t.setPlayTime(3600); }, "1:00:00"},
        {eContentListColumnTime, [](ContentEntryTrack& t) { t.setPlayTime(-1); }, "---"},
        {eContentListColumnBPM,
         [](ContentEntryTrack& t)
         {
             // Tempo is shown with three decimals and the quality as a percentage, so 0.95 becomes
             // 95%. A tempo without a quality still gets its bracket, with 0%.
             t.setBPM(128.0f);
             t.setBPMQuality(0.95f);
         },
         "128.000 (95%)"},
        {eContentListColumnBPM, [](ContentEntryTrack&) {}, "---"},
        {eContentListColumnBPM, [](ContentEntryTrack& t) { t.setBPM(97.5f); }, "97.500 (0%)"},
        {eContentListColumnTrack,
         [](ContentEntryTrack& t)
         {
             // Both numbers are padded to three places, hence two spaces before the 3 and two
             // between "of" and 12. Without a total the "of" part is dropped, and a total without
             // a track number gives an empty cell.
             t.setTrackNum(3);
             t.setTrackNumOf(12);
         },
         "  3 of  12"},
        {eContentListColumnTrack, [](ContentEntryTrack& t) { t.setTrackNum(7); }, "  7"},
        {eContentListColumnTrack, [](ContentEntryTrack& t) { t.setTrackNumOf(9); }, ""},
        {eContentListColumnRelease, [](ContentEntryTrack& t) { t.setAlbum(String("LP")); }, "LP"},
        {eContentListColumnLabel, [](ContentEntryTrack& t) { t.setLabel(String("Lab")); }, "Lab"},
        {eContentListColumnGenre, [](ContentEntryTrack& t) { t.setGenre(String("House")); }, "House"},
        {eContentListColumnKey, [](ContentEntryTrack& t) { t.setKey("Am"); }, "Am"},
        {eContentListColumnComment, [](ContentEntryTrack& t) { t.setComment(String("c")); }, "c"},
        {eContentListColumnLyrics, [](ContentEntryTrack& t) { t.setKeyLyrics(String("la")); }, "la"},
        {eContentListColumnComment2, [](ContentEntryTrack& t) { t.setRating(String("good")); }, "good"},
        // The file as the system names it, not the stored colon path; the colon path only for a
        // volume that is not mounted.
        {eContentListColumnFile, [](ContentEntryTrack&) {}, "/music/x.mp3"},
        {eContentListColumnFile,
         [](ContentEntryTrack& t) { t.setFileName(QV::GP::FileName("Unplugged Stick:set:x.mp3")); },
         "Unplugged Stick:set:x.mp3"},
        {eContentListColumnRemixer, [](ContentEntryTrack& t) { t.setRemixer(String("R")); }, "R"},
        {eContentListColumnProducer, [](ContentEntryTrack& t) { t.setProducer(String("P")); }, "P"},
        {eContentListColumnMix, [](ContentEntryTrack& t) { t.setMix(String("Dub")); }, "Dub"},
        {eContentListColumnCatalogNo, [](ContentEntryTrack& t) { t.setCatalogNo(String("C-1")); }, "C-1"},
        {eContentListColumnReleaseDate, [](ContentEntryTrack& t) { t.setReleaseDate(31, 12, 2005); },
         "2005/12/31"},
        {eContentListColumnReleaseDate, [](ContentEntryTrack&) {}, "---"},
        {eContentListColumnBitrate, [](ContentEntryTrack& t) { t.setBitRate(320000); }, "320 kbps"},
        {eContentListColumnBitrate, [](ContentEntryTrack& t) { t.setBitRate(-1); }, ""},
        {eContentListColumnRating, [](ContentEntryTrack& t) { t.setRanking(255); }, "*****"},
        {eContentListColumnRating, [](ContentEntryTrack& t) { t.setRanking(100); }, "*"},
        {eContentListColumnRating, [](ContentEntryTrack& t) { t.setRanking(50); }, ""},
        {eContentListColumnRating, [](ContentEntryTrack& t) { t.setRanking(-1); }, "---"},
        {eContentListColumnPlayCount, [](ContentEntryTrack& t) { t.setPlayCount(4); }, "#4"},
        {eContentListColumnNone, [](ContentEntryTrack&) {}, ""},
        {eContentListColumnLastPlayed, [](ContentEntryTrack& t) { t.setLastPlayedDate(2, 3, 2007); },
         "2007/3/2"},
        {eContentListColumnImportDate, [](ContentEntryTrack& t) { t.setImportDate(9, 1, 2006); }, "2006/1/9"},
        {eContentListColumnStartTime, [](ContentEntryTrack&) {}, "unknown"},
        {eContentListColumnDeck, [](ContentEntryTrack&) {}, "unknown"},
        {99, [](ContentEntryTrack&) {}, "unknown"},
    };
    for (const Case& c : cases)
    {
        SmartPtr<ContentList> list = makeList();
        // Puts the track under test at position 1, so the number column must answer 2. At position
        // 0 a constant 1 would pass unnoticed.
        add(list, "first");
        SmartPtr<ContentEntryTrack> track = add(list, "x");
        c.setup(*track);
        EXPECT_EQ(value(list, 1, c.column), c.expected) << "column " << c.column;
    }
}

// Artist names compare without regard to case, so "Ann" and "ann" tie. Among those six rows the
// year 2001 comes before 2004, and the undated one goes last. Within 2001 album A precedes B, then
// track 2 precedes 10 as a number. The rows b10 and same1 agree in all of these and keep their
// order in the list.
TEST_F(ContentListSortTest, ArtistTiesGoByReleaseDateThenAlbumThenTrackThenPosition)
{
    SmartPtr<ContentList> list = makeList();
    struct Row
    {
        const char* name;
        const char* artist;
        int year;
        const char* album;
        int track;
    };
    const Row rows[] = {
        {"undated", "ann", 0, "A", 1},   {"late", "Ann", 2004, "A", 1}, {"b2", "ann", 2001, "B", 2},
        {"b10", "ann", 2001, "B", 10},   {"a", "ann", 2001, "A", 5},    {"bob", "Bob", 1999, "A", 1},
        {"same1", "ann", 2001, "B", 10}, {"al", "al", 2010, "Z", 1},
    };
    for (const Row& row : rows)
    {
        SmartPtr<ContentEntryTrack> track = add(list, row.name);
        track->setArtist(String(row.artist));
        // A year of 0 in the table leaves the release date unset, which is a different case from
        // an early date.
        if (row.year)
            track->setReleaseDate(1, 1, row.year);
        track->setAlbum(String(row.album));
        track->setTrackNum(row.track);
    }
    // Gives the sort a selection to clear; without it the check for -1 below would hold trivially.
    list->setSelection(2, true);

    EXPECT_TRUE(list->sort(by(eContentListColumnArtist)));
    EXPECT_EQ(titles(list), "al a b2 b10 same1 late undated bob");
    EXPECT_EQ(list->getSortOrder(), by(eContentListColumnArtist));
    EXPECT_EQ(list->getTopSelection(), -1) << "a sort clears every selection";

    // Descending reverses the whole result, the previous order of tying items included.
    list->sort(by(eContentListColumnArtist, eListSortDescending));
    // After the first sort b10 stands at 3 and same1 at 4. They tie on every field, yet same1 now
    // comes first, so the position takes part in the reversal too. The undated row also moves,
    // from behind the dated ones to before them.
    EXPECT_EQ(titles(list), "bob undated late same1 b10 b2 a al");

    // Each entry keeps its positions in step with the items.
    for (int i = 0; i < list->getEntryCount(); ++i)
        EXPECT_EQ(list->getFirstIndex(list->getEntry(i)), i);
}

// The three labels differ in the case of their first letter: by bytes "Mid" and "Zeta" would
// precede "alpha". The fourth track comes first by its genre alone, before labels matter.
TEST_F(ContentListSortTest, GenreTiesGoByLabelAndNumbersSortByValue)
{
    SmartPtr<ContentList> list = makeList();
    const char* labels[] = {"Zeta", "alpha", "Mid"};
    for (const char* label : labels)
    {
        SmartPtr<ContentEntryTrack> track = add(list, label);
        track->setGenre(String("Techno"));
        track->setLabel(String(label));
    }
    add(list, "none")->setGenre(String("Ambient"));
    list->sort(by(eContentListColumnGenre));
    EXPECT_EQ(titles(list), "none alpha Mid Zeta");

    // Play count is an integer cell: 10 after 9. Bit rate compares the stored numbers.
    SmartPtr<ContentList> counts = makeList();
    // Chosen so that text order and number order disagree: as text these ascend 10, 100, 9. The
    // bit rates are the same numbers times 1000 and so test the same point for the other column.
    const int plays[] = {10, 9, 100};
    for (int n : plays)
    {
        SmartPtr<ContentEntryTrack> track = add(counts, "p" + std::to_string(n));
        track->setPlayCount(n);
        track->setBitRate(n * 1000);
    }
    counts->sort(by(eContentListColumnPlayCount));
    EXPECT_EQ(titles(counts), "p9 p10 p100");
    counts->sort(by(eContentListColumnBitrate, eListSortDescending));
    EXPECT_EQ(titles(counts), "p100 p10 p9");
}

// The tracks are added as d, c, b, a, so a tie on status that was left as it stood would show "d c
// b". A sort by title alone would put a first; here it follows the played ones, because its status
// ranks after theirs. The track that is not marked readable ranks behind them all.
TEST_F(ContentListSortTest, AStatusTieFallsThroughToTheNextKey)
{
    SmartPtr<ContentList> list = makeList();
    // Played tracks with the same last-played date are equal by status; the title decides.
    const char* names[] = {"d", "c", "b", "a"};
    for (const char* name : names)
    {
        SmartPtr<ContentEntryTrack> track = add(list, name);
        track->setReadable(true);
        if (name[0] != 'a')
        {
            track->setPlayState(ContentEntryTrack::ePlayStatePlayed, true);
            track->setLastPlayedDate(1, 6, 2008);
        }
    }
    add(list, "unreadable");
    // Keys apply in the order written: status first, and the title for items whose status is
    // equal.
    const ContentListSortOrder order{{eContentListColumnStatus, eListSortAscending},
                                     {eContentListColumnTitle, eListSortAscending}};
    list->sort(order);
    EXPECT_EQ(titles(list), "b c d a unreadable");
    EXPECT_EQ(m_recorder.m_calls.back(), "sort 2");
}

TEST_F(ContentListSortTest, AnEmptyOrderKeepsTheItemsButStillCountsAsASort)
{
    SmartPtr<ContentList> list = makeList();
    add(list, "b");
    add(list, "a");
    // The additions have already marked the list as changed. Resetting here lets the later check
    // see the state that selecting and sorting leave, which is a change of usage and not an edit.
    list->resetDirtyState();
    list->selectAll();
    // Cleared after the selection is made, so that the comparison below covers the calls of the
    // sort alone.
    m_recorder.m_calls.clear();

    EXPECT_TRUE(list->sort(ContentListSortOrder{}));
    EXPECT_EQ(titles(list), "b a");
    EXPECT_EQ(list->getTopSelection(), -1);
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateUsage);
    // Shows the full protocol of a sort: the sort notice comes after the chunk has ended. "pre
    // clear" is recorded too, so its absence means the sink is not told of a clear.
    EXPECT_EQ(m_recorder.m_calls, (std::vector<std::string>{"chunk start", "chunk end", "sort 0"}));
}

// The nested list starts between c and a. Descending order reverses the tracks around it but does
// not bring it to the front, so its place at the end does not depend on the direction.
TEST_F(ContentListSortTest, EntriesThatAreNotTracksGoLastInTheirOrder)
{
    SmartPtr<ContentList> list = makeList();
    SmartPtr<ContentCollection> none;
    add(list, "c");
    list->add(SmartPtr<ContentEntry>(ContentList::create(&m_app, eContentListTypeList, m_manager, none)), -1,
              false, false, true);
    add(list, "a");
    add(list, "b");
    ASSERT_EQ(list->getEntryCount(), 4);
    list->sort(by(eContentListColumnTitle, eListSortDescending));
    EXPECT_EQ(titles(list), "c b a[list]");
}

TEST_F(ContentListSortTest, SortingALockedListByNumberRestoresOnlyAReorderedList)
{
    // Declared before the list so that it is destroyed after it; the list is named after a file in
    // this directory.
    testsupport::TempDir dir;
    const std::string path = (dir / "set.qrb").string();
    testsupport::writeFile(path, "<LIST/>");
    QV::GP::FileName file;
    file.setFullFromSystemPath(path, false);

    SmartPtr<ContentList> list = makeList();
    list->setFileName(file);
    add(list, "b");
    add(list, "a");
    add(list, "c");
    ASSERT_TRUE(list->setLocked(true, false));

    list->sort(by(eContentListColumnTitle));
    EXPECT_EQ(titles(list), "a b c");
    // After the title sort, descending positions would give "c b a". The expected "b a c" shows
    // that the direction plays no part while the locked list has merely been reordered.
    list->sort(by(eContentListColumnNumber, eListSortDescending));
    EXPECT_EQ(titles(list), "b a c") << "the order of the file comes back";
    EXPECT_TRUE(list->isLocked());

    // With a track added the list is sorted by position instead: the addition stays.
    add(list, "d");
    // The restored order with the addition is b, a, c, d, and descending positions turn it into d,
    // c, a, b.
    list->sort(by(eContentListColumnNumber, eListSortDescending));
    EXPECT_EQ(titles(list), "d c a b");
    EXPECT_TRUE(list->setLocked(false, false));
}

// A standard sort may misbehave badly when its comparison breaks these rules, so they are tested
// over every pair and triple of 40 tracks, for each column below in both directions. Values come
// from very small ranges to make ties frequent, since it is the tie-breaks and the unset fields
// that can break the rules.
TEST_F(ContentListSortTest, TheComparisonIsAStrictWeakOrder)
{
    SmartPtr<ContentList> list = makeList();
    // The fixed seed gives the same tracks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const char* words[] = {"", "a", "A", "b", "ab", "\xc3\xa9"};
    for (int i = 0; i < 40; ++i)
    {
        SmartPtr<ContentEntryTrack> track = add(list, "t" + std::to_string(i));
        track->setArtist(String(words[random() % 6]));
        track->setGenre(String(words[random() % 6]));
        track->setLabel(String(words[random() % 6]));
        track->setAlbum(String(words[random() % 6]));
        if (random() % 2)
            track->setReleaseDate(1, 1 + random() % 2, 2000);
        track->setTrackNum(random() % 3);
        track->setReadable(random() % 4 != 0);
        track->setPlayState(ContentEntryTrack::ePlayStatePlayed, random() % 2);
        track->setPlayState(ContentEntryTrack::ePlayStateDeckB, random() % 2);
        if (random() % 2)
            track->setLastPlayedDate(1, 1, 2000 + random() % 2);
        // The cast comes before the subtraction because the generator yields unsigned numbers,
        // where 0 - 1 would wrap round. The result is -1, 0 or 1.
        track->setLastLoadedTime(static_cast<int>(random() % 3) - 1);
        track->setBPM(static_cast<float>(random() % 3));
    }
    const int count = list->getEntryCount();
    const unsigned columns[] = {0, 2, 3, 5, 7, 9, 20, 25};
    for (unsigned column : columns)
        for (eListSortDirection direction : {eListSortAscending, eListSortDescending})
        {
            const ContentListSortOrder order{{column, direction},
                                             {eContentListColumnStatus, eListSortAscending}};
            // Sorter compares positions in the list, not entries, which is why the loops below run
            // over plain integers.
            const Sorter less(*list, order);
            for (int a = 0; a < count; ++a)
            {
                EXPECT_FALSE(less(a, a));
                for (int b = 0; b < count; ++b)
                {
                    if (!less(a, b))
                        continue;
                    EXPECT_FALSE(less(b, a)) << column;
                    // Transitivity, and incomparability is transitive too.
                    for (int c = 0; c < count; ++c)
                    {
                        if (less(b, c))
                            EXPECT_TRUE(less(a, c)) << column;
                        // Given a before b, and a and c equal in rank, c must come before b as
                        // well. If c and b were equal, a and b would be too; if b came before c, a
                        // would come before c. Either contradicts what has just been established.
                        if (!less(a, c) && !less(c, a))
                            EXPECT_TRUE(less(c, b)) << column;
                    }
                }
            }
        }
}

// The sort that reads each text once into a key gives the order the plain comparison gives, for
// texts that differ in case, beyond the first sixteen bytes, by a prefix, in bytes from 0x80 up,
// and for equal texts (left to the tie-breaks), both ways, with an entry that is no track.
TEST_F(ContentListSortTest, TheKeyedSortGivesThePlainComparisonsOrder)
{
    SmartPtr<ContentList> list = makeList();
    std::mt19937 random(11);
    // "Track title 12345" and "track title 12346" first differ, apart from case, in their 17th
    // byte, so a key of sixteen bytes cannot separate them. "Track title 1234" has exactly sixteen
    // bytes and is a prefix of the first.
    const char* words[] = {"",
                           "a",
                           "A",
                           "ab",
                           "Track title 12345",
                           "track title 12346",
                           "Track title 1234",
                           "\xc3\xa9t\xc3\xa9",
                           "\xc3\x89T\xc3\x89",
                           "zz",
                           "Z\x80"};
    for (int i = 0; i < 60; ++i)
    {
        SmartPtr<ContentEntryTrack> track = add(list, "t" + std::to_string(i));
        track->setTitle(String(words[random() % std::size(words)]));
        track->setArtist(String(words[random() % std::size(words)]));
        // Draws from the first three words only, the empty one and the two cases of one letter, so
        // many albums tie and the later tie-breaks get used.
        track->setAlbum(String(words[random() % 3]));
        track->setTrackNum(random() % 3);
    }
    SmartPtr<ContentCollection> none;
    // Placed at 7, among the tracks, so that both sorts have to move it rather than find it at the
    // end already.
    list->add(SmartPtr<ContentEntry>(ContentList::create(&m_app, eContentListTypeList, m_manager, none).get()), 7,
              false, false, false);
    // No track has a label: every key is empty.
    for (unsigned column : {unsigned(eContentListColumnTitle), unsigned(eContentListColumnArtist),
                            unsigned(eContentListColumnRelease), unsigned(eContentListColumnNumber),
                            unsigned(eContentListColumnLabel)})
        for (eListSortDirection direction : {eListSortAscending, eListSortDescending})
        {
            const ContentListSortOrder order{{column, direction}};
            // Both vectors start as the positions 0 to 60, for 60 tracks and the nested list. Only
            // these vectors are sorted, so the list keeps its order and each column and direction
            // starts from the same state.
            std::vector<int> plain(size_t(list->getEntryCount()));
            std::iota(plain.begin(), plain.end(), 0);
            std::vector<int> keyed = plain;
            const Sorter sorter(*list, order);
            std::stable_sort(plain.begin(), plain.end(), sorter);
            sorter.sort(keyed);
            EXPECT_EQ(keyed, plain) << column << " " << direction;
        }
}
