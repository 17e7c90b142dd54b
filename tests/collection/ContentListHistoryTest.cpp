// The history's per-row records: kept with their rows through every edit, and their EXTDATA form.
#include "collection/ContentListHistory.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListColumns.h"
#include "kgl/src/Value_KGL.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Each test builds a fresh app and manager, fills a history through the helpers and checks it
// mostly through durations(), so a record that ends up on the wrong row shows as a number out of
// place.
class ContentListHistoryTest : public ::testing::Test
{
protected:
    ContentListHistoryTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    // The factory returns the base list type, so the result is cast down; a list of another class
    // would give an empty pointer here, which the first test asserts against. The new SmartPtr is
    // built from a raw pointer while the first still holds the object, which works only if the
    // reference count lives in the object itself.
    SmartPtr<ContentListHistory> makeHistory()
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeProtocol, m_manager, none);
        return SmartPtr<ContentListHistory>(dynamic_cast<ContentListHistory*>(list.get()));
    }
    // The name becomes both the file name and the title, so two calls with the same name give
    // separate entry objects for one path.
    SmartPtr<ContentEntry> makeTrack(const std::string& name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        track->setFileName(QV::GP::FileName("Root:music:" + name + ".mp3"));
        track->setTitle(String(name.c_str()));
        return entry;
    }
    // A history of the named tracks whose row i has deck i % 4 and duration i.
    SmartPtr<ContentListHistory> history(const std::vector<std::string>& names)
    {
        SmartPtr<ContentListHistory> list = makeHistory();
        for (const std::string& name : names)
        {
            // Position -1 appends and add() returns the row it used, which then feeds the record:
            // the fifth track gets row 4, duration 4 and deck 0.
            const int row = list->add(makeTrack(name), -1, false, true, true);
            list->setExtendedData(row, 0.0f, 0, static_cast<float>(row), row % 4);
        }
        return list;
    }
    // The durations of the rows in order, which tell the records apart.
    static std::vector<int> durations(const SmartPtr<ContentListHistory>& list)
    {
        // A failed read is reported but does not stop the loop, and that row then counts as 0.
        std::vector<int> result;
        for (int i = 0; i < list->getEntryCount(); ++i)
        {
            float start = 0.0f;
            float duration = 0.0f;
            int date = 0;
            int deck = 0;
            EXPECT_TRUE(list->getExtendedData(i, start, date, duration, deck));
            result.push_back(static_cast<int>(duration));
        }
        return result;
    }

    // Declared before the manager, which is given its address: members are built in this order and
    // destroyed in reverse, so the app outlives the manager.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
};

} // namespace

TEST_F(ContentListHistoryTest, NewRowsGetEmptyRecordsAndOnlyRowsHaveRecords)
{
    SmartPtr<ContentListHistory> list = makeHistory();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getContentListType(), eContentListTypeProtocol);
    SmartPtr<ContentEntry> a = makeTrack("A");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->add(a, -1, false, true, true), i) << "one entry, several rows";
    for (int i = 0; i < 3; ++i)
    {
        // The nines are values an empty record does not hold, so the zeros and the -1 expected
        // below must have been written by the call.
        float start = 9.0f, duration = 9.0f;
        int date = 9, deck = 9;
        ASSERT_TRUE(list->getExtendedData(i, start, date, duration, deck));
        EXPECT_EQ(start, 0.0f);
        EXPECT_EQ(date, 0);
        EXPECT_EQ(duration, 0.0f);
        EXPECT_EQ(deck, -1);
    }
    // The indexes just outside the valid range 0 to 2. A refused read must also leave the caller's
    // deck untouched.
    for (int index : {-1, 3})
    {
        float start = 9.0f, duration = 9.0f;
        int date = 9, deck = 9;
        EXPECT_FALSE(list->getExtendedData(index, start, date, duration, deck));
        EXPECT_EQ(deck, 9);
        EXPECT_FALSE(list->setExtendedData(index, 1.0f, 1, 1.0f, 1));
    }
}

