/*
 * Checks how a ContentList behaves when it is edited: adding, removing, moving, selecting,
 * walking, copying and filling in bulk. Tests mostly start from a list of tracks with one-letter
 * titles, so the order of the items can be read as a word, and the recorder shows which notices an
 * edit sent. Beside the items, a list has to keep its position index, its totals and its content
 * collection in step, and the later tests concentrate on that. The bulk operations are judged
 * against a second list that reaches the same content by simpler calls.
 */
#include "collection/ContentList.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "tests/collection/TestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records every call as one line of text.
class ListRecorder : public ContentListSink
{
public:
    void onListEntryAdded(const SmartPtr<ContentList>&, int index, SmartPtr<ContentEntry>&) override
    {
        m_calls.push_back("added " + std::to_string(index));
    }
    void onListEntryRemoved(const SmartPtr<ContentList>&, int index, SmartPtr<ContentEntry>&) override
    {
        m_calls.push_back("removed " + std::to_string(index));
    }
    void onListEntryMoved(const SmartPtr<ContentList>&, int from, int to, SmartPtr<ContentEntry>&) override
    {
        m_calls.push_back("moved " + std::to_string(from) + " " + std::to_string(to));
    }
    void onListEntryChanged(const SmartPtr<ContentList>&, SmartPtr<ContentEntry>&) override
    {
        m_calls.push_back("changed");
    }
    void onPreListClear(const SmartPtr<ContentList>&) override { m_calls.push_back("pre clear"); }
    void onListCleared(const SmartPtr<ContentList>&) override { m_calls.push_back("cleared"); }
    void onListSelect(const SmartPtr<ContentList>&, int index, bool selected) override
    {
        // Gives lines such as "select 1 on", so selecting and deselecting can be told apart.
        m_calls.push_back("select " + std::to_string(index) + (selected ? " on" : " off"));
    }
    void onListChunkOpStart(const SmartPtr<ContentList>&) override { m_calls.push_back("chunk start"); }
    void onListChunkOpEnd(const SmartPtr<ContentList>&) override { m_calls.push_back("chunk end"); }

    // The callbacks ignore which list they come from, so when several lists share a recorder their
    // calls are mixed here. A test that needs them apart has to attach a recorder of its own to
    // each list.
    std::vector<std::string> m_calls;
};

class ContentListTest : public ::testing::Test
{
protected:
    ContentListTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    // The type must be one that create accepts, because the result is used without a check. The
    // refused type is therefore tried through create directly.
    SmartPtr<ContentList> makeList(EContentListTypes type)
    {
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentList> list = ContentList::create(&m_app, type, m_manager, none);
        list->addCallbackSink(&m_recorder);
        return list;
    }

    // The file name identifies the track, so two calls with one name give two objects with the
    // same key. A play time of -1 stands for unknown: such a track adds nothing to the total and
    // is counted by getUnknownTimeCount instead.
    SmartPtr<ContentEntryTrack> makeTrack(const char* name, int playTime = -1)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(QV::GP::FileName(std::string("Root:music:") + name + ".mp3"));
        track->setTitle(String(name));
        track->setPlayTime(playTime);
        return track;
    }

    // The titles of the items in order, one letter each.
    static std::string titles(const SmartPtr<ContentList>& list)
    {
        std::string result;
        for (int i = 0; i < list->getEntryCount(); ++i)
        {
            // Casts without looking at the entry type, so this helper is for lists that hold
            // tracks only.
            auto* track = static_cast<ContentEntryTrack*>(list->getEntry(i).get());
            result += static_cast<const char*>(track->getTitle());
        }
        return result;
    }

    // Makes one track per character, so "ABC" gives three items at positions 0 to 2. Their play
    // times are unknown, which matters to the tests that count totals.
    SmartPtr<ContentList> letters(const char* names, EContentListTypes type = eContentListTypeList)
    {
        SmartPtr<ContentList> list = makeList(type);
        for (const char* c = names; *c; ++c)
            list->add(SmartPtr<ContentEntry>(makeTrack(std::string(1, *c).c_str())), -1, false, false, true);
        // Drops the notices of the set-up, so a test sees just the calls of its own edits. The
        // recorder is shared, so this also discards what earlier lists have recorded.
        m_recorder.m_calls.clear();
        return list;
    }

    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
    ListRecorder m_recorder;
};

} // namespace

