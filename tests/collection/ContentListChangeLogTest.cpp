/*
 * Edits a content list, takes the edits back and applies them again, comparing the list with the
 * expected state at each step. A fixture makes tracks titled with one letter, so the order of a
 * list reads as a short string such as "ABCXDE". The log has to be attached after the list is
 * filled, or the starting entries would count as changes. From then on it records what the list
 * reports, and onOperationCompleted joins the open records into one operation that a single undo
 * takes back. Sorts, clears and chunks close their operation themselves.
 */
#include "collection/ContentListChangeLog.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

class ContentListChangeLogTest : public ::testing::Test
{
public:
    ContentListChangeLogTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    SmartPtr<ContentEntry> track(char name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* t = static_cast<ContentEntryTrack*>(entry.get());
        // The std::string has to come first: added to it, the char is appended as a letter, while
        // a bare literal plus a char would only move the pointer. 'X' gives Root:music:X.mp3, so
        // each letter has a file of its own.
        t->setFileName(QV::GP::FileName(std::string("Root:music:") + name + ".mp3"));
        t->setTitle(String(std::string(1, name).c_str()));
        return entry;
    }

    // Builds a list that no log listens to yet; index -1 appends, so the entries stand in the
    // order of the letters. An empty string gives an empty list. The chunk case also uses it to
    // make the list that is added as a whole.
    SmartPtr<ContentList> letters(const char* names)
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        for (const char* c = names; *c; ++c)
            list->add(track(*c), -1, false, false, true);
        return list;
    }

    // Casts every entry to a track without looking at its type, so it may be called only for lists
    // that hold nothing but tracks.
    static std::string titles(const SmartPtr<ContentList>& list)
    {
        std::string result;
        for (int i = 0; i < list->getEntryCount(); ++i)
            result += static_cast<const char*>(
                static_cast<ContentEntryTrack*>(list->getEntry(i).get())->getTitle());
        return result;
    }

    // One closed operation that appends the letter.
    void append(char name)
    {
        m_list->add(track(name), -1, false, false, true);
        m_log.onOperationCompleted();
    }

    void attach(const char* names)
    {
        m_list = letters(names);
        m_log.attach(m_list);
    }

    // The order of these members matters: m_app is built before the manager and the lists that
    // take its address and is destroyed after them, and m_log goes first, while the list it is
    // attached to still exists.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
    SmartPtr<ContentList> m_list;
    ContentListChangeLog m_log;
};

// One row of the table below: the titles before the edit, the edit itself and the titles it must
// lead to. The edit gets the fixture as well as the list because some edits need new tracks.
struct EditCase
{
    const char* name;
    const char* before;
    std::function<void(ContentListChangeLogTest&, const SmartPtr<ContentList>&)> edit;
    const char* after;
};

} // namespace