TEST_F(ContentListHistoryTest, RecordsFollowTheirRowsThroughEdits)
{
    SmartPtr<ContentListHistory> list = history({"A", "B", "C"});
    EXPECT_EQ(durations(list), (std::vector<int>{0, 1, 2}));

    // The target is the row's index after the move: taking 0 out of {0, 1, 2} and placing it at
    // index 2 gives {1, 2, 0}. Moving it back restores the order for the next steps.
    EXPECT_TRUE(list->move(0, 2));
    EXPECT_EQ(durations(list), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(list->move(2, 0));

    // Inserting at the front shifts the other records down and gives D an empty one, so D and A
    // both show 0 until D is marked with 7.
    EXPECT_EQ(list->add(makeTrack("D"), 0, false, true, true), 0);
    EXPECT_EQ(durations(list), (std::vector<int>{0, 0, 1, 2}));
    list->setExtendedData(0, 0.0f, 0, 7.0f, 0);

    // Drops B from {7, 0, 1, 2}; its record must go with it, not the last one.
    EXPECT_TRUE(list->remove(2));
    EXPECT_EQ(durations(list), (std::vector<int>{7, 0, 2}));

    // Each number is the old index whose record the new row takes: from {7, 0, 2}, new row 0 takes
    // old row 2, row 1 takes old row 0 and row 2 takes old row 1. The inverse reading would give
    // {0, 2, 7}, so the test tells the two apart.
    list->adjustExtendedDataOrder({2, 0, 1});
    EXPECT_EQ(durations(list), (std::vector<int>{2, 7, 0}));

    EXPECT_TRUE(list->clear());
    EXPECT_EQ(list->getEntryCount(), 0);
    float start = 0.0f, duration = 0.0f;
    int date = 0, deck = 0;
    EXPECT_FALSE(list->getExtendedData(0, start, date, duration, deck));
}

TEST_F(ContentListHistoryTest, AnEntryTheCollectionDropsTakesItsRecordsAlong)
{
    SmartPtr<ContentListHistory> list = history({"A", "B", "A", "C"});
    SmartPtr<ContentEntry> a = list->getEntry(0);
    // The removal goes through the collection rather than the list, and both rows of A must vanish
    // although only the entry of row 0 is passed. Rows 1 and 3 keep their own durations.
    ASSERT_TRUE(list->getContentCollection()->remove(a, true));
    EXPECT_EQ(list->getEntryCount(), 2);
    EXPECT_EQ(durations(list), (std::vector<int>{1, 3}));
}

TEST_F(ContentListHistoryTest, RecordsAreCopiedOnlyFromAnotherHistory)
{
    SmartPtr<ContentListHistory> source = history({"A", "B"});
    SmartPtr<ContentList> copy = source->copy(false);
    auto* copied = dynamic_cast<ContentListHistory*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(durations(SmartPtr<ContentListHistory>(copied)), (std::vector<int>{0, 1}));

    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> plain = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
    plain->add(makeTrack("X"), -1, false, true, true);
    SmartPtr<ContentListHistory> target = history({"C"});
    // Duration 5 marks the target's record. The next three copies have no record to give (a plain
    // list, an empty pointer, and row 7 of a two-row history), so the mark must survive them all.
    target->setExtendedData(0, 0.0f, 0, 5.0f, 2);
    target->copyExtendedData(0, plain, 0);
    SmartPtr<ContentList> none2;
    target->copyExtendedData(0, none2, 0);
    SmartPtr<ContentList> other(source.get());
    target->copyExtendedData(0, other, 7);
    EXPECT_EQ(durations(target), (std::vector<int>{5}));
    target->copyExtendedData(0, other, 1);
    EXPECT_EQ(durations(target), (std::vector<int>{1}));

    // Taking over a whole history takes its records along.
    static_cast<ContentEntry&>(*target) = static_cast<const ContentEntry&>(*source);
    // The assignment is made through ContentEntry references, so the records arrive only if the
    // base type's operator reaches the history's own copying. The target grows from one row to
    // two.
    EXPECT_EQ(durations(target), (std::vector<int>{0, 1}));
}

TEST_F(ContentListHistoryTest, ExtDataIsWrittenInOrderAndReadWithMissingFieldsKept)
{
    SmartPtr<ContentListHistory> list = history({"A", "B"});
    const int date = ContentEntryTrack::packDate(15, 3, 2008);
    list->setExtendedData(0, 3600.5f, date, 200.0f, 1);

    QV::XML::Document document;
    ASSERT_TRUE(document.create("ENTRY"));
    QV::XML::Node root;
    ASSERT_TRUE(document.getRoot(root));
    QV::XML::Node ext;
    root.addChild("EXTDATA", nullptr, &ext);
    SmartPtr<ContentEntry> entry = list->getEntry(0);
    // The last argument picks the direction: true writes the record into the node, false reads the
    // node into the record. Row 2 is past the end and is refused.
    EXPECT_TRUE(list->serializeExtendedEntryData(ext, 0, entry, true));
    EXPECT_FALSE(list->serializeExtendedEntryData(ext, 2, entry, true));
    const std::string text = document.toText();
    // The date is packed as year * 65536 + month * 256 + day, so 15 March 2008 is written as
    // 131597071. Floats are written with six decimals.
    for (const std::string& attribute : {std::string("STARTTIME=\"3600.500000\""),
                                         "STARTDATE=\"" + std::to_string(2008 * 65536 + 3 * 256 + 15) + "\"",
                                         std::string("DURATION=\"200.000000\""), std::string("DECK=\"1\"")})
        EXPECT_NE(text.find(attribute), std::string::npos) << text;

    // Only DECK: the other fields keep the values of the new row.
    QV::XML::Document input;
    ASSERT_TRUE(input.parse("<EXTDATA DECK=\"2\"/>"));
    QV::XML::Node node;
    ASSERT_TRUE(input.getRoot(node));
    SmartPtr<ContentEntry> second = list->getEntry(1);
    // history() gave this row duration 1 and deck 1; it is set back to the values of an empty
    // record so that the fields missing from the input can be seen to stay as they were.
    list->setExtendedData(1, 0.0f, 0, 0.0f, -1);
    EXPECT_TRUE(list->serializeExtendedEntryData(node, 1, second, false));
    float start = 1.0f, duration = 1.0f;
    int day = 1, deck = 0;
    ASSERT_TRUE(list->getExtendedData(1, start, day, duration, deck));
    EXPECT_EQ(deck, 2);
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(duration, 0.0f);

    // Numbers a file cannot mean are not taken as they stand.
    ASSERT_TRUE(
        input.parse("<EXTDATA STARTTIME=\"-5\" STARTDATE=\"999999999\" DURATION=\"nan\" DECK=\"7\"/>"));
    // The root is fetched again because the document has just been parsed anew.
    ASSERT_TRUE(input.getRoot(node));
    EXPECT_TRUE(list->serializeExtendedEntryData(node, 1, second, false));
    ASSERT_TRUE(list->getExtendedData(1, start, day, duration, deck));
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(day, 0);
    EXPECT_EQ(duration, 0.0f);
    // The row held deck 2 from the previous read, so -1 shows that an out-of-range deck resets the
    // field instead of keeping the old value.
    EXPECT_EQ(deck, -1);
}

TEST_F(ContentListHistoryTest, HistoryColumnsShowStartDurationAndDeck)
{
    SmartPtr<ContentListHistory> list = history({"A", "B"});
    // The start is 79509.7 seconds, that is 22:05:09 with the fraction cut off, not rounded.
    // Likewise 3725.9 seconds shows as 1:02:05.
    list->setExtendedData(0, 3600.0f * 22 + 5 * 60 + 9.7f, ContentEntryTrack::packDate(15, 3, 2008), 3725.9f,
                          1);
    // Date 0 means no date, so only the time is shown, after a space. A duration under an hour
    // drops the hour part, unlike a start time.
    list->setExtendedData(1, 59.0f, 0, 59.0f, -1);
    const auto cell = [&](int row, int column)
    {
        QV::KGL::AlphaNumericalValue value;
        // Rows past the two real ones borrow the entry of row 0, so the item still carries a valid
        // track while its position has no record.
        auto* track = static_cast<ContentEntryTrack*>(list->getEntry(row < 2 ? row : 0).get());
        list->getEntryValue(ContentListItem(row, SmartPtr<ContentEntryTrack>(track)), column, value);
        return value.getString();
    };
    EXPECT_EQ(cell(0, eContentListColumnStartTime), "2008/3/15 22:05:09");
    EXPECT_EQ(cell(0, eContentListColumnDuration), "1:02:05");
    EXPECT_EQ(cell(0, eContentListColumnDeck), "Deck B");
    EXPECT_EQ(cell(1, eContentListColumnStartTime), " 0:00:59");
    EXPECT_EQ(cell(1, eContentListColumnDuration), "00:59");
    EXPECT_EQ(cell(1, eContentListColumnDeck), "");
    // A position without a record.
    EXPECT_EQ(cell(5, eContentListColumnStartTime), " 0:00:00");
    EXPECT_EQ(cell(5, eContentListColumnDuration), "00:00");
    // A position without a record reads as zeros, so its deck is 0 and shows as Deck A, whereas
    // the -1 of an empty record shows as no text.
    EXPECT_EQ(cell(5, eContentListColumnDeck), "Deck A");
    EXPECT_EQ(cell(0, eContentListColumnTitle), "A");
}