// A list is itself an entry with its own entry type, which is what allows one list to be nested in
// another. The smart type yields a null pointer from this factory.
TEST_F(ContentListTest, CreateMakesSetsAndPlainLists)
{
    EXPECT_EQ(makeList(eContentListTypeSet)->getContentListType(), eContentListTypeSet);
    EXPECT_EQ(makeList(eContentListTypeList)->getContentListType(), eContentListTypeList);
    SmartPtr<ContentCollection> none;
    EXPECT_FALSE(ContentList::create(&m_app, eContentListTypeSmart, m_manager, none));
    EXPECT_EQ(makeList(eContentListTypeSet)->getEntryType(), eContentEntryTypeList);
}

TEST_F(ContentListTest, APlainListHoldsAnEntryAtSeveralPositions)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    SmartPtr<ContentEntryTrack> track = makeTrack("A", 200);
    // With the last argument true the list looks for an object already registered under the key.
    // The first track is new and is taken as it is; the next one finds it registered and is
    // replaced by it.
    EXPECT_EQ(list->add(SmartPtr<ContentEntry>(track), -1, false, false, true), 0);
    // Another object for the same file stands as the registered one.
    SmartPtr<ContentEntryTrack> sameFile = makeTrack("A", 200);
    EXPECT_EQ(list->add(SmartPtr<ContentEntry>(sameFile), -1, false, false, true), 1);
    EXPECT_EQ(list->getEntry(1).get(), track.get());
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(list->getIndices(SmartPtr<ContentEntry>(track)), nullptr);
    EXPECT_EQ(*list->getIndices(SmartPtr<ContentEntry>(track)), (std::set<int>{0, 1}));
    // Totals count positions, not distinct tracks: one track of 200 seconds held twice makes 400
    // seconds and two tracks.
    EXPECT_EQ(list->getTotalPlayTime(), 400);
    EXPECT_EQ(list->getTrackCount(), 2);

    // The entry still stands at another position after this, so the collection keeps its key. It
    // leaves the collection with the last position, after the second removal.
    EXPECT_TRUE(list->remove(0));
    EXPECT_TRUE(list->getContentCollection()->contains(track->getPrimaryKey()));
    EXPECT_TRUE(list->remove(0));
    EXPECT_FALSE(list->getContentCollection()->contains(track->getPrimaryKey()));
    EXPECT_FALSE(list->remove(0));
    EXPECT_EQ(list->getTotalPlayTime(), 0);
    // Both removals report 0 because the second item moved up when the first went. The third call,
    // on an empty list, returns false and reports nothing.
    EXPECT_EQ((m_recorder.m_calls),
              (std::vector<std::string>{"added 0", "added 1", "removed 0", "removed 0"}));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);
}

// Adding a key the set already holds creates no second item. With -1 the item stays where it is,
// its present position is returned and no notice goes out. With a real position the item moves
// there, reported as one move and not as a removal and an addition.
TEST_F(ContentListTest, ASetKeepsOneItemPerKeyAndMovesItOnRequest)
{
    SmartPtr<ContentList> list = letters("ABC", eContentListTypeSet);
    SmartPtr<ContentEntry> again(makeTrack("A"));
    EXPECT_EQ(list->add(again, -1, false, false, false), 0);
    EXPECT_TRUE(m_recorder.m_calls.empty());
    // Position 9 is limited to the last place, 2, since the set still has three items.
    EXPECT_EQ(list->add(again, 9, false, false, false), 2) << "past the end: the last position";
    EXPECT_EQ(titles(list), "BCA");
    EXPECT_EQ((m_recorder.m_calls), (std::vector<std::string>{"moved 0 2"}));
}