TEST_F(ContentListChangeLogTest, EachKindOfEditIsTakenBackAndAppliedAgain)
{
    using T = ContentListChangeLogTest;
    // The second index of move is the place where the entry ends up: move(2, 5) puts C at 5 in
    // ABDEFC, and move(4, 1) puts E at 1 in AEBCDF.
    const EditCase cases[] = {
        {"insert", "ABCDE", [](T& t, auto& l) { l->add(t.track('X'), 3, false, false, true); }, "ABCXDE"},
        {"two inserts", "ABCDE",
         [](T& t, auto& l)
         {
             l->add(t.track('X'), 1, false, false, true);
             // The index counts the X inserted just before: ABCDE is AXBCDE by now, so 3 is the
             // place in front of C and the result is AXBYCDE.
             l->add(t.track('Y'), 3, false, false, true);
         },
         "AXBYCDE"},
        {"remove", "ABCDE", [](T&, auto& l) { l->remove(2); }, "ABDE"},
        {"remove selected", "ABCDE",
         [](T&, auto& l)
         {
             l->setSelection(0, true);
             l->setSelection(3, true);
             l->removeSelected();
         },
         "BCE"},
        {"move forward", "ABCDEF", [](T&, auto& l) { l->move(2, 5); }, "ABDEFC"},
        {"move back", "ABCDEF", [](T&, auto& l) { l->move(4, 1); }, "AEBCDF"},
        {"move then remove", "ABCDE",
         [](T&, auto& l)
         {
             // The move gives BCDEA, and the remove then takes C from place 1. Undo has to work
             // backwards, C first and then the move, as the move's indices belong to a list of
             // five entries.
             l->move(0, 4);
             l->remove(1);
         },
         "BDEA"},
        {"clear", "ABCDE", [](T&, auto& l) { l->clear(); }, ""},
        {"chunk", "ABCDE", [](T& t, auto& l) { l->addContentList(t.letters("XY"), 1, false, false, false); },
         "AXYBCDE"},
        {"sort", "CADB",
         [](T&, auto& l) {
             l->sort(ContentListSortOrder{{2u, eListSortDescending}});
         },
         "DCBA"},
    };
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Attaching a new list also empties the log, so no case can undo the edit of the case
        // before it.
        attach(c.before);
        c.edit(*this, m_list);
        // A clear or a chunk operation has closed its operation already.
        m_log.onOperationCompleted();
        ASSERT_EQ(titles(m_list), c.after);

        EXPECT_TRUE(m_log.canUndo());
        EXPECT_TRUE(m_log.undo());
        EXPECT_EQ(titles(m_list), c.before);
        // One undo has to be enough even where the edit made several records, as with the two
        // inserts; an operation left over here would mean that the edit was split.
        EXPECT_FALSE(m_log.canUndo());
        EXPECT_TRUE(m_log.canRedo());

        EXPECT_TRUE(m_log.redo());
        EXPECT_EQ(titles(m_list), c.after);
        EXPECT_FALSE(m_log.canRedo());
        // Undo and redo recorded nothing of their own.
        EXPECT_FALSE(m_log.onOperationCompleted());
        // Undone a second time, to show that redo left the operation with all it needs to be taken
        // back again.
        EXPECT_TRUE(m_log.undo());
        EXPECT_EQ(titles(m_list), c.before);
    }
}

TEST_F(ContentListChangeLogTest, NothingToUndoRedoOrCloseChangesNothing)
{
    attach("AB");
    EXPECT_FALSE(m_log.canUndo());
    EXPECT_FALSE(m_log.canRedo());
    EXPECT_FALSE(m_log.undo());
    EXPECT_FALSE(m_log.redo());
    // The result tells whether there were open records to close; with none, no empty operation may
    // be added that a later undo would spend itself on.
    EXPECT_FALSE(m_log.onOperationCompleted());
    EXPECT_EQ(titles(m_list), "AB");
}

TEST_F(ContentListChangeLogTest, ASortIsOneOperationAndItsUndoRestoresTheSortOrder)
{
    attach("BCA");
    const ContentListSortOrder byTitle{{2u, eListSortAscending}};
    m_list->sort(byTitle);
    const ContentListSortOrder descending{{2u, eListSortDescending}};
    m_list->sort(descending);
    // Each sort closed its own operation; the moves inside left no records.
    EXPECT_FALSE(m_log.onOperationCompleted());
    // The titles went from BCA to ABC to CBA, so the two undos below have to pass through ABC
    // before they reach BCA.
    EXPECT_EQ(titles(m_list), "CBA");
    EXPECT_EQ(m_list->getSortOrder(), descending);

    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "ABC");
    EXPECT_EQ(m_list->getSortOrder(), byTitle);
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "BCA");
    // The list had not been sorted when it was attached, so the first state has an empty sort
    // order, not an ascending one.
    EXPECT_TRUE(m_list->getSortOrder().empty());
    EXPECT_TRUE(m_log.redo());
    EXPECT_TRUE(m_log.redo());
    EXPECT_EQ(titles(m_list), "CBA");
    EXPECT_EQ(m_list->getSortOrder(), descending);
}