TEST_F(ContentListTest, InsertionShiftsItemsWithTheirSelection)
{
    SmartPtr<ContentList> list = letters("ABC");
    list->setSelection(1, true);
    // Inserting at 1 moves B from 1 to 2, and its selection goes with it; the new item is not
    // selected.
    list->add(SmartPtr<ContentEntry>(makeTrack("X")), 1, false, false, true);
    EXPECT_EQ(titles(list), "AXBC");
    EXPECT_FALSE(list->getSelection(1));
    EXPECT_TRUE(list->getSelection(2));
    // A negative position appends, whatever its value. That leaves five items, so the next
    // insertion at 5 is exactly at the end and is valid as well.
    list->add(SmartPtr<ContentEntry>(makeTrack("Y")), -3, false, false, true);
    list->add(SmartPtr<ContentEntry>(makeTrack("Z")), 5, false, false, true);
    EXPECT_EQ(titles(list), "AXBCYZ");
}

// Seven items with the fifth one current. An insertion at or before the current item pushes it
// back by one, one directly behind it changes nothing. Removing an earlier item brings it forward,
// and removing the item itself leaves no current index, which is -1.
TEST_F(ContentListTest, TheCurrentIndexFollowsItsItem)
{
    struct Case
    {
        const char* name;
        std::function<void(ContentList&)> edit;
        int expected;
    };
    const std::vector<Case> cases = {
        {"add at 2",
         [&](ContentList& l) { l.add(SmartPtr<ContentEntry>(makeTrack("X")), 2, false, false, true); }, 5},
        {"add at 4",
         [&](ContentList& l) { l.add(SmartPtr<ContentEntry>(makeTrack("X")), 4, false, false, true); }, 5},
        {"add at 5",
         [&](ContentList& l) { l.add(SmartPtr<ContentEntry>(makeTrack("X")), 5, false, false, true); }, 4},
        {"remove 4", [](ContentList& l) { l.remove(4); }, -1},
        {"remove 3", [](ContentList& l) { l.remove(3); }, 3},
        {"move 4 0", [](ContentList& l) { l.move(4, 0); }, 0},
        {"move 5 0", [](ContentList& l) { l.move(5, 0); }, 4},
    };
    for (const Case& c : cases)
    {
        SmartPtr<ContentList> list = letters("ABCDEFG");
        // Selecting an item also makes it the current one, as the assertion after this confirms
        // before the edit runs.
        list->setSelection(4, true);
        ASSERT_EQ(list->getCurrentIndex(), 4);
        c.edit(*list);
        EXPECT_EQ(list->getCurrentIndex(), c.expected) << c.name;
    }
}

// Moving an item to its own place succeeds without a notice. Both positions must lie inside the
// list: 3 is refused with three items, and -1 is refused as well, although add takes it to mean
// the end.
TEST_F(ContentListTest, MovesCheckTheirPositions)
{
    SmartPtr<ContentList> list = letters("ABC");
    EXPECT_TRUE(list->move(1, 1));
    EXPECT_FALSE(list->move(0, 3));
    EXPECT_FALSE(list->move(-1, 0));
    EXPECT_TRUE(m_recorder.m_calls.empty());
    // The target is the position the item has afterwards: A goes from 0 to 2 and ends as the last
    // item, and moving 2 to 0 undoes it.
    EXPECT_TRUE(list->move(0, 2));
    EXPECT_EQ(titles(list), "BCA");
    EXPECT_TRUE(list->move(2, 0));
    EXPECT_EQ(titles(list), "ABC");
}

TEST_F(ContentListTest, SelectedEntriesMoveTogether)
{
    // B and D are selected. The target counts positions as they are before the move: 2 means in
    // front of C and gives "ABDCE". The item count, 5, and -1 both mean the end.
    const std::pair<int, const char*> cases[] = {
        {0, "BDACE"}, {2, "ABDCE"}, {5, "ACEBD"}, {-1, "ACEBD"}, {1, "ADBCE"}};
    for (const auto& [target, expected] : cases)
    {
        SmartPtr<ContentList> list = letters("ABCDE");
        list->setSelection(1, true);
        list->setSelection(3, true);
        list->moveSelectedEntries(target);
        EXPECT_EQ(titles(list), expected) << "target " << target;
    }
}

TEST_F(ContentListTest, RemoveSelectedWorksFromTheLast)
{
    SmartPtr<ContentList> list = letters("ABCD");
    // With nothing selected the call still succeeds, and no notice is sent.
    EXPECT_TRUE(list->removeSelected());
    EXPECT_TRUE(m_recorder.m_calls.empty());
    list->setSelection(0, true);
    list->setSelection(2, true);
    // Setting the selection is itself recorded, so those calls are dropped before the removal.
    m_recorder.m_calls.clear();
    list->removeSelected();
    EXPECT_EQ(titles(list), "BD");
    // Position 2 goes before position 0. In the other order the first removal would shift C to 1
    // and the second position would point at the wrong item.
    EXPECT_EQ((m_recorder.m_calls), (std::vector<std::string>{"removed 2", "removed 0"}));
}

TEST_F(ContentListTest, SelectAllAndClear)
{
    SmartPtr<ContentList> empty = makeList(eContentListTypeList);
    m_recorder.m_calls.clear();
    empty->selectAll();
    EXPECT_TRUE(m_recorder.m_calls.empty());
    EXPECT_EQ(empty->getCurrentIndex(), -1);
    // Clearing an empty list still sends both notices but does not mark it as changed, so the
    // state remains transient.
    empty->clear();
    EXPECT_EQ((m_recorder.m_calls), (std::vector<std::string>{"pre clear", "cleared"}));
    EXPECT_EQ(empty->getDirtyState(), eContentListDirtyStateTransient);

    SmartPtr<ContentList> list = letters("ABC");
    list->setSelection(1, true);
    m_recorder.m_calls.clear();
    list->selectAll();
    // Three calls for three items, although B was selected beforehand. The current index also goes
    // from B to the first item.
    EXPECT_EQ(m_recorder.m_calls.size(), 3u);
    EXPECT_EQ(list->getCurrentIndex(), 0);
    // A start below -1 finds nothing here, even though all the items are selected.
    EXPECT_EQ(list->getNextSelection(-2), -1);
    list->clear();
    EXPECT_EQ(list->getEntryCount(), 0);
    EXPECT_EQ(list->getTrackCount(), 0);
    EXPECT_EQ(list->getCurrentIndex(), -1);
}

// The items are A, the nested list and B, so walking from 0 to the next track skips 1 and lands on
// 2. A negative start means the beginning for getNext and the end for getPrev. Walking past the
// last match gives -1, and asking for an entry beyond the end gives a null pointer.
TEST_F(ContentListTest, WalkingByType)
{
    SmartPtr<ContentList> list = letters("AB");
    SmartPtr<ContentList> nested = makeList(eContentListTypeList);
    nested->setFileName(QV::GP::FileName("Root:lists:Nested.qrb"));
    list->add(SmartPtr<ContentEntry>(nested), 1, false, false, true);
    EXPECT_EQ(list->getNext(-5, eContentEntryTypeTrack), list->getNext(-1, eContentEntryTypeTrack));
    EXPECT_EQ(list->getNext(0, eContentEntryTypeTrack), 2);
    EXPECT_EQ(list->getPrev(-1, eContentEntryTypeTrack), 2);
    EXPECT_EQ(list->getPrev(2, eContentEntryTypeTrack), 0);
    EXPECT_EQ(list->getFirst(eContentEntryTypeList), 1);
    EXPECT_EQ(list->getNext(2, eContentEntryTypeTrack), -1);
    EXPECT_FALSE(list->getEntry(3));
}