TEST_F(ContentListChangeLogTest, AClearIsAnOperationOfItsOwnAndUndoAppendsTheEntriesInOrder)
{
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    attach(twenty.c_str());
    // An edit left open before the clear stays a separate operation.
    m_list->add(track('X'), 0, false, false, true);
    m_list->clear();
    // The clear closed the open insert of X first and then its own operation, so nothing is left
    // to close. The first undo brings back 21 entries and the second takes away X alone.
    EXPECT_FALSE(m_log.onOperationCompleted());
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "X" + twenty);
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), twenty);
    EXPECT_FALSE(m_log.canUndo());
}

TEST_F(ContentListChangeLogTest, OnlyTheLastTenOperationsCanBeUndone)
{
    attach("");
    const std::string eleven = "ABCDEFGHIJK";
    for (char c : eleven)
        append(c);
    // Ten undos take back K down to B. The insert of A was the eleventh operation from the end and
    // has been dropped, so A stays in the list for good.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(m_log.undo()) << i;
    EXPECT_FALSE(m_log.canUndo());
    EXPECT_EQ(titles(m_list), "A");
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(m_log.redo()) << i;
    EXPECT_EQ(titles(m_list), eleven);
    EXPECT_FALSE(m_log.canRedo());
}

TEST_F(ContentListChangeLogTest, ANewChangeAfterUndoDropsTheRedoableOperations)
{
    attach("");
    append('A');
    append('B');
    append('C');
    EXPECT_TRUE(m_log.undo());
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "A");
    // Adding D drops the undone inserts of B and C, leaving A and D as the two operations. Two
    // redos from the empty list therefore give AD and not ABC.
    append('D');
    EXPECT_FALSE(m_log.canRedo());
    EXPECT_TRUE(m_log.undo());
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "");
    EXPECT_FALSE(m_log.canUndo());
    EXPECT_TRUE(m_log.redo());
    EXPECT_TRUE(m_log.redo());
    EXPECT_EQ(titles(m_list), "AD");
    EXPECT_FALSE(m_log.canRedo());
}

TEST_F(ContentListChangeLogTest, OpenRecordsAreTakenBackBeforeTheLastOperation)
{
    attach("AB");
    append('C');
    // Added by someone else (the play history, say) without closing an operation.
    m_list->add(track('X'), 0, false, false, true);
    // X was never closed by a call, yet it is taken back alone: undo first makes the open records
    // an operation of their own. That is why two redos are needed below, C first and then X at the
    // front.
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "ABC");
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "AB");
    EXPECT_TRUE(m_log.redo());
    EXPECT_TRUE(m_log.redo());
    EXPECT_EQ(titles(m_list), "XABC");
}

TEST_F(ContentListChangeLogTest, AttachingAnotherListEmptiesTheLogAndLeavesTheOldListUnheard)
{
    attach("AB");
    append('C');
    // A second pointer keeps the first list alive, as attach gives m_list a new one.
    SmartPtr<ContentList> old = m_list;
    attach("XY");
    EXPECT_FALSE(m_log.canUndo());
    EXPECT_FALSE(m_log.canRedo());
    old->add(track('Z'), -1, false, false, true);
    // False shows that Z, added to the old list, was not recorded. The undo below then removes W
    // from the new list and leaves ABCZ as it is.
    EXPECT_FALSE(m_log.onOperationCompleted());
    append('W');
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "XY");
    EXPECT_EQ(titles(old), "ABCZ");

    m_log.attach(nullptr);
    m_list->add(track('V'), -1, false, false, true);
    EXPECT_FALSE(m_log.onOperationCompleted());
}