TEST_F(ContentListTest, CopiesAndBulkAdds)
{
    SmartPtr<ContentList> list = letters("ABCD");
    list->setSelection(1, true);
    list->setSelection(3, true);
    // Copies just the selected items, here B and D, and they arrive selected in the new list.
    SmartPtr<ContentList> selected = list->copy(true);
    ASSERT_TRUE(selected);
    EXPECT_EQ(titles(selected), "BD");
    EXPECT_TRUE(selected->getSelection(0));
    EXPECT_TRUE(selected->getSelection(1));

    SmartPtr<ContentList> target = letters("XY");
    // The argument list is built first, and building it clears the recorder. What remains are the
    // calls of the bulk add: three additions at rising positions from 1, enclosed in one chunk.
    target->addContentList(letters("PQR"), 1, false, false, false);
    EXPECT_EQ(titles(target), "XPQRY");
    ASSERT_EQ(m_recorder.m_calls.size(), 5u);
    EXPECT_EQ(m_recorder.m_calls.front(), "chunk start");
    EXPECT_EQ(m_recorder.m_calls[1], "added 1");
    EXPECT_EQ(m_recorder.m_calls[3], "added 3");
    EXPECT_EQ(m_recorder.m_calls.back(), "chunk end");
}

// The totals have to follow a track that stands at several positions, while the notices about its
// changes arrive late and out of order. The test sends these notices itself to control their
// sequence.
TEST_F(ContentListTest, TotalsStayExactWhateverTheDeliveryOrder)
{
    SmartPtr<ContentList> list = letters("AB");
    SmartPtr<ContentEntryTrack> track = makeTrack("T", 200);
    track->setFileSize(1000);
    SmartPtr<ContentEntry> entry(track);
    // The three additions leave A, T, B, T, T, as 5 lies past the end at that moment. Three times
    // 200 seconds make 600, and A and B are the two of unknown length.
    list->add(entry, 2, false, false, true);
    list->add(entry, 5, false, false, true);
    list->add(entry, 1, false, false, true);
    EXPECT_EQ(list->getTrackCount(), 5);
    EXPECT_EQ(list->getTotalPlayTime(), 600);
    EXPECT_EQ(list->getTotalSizeKB(), 3000);
    EXPECT_EQ(list->getUnknownTimeCount(), 2);

    // 200 -> 210 -> 220, delivered late, once per old value, in any order.
    track->setPlayTime(210);
    track->setPlayTime(220);
    list->onContentCollectionEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyPlayTime,
                                          Value(210));
    list->onContentCollectionEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyPlayTime,
                                          Value(200));
    // Three times 220. Adding the difference to each notice's old value would count twice: 3 × 10
    // for the first and 3 × 20 for the second would give 690.
    EXPECT_EQ(list->getTotalPlayTime(), 660);

    // Back to unknown and then known again.
    track->setPlayTime(-1);
    list->onContentCollectionEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyPlayTime,
                                          Value(220));
    // All three places of the track move from the total to the unknown count, which goes from 2 to
    // 5.
    EXPECT_EQ(list->getTotalPlayTime(), 0);
    EXPECT_EQ(list->getUnknownTimeCount(), 5);
    track->setPlayTime(200);
    track->setFileSize(2000);
    list->onContentCollectionEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyFileSize,
                                          Value(1000));
    // Just the file size notice is sent here, yet the play time set before it has to be reflected
    // as well. One notice is enough to bring both totals up to date.
    EXPECT_EQ(list->getTotalPlayTime(), 600);
    EXPECT_EQ(list->getUnknownTimeCount(), 2);
    EXPECT_EQ(list->getTotalSizeKB(), 6000);

    // A change delivered after the track was removed and added again counts once.
    list->remove(list->getFirstIndex(entry));
    // Two of the three positions are left: 2 × 200 seconds and 2 × 2000 for the size.
    EXPECT_EQ(list->getTotalPlayTime(), 400);
    EXPECT_EQ(list->getTotalSizeKB(), 4000);
}

// A fill in one call places every entry as adding them one by one would: the same items, the
// same answers, the same collection.
TEST_F(ContentListTest, AFillPlacesEachEntryAsSingleAddsWould)
{
    struct Case
    {
        EContentListTypes type;
        bool useRegistered;
    };
    for (const Case c : {Case{eContentListTypeSet, false}, Case{eContentListTypeSet, true},
                         Case{eContentListTypeList, false}, Case{eContentListTypeList, true}})
    {
        // Names the type and flag in a failure message, since the same checks run for four
        // combinations.
        SCOPED_TRACE(std::to_string(c.type) + (c.useRegistered ? " registered" : " given"));
        SmartPtr<ContentList> single = makeList(c.type);
        SmartPtr<ContentList> filled = makeList(c.type);
        SmartPtr<ContentEntryTrack> a = makeTrack("A");
        SmartPtr<ContentEntryTrack> b = makeTrack("B");
        // Held already by both lists before the fill.
        single->add(SmartPtr<ContentEntry>(b.get()), -1, false, false, true);
        filled->add(SmartPtr<ContentEntry>(b.get()), -1, false, false, true);
        // A second object with A's key, an entry twice in the fill, a null and a new track.
        SmartPtr<ContentEntryTrack> otherA = makeTrack("A");
        // Gives the second object a title of its own while its key, taken from the file name,
        // stays that of A.
        otherA->setTitle(String("a"));
        const std::vector<SmartPtr<ContentEntry>> entries = {
            SmartPtr<ContentEntry>(a.get()), SmartPtr<ContentEntry>(b.get()), SmartPtr<ContentEntry>(),
            SmartPtr<ContentEntry>(otherA.get()), SmartPtr<ContentEntry>(a.get()),
            SmartPtr<ContentEntry>(makeTrack("C").get())};

        // The reference list is filled by single calls first. The null entry is noted as -1
        // without a call, which is the answer expected from the fill for that place.
        std::vector<int> singlePositions;
        for (const SmartPtr<ContentEntry>& entry : entries)
            singlePositions.push_back(entry ? single->add(entry, -1, false, false, c.useRegistered) : -1);
        std::vector<int> positions;
        const int added = filled->addEntries(entries, false, c.useRegistered, &positions);

        // For a set the items end as B, A, C and the positions are 1, 0, -1, 1, 1, 2. A plain list
        // takes the repeats too and gives 1, 2, -1, 3, 4, 5.
        EXPECT_EQ(positions, singlePositions);
        // One less than the item count because B was in the list before: 2 for the set, 5 for the
        // plain list.
        EXPECT_EQ(added, single->getEntryCount() - 1);
        ASSERT_EQ(filled->getEntryCount(), single->getEntryCount());
        for (int i = 0; i < filled->getEntryCount(); ++i)
            EXPECT_EQ(filled->getEntry(i), single->getEntry(i)) << i;
        EXPECT_EQ(filled->getTrackCount(), single->getTrackCount());
        EXPECT_EQ(filled->getContentCollection()->getEntries().size(),
                  single->getContentCollection()->getEntries().size());
    }
}