TEST_F(ContentListChangeLogTest, AChunkInsideAChunkEndsRecordingAtTheFirstEnd)
{
    attach("AB");
    // The test calls the log's handlers itself, as a list would at the start and end of a chunk,
    // to get a nesting of two starts.
    m_log.onListChunkOpStart(m_list);
    m_log.onListChunkOpStart(m_list);
    m_list->add(track('X'), -1, false, false, true);
    m_log.onListChunkOpEnd(m_list);
    // Recording again: this insert is a record of its own.
    m_list->add(track('Y'), -1, false, false, true);
    m_log.onListChunkOpEnd(m_list);
    // True means that the second end did not close the record of Y. X became an operation at the
    // first end, so the two undos go from ABXY to ABX to AB.
    EXPECT_TRUE(m_log.onOperationCompleted());

    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "ABX");
    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(titles(m_list), "AB");
    EXPECT_FALSE(m_log.canUndo());
}

// A sort is recorded as the order it made: undo puts every item of a large list with many equal
// titles back at its exact place, redo sorts it again, and neither records anything.
TEST_F(ContentListChangeLogTest, UndoOfASortOverALargeListRestoresTheExactOrder)
{
    SmartPtr<ContentCollection> none;
    m_list = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
    for (int i = 0; i < 3000; ++i)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        auto* t = static_cast<ContentEntryTrack*>(entry.get());
        t->setFileName(QV::GP::FileName("Root:music:" + std::to_string(i) + ".mp3"));
        // The remainder gives 97 different titles, each shared by 30 or 31 tracks: 1 and 98 both
        // become "Title 62". With so many ties, sorting the list again could not bring back the
        // starting order.
        t->setTitle(String(("Title " + std::to_string((i * 7919) % 97)).c_str()));
        m_list->add(entry, -1, false, false, true);
    }
    const ContentListSortOrder unsorted = m_list->getSortOrder();
    m_log.attach(m_list);
    // Compares the entries by address, since two tracks with the same title that changed places
    // would go unnoticed in a comparison of titles.
    const auto items = [this]
    {
        std::vector<ContentEntry*> result;
        for (int i = 0; i < m_list->getEntryCount(); ++i)
            result.push_back(m_list->getEntry(i).get());
        return result;
    };
    const std::vector<ContentEntry*> before = items();
    const ContentListSortOrder byTitle{{2u, eListSortDescending}};
    m_list->sort(byTitle);
    const std::vector<ContentEntry*> sorted = items();
    ASSERT_NE(sorted, before);

    EXPECT_TRUE(m_log.undo());
    EXPECT_EQ(items(), before);
    EXPECT_EQ(m_list->getSortOrder(), unsorted);
    // The positions each entry knows follow the items.
    for (int i = 0; i < m_list->getEntryCount(); i += 111)
        EXPECT_EQ(m_list->getFirstIndex(m_list->getEntry(i)), i);
    EXPECT_TRUE(m_log.redo());
    EXPECT_EQ(items(), sorted);
    EXPECT_EQ(m_list->getSortOrder(), byTitle);
    EXPECT_FALSE(m_log.onOperationCompleted());
}

TEST_F(ContentListChangeLogTest, AnOrderThatIsNoPermutationOfTheItemsIsRefused)
{
    attach("ABC");
    const ContentListSortOrder byTitle{{2u, eListSortAscending}};
    // In turn: an order that is too short, one that names 1 twice and leaves out 2, one with an
    // index past the end and one with a negative index. Each must leave both the entries and the
    // sort order untouched.
    for (const std::vector<int>& order : {std::vector<int>{0, 1}, std::vector<int>{0, 1, 1},
                                          std::vector<int>{0, 1, 3}, std::vector<int>{-1, 1, 2}})
    {
        EXPECT_FALSE(m_list->reorder(order, byTitle));
        EXPECT_EQ(titles(m_list), "ABC");
        EXPECT_TRUE(m_list->getSortOrder().empty());
    }
    // Each number is the old place of the entry that goes there: 2, 0, 1 takes C, A, B. Read the
    // other way round, it would give BCA. The sort order is stored as given, though CAB is not
    // ascending.
    EXPECT_TRUE(m_list->reorder({2, 0, 1}, byTitle));
    EXPECT_EQ(titles(m_list), "CAB");
    EXPECT_EQ(m_list->getSortOrder(), byTitle);
}