// The items of a fill are indexed when positions are first needed: a change notice, an insertion
// before them and a removal find them where they stand, and the totals stay exact although the
// track changed between the item added before and the fill.
TEST_F(ContentListTest, AFillIsIndexedWhenItsPositionsAreFirstNeeded)
{
    SmartPtr<ContentList> list = letters("AB");
    SmartPtr<ContentEntryTrack> track = makeTrack("T", 200);
    SmartPtr<ContentEntry> entry(track);
    list->add(entry, -1, false, false, true);
    track->setPlayTime(300);
    SmartPtr<ContentEntry> c(makeTrack("C", 10));
    // The items are now A, B, T, T, C, T. The play time went from 200 to 300 after the first T was
    // added, so the list holds T from before and after that change.
    EXPECT_EQ(list->addEntries({entry, c, entry}, false, true), 3);
    EXPECT_EQ(list->getTrackCount(), 6);

    // The notice of 200 -> 300 arrives after the fill.
    list->onContentCollectionEntryChanged(entry, eContentListDirtyStateEdited, eContentEntryPropertyPlayTime,
                                          Value(200));
    // 3 × 300 and 10 for C; A and B have no known time. Applying the change of 100 to all three
    // positions would be wrong if the two new ones had already been counted at 300.
    EXPECT_EQ(list->getTotalPlayTime(), 910);
    ASSERT_NE(list->getIndices(entry), nullptr);
    EXPECT_EQ(*list->getIndices(entry), (std::set<int>{2, 3, 5}));

    // An insertion at the front shifts every position by one, including those that came with the
    // fill.
    list->add(SmartPtr<ContentEntry>(makeTrack("X")), 0, false, false, true);
    EXPECT_EQ(*list->getIndices(entry), (std::set<int>{3, 4, 6}));
    EXPECT_TRUE(list->remove(list->getFirstIndex(c)));
    EXPECT_EQ(titles(list), "XABTTT");
    EXPECT_EQ(*list->getIndices(entry), (std::set<int>{3, 4, 5}));
    EXPECT_EQ(list->getTotalPlayTime(), 900);
    EXPECT_EQ(list->getTrackCount(), 6);
}

// A refill holds what a clear and a fill of the same entries hold, with the same notices, over
// a run of refills that widen, narrow, reorder, repeat and drop entries, with an edit between
// them and a source under another manager, whose tracks the collection takes by key.
TEST_F(ContentListTest, ARefillHoldsWhatAClearAndAFillWouldHold)
{
    // Source holds A to H and then A once more, so its valid positions are 0 to 8, and 0 and 8 are
    // the same entry.
    SmartPtr<ContentList> source = letters("ABCDEFGH");
    source->add(source->getEntry(0), -1, false, false, true);
    SmartPtr<ContentCollectionManager> otherManager(new ContentCollectionManager(&m_app));
    SmartPtr<ContentCollection> none;
    // Made without makeList because that would attach it to the fixture's manager. The two tracks
    // named "A" are separate objects with one key, and both differ from the A in source.
    SmartPtr<ContentList> foreign = ContentList::create(&m_app, eContentListTypeList, otherManager, none);
    for (const char* name : {"A", "Z", "A"})
        foreign->add(SmartPtr<ContentEntry>(makeTrack(name, 100)), -1, false, false, false);

    struct Step
    {
        bool fromForeign;
        std::vector<int> positions;
    };
    // The steps run on the same pair of lists, so each starts from what the last one left. The
    // fourth repeats 2, names A twice through 0 and 8, and includes 9 and -1, which lie outside
    // source. The sixth empties the list, and the last fills it again from nothing.
    const std::vector<Step> steps = {{false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                                     {false, {1, 3, 5}},
                                     {false, {7, 5, 3, 1, 0}},
                                     {false, {0, 2, 2, 9, -1, 8, 4}},
                                     {true, {0, 1, 2}},
                                     {false, {}},
                                     {false, {6, 7}}};
    for (EContentListTypes type : {eContentListTypeSet, eContentListTypeList})
    {
        SCOPED_TRACE(type);
        SmartPtr<ContentList> refilled = makeList(type);
        SmartPtr<ContentList> reference = makeList(type);
        // The shared recorder would mix the calls of both lists, so each gets its own and the two
        // sequences can be compared.
        refilled->removeCallbackSink(&m_recorder);
        reference->removeCallbackSink(&m_recorder);
        ListRecorder refilledCalls;
        ListRecorder referenceCalls;
        refilled->addCallbackSink(&refilledCalls);
        reference->addCallbackSink(&referenceCalls);
        for (size_t s = 0; s < steps.size(); ++s)
        {
            SCOPED_TRACE(s);
            const SmartPtr<ContentList>& from = steps[s].fromForeign ? foreign : source;
            // An edit between two refills: the order kept from the last one no longer holds.
            if (s == 3)
                for (const SmartPtr<ContentList>& list : {refilled, reference})
                    list->move(0, list->getEntryCount() - 1);
            // Cleared after the edit, so the comparison covers the refill on one side and the
            // clear with its fill on the other.
            refilledCalls.m_calls.clear();
            referenceCalls.m_calls.clear();
            const int hits = refilled->refill(*from, steps[s].positions);
            reference->clear();
            const int expected = reference->addEntries(from->getEntries(steps[s].positions), false, false);

            EXPECT_EQ(hits, expected);
            // A refill is one call but must send what the two calls send, so a sink cannot tell
            // the difference.
            EXPECT_EQ(refilledCalls.m_calls, referenceCalls.m_calls);
            ASSERT_EQ(refilled->getEntryCount(), reference->getEntryCount());
            for (int i = 0; i < refilled->getEntryCount(); ++i)
            {
                EXPECT_EQ(refilled->getEntry(i), reference->getEntry(i)) << i;
                EXPECT_EQ(refilled->getFirstIndex(refilled->getEntry(i)), reference->getFirstIndex(reference->getEntry(i)));
            }
            // Compared as whole vectors, so the collections have to agree in the order of their
            // entries as well.
            std::vector<SmartPtr<ContentEntry>> held = refilled->getContentCollection()->getEntries();
            EXPECT_EQ(held, reference->getContentCollection()->getEntries());
            EXPECT_EQ(refilled->getTrackCount(), reference->getTrackCount());
            EXPECT_EQ(refilled->getTotalPlayTime(), reference->getTotalPlayTime());
            EXPECT_EQ(refilled->getUnknownTimeCount(), reference->getUnknownTimeCount());
        }
        // The recorders are declared after the lists and are destroyed before them, so they are
        // detached while they still exist.
        refilled->removeCallbackSink(&refilledCalls);
        reference->removeCallbackSink(&referenceCalls);
    }
}

// An entry stays counted by the collections that hold it across refills; one that only the
// refilled list held leaves the registry when a refill drops it.
TEST_F(ContentListTest, ARefillCountsWhatItKeepsAndForgetsWhatItDrops)
{
    SmartPtr<ContentList> source = letters("ABC", eContentListTypeSet);
    SmartPtr<ContentList> results = makeList(eContentListTypeSet);
    const SmartPtr<ContentEntry> a = source->getEntry(0);
    const SmartPtr<ContentEntry> b = source->getEntry(1);
    EXPECT_EQ(results->refill(*source, {0, 1, 2}), 3);
    EXPECT_EQ(results->refill(*source, {1, 2}), 2);
    // The second refill left A out, so source alone counts it. B is held by both collections.
    EXPECT_EQ(a->getCollectionCount(), 1);
    EXPECT_EQ(b->getCollectionCount(), 2);

    EXPECT_EQ(results->refill(*source, {0, 1}), 2);
    const ContentEntryPrimaryKey key = a->getPrimaryKey();
    // A now remains in the results list alone, and that is enough for the manager to go on
    // resolving its key.
    EXPECT_TRUE(source->remove(0));
    EXPECT_EQ(m_manager->resolveContentEntry(key), a);
    // After the removal position 0 of source is B, so this refill drops both A and the earlier B's
    // neighbour in favour of B alone.
    EXPECT_EQ(results->refill(*source, {0}), 1);
    EXPECT_EQ(titles(results), "B");
    // No collection counts A any more and its key is forgotten, but the local pointer keeps the
    // object alive so that it can still be asked.
    EXPECT_EQ(a->getCollectionCount(), 0);
    EXPECT_FALSE(m_manager->resolveContentEntry(key));
}
