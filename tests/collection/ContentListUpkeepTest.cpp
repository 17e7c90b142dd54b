/*
 * Checks that a content list keeps its entries, index sets, totals, key, lock and dirty state in
 * step as its entries or its file name change. The fixture gives each test a fresh app and
 * manager, from which it makes lists and tracks. Changes reach a list by two paths: a test calls
 * the list's own methods directly, or it changes a track and then has the manager deliver the news
 * with `propagateCallbacks`. On the second path the delivery must come before the list's totals
 * are read.
 */
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/MeasuredChanges.h"
#include "gp/src/FileManager.h"
#include "tests/collection/TestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Keeps removals in order of arrival and lumps adds and moves into one count, so a test can assert
// both an exact sequence and complete silence. Lists get it by raw pointer and it is declared
// after them, so it is destroyed first; a test has to take it off the list before its scope ends.
class RemovalRecorder : public ContentListSink
{
public:
    void onListEntryRemoved(const SmartPtr<ContentList>&, int index, SmartPtr<ContentEntry>&) override
    {
        m_removed.push_back(index);
    }
    void onListEntryAdded(const SmartPtr<ContentList>&, int, SmartPtr<ContentEntry>&) override { ++m_nOther; }
    void onListEntryMoved(const SmartPtr<ContentList>&, int, int, SmartPtr<ContentEntry>&) override
    {
        ++m_nOther;
    }
    std::vector<int> m_removed;
    int m_nOther = 0;
};

class ContentListUpkeepTest : public ::testing::Test
{
protected:
    ContentListUpkeepTest() : m_manager(new ContentCollectionManager(&m_app)) {}

    SmartPtr<ContentList> makeList(EContentListTypes type)
    {
        SmartPtr<ContentCollection> none;
        return ContentList::create(&m_app, type, m_manager, none);
    }

    SmartPtr<ContentEntry> makeTrack(const std::string& name)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        // The unchecked cast relies on `create` returning a `ContentEntryTrack` for the track
        // type.
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName("Root:music:" + name + ".mp3"));
        return entry;
    }

    // Declared before the manager, which receives its address, so it is built first and destroyed
    // last.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager;
};

} // namespace

TEST_F(ContentListUpkeepTest, ARemovalNoticeRemovesEveryOccurrenceFromTheLast)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    SmartPtr<ContentEntry> gone = makeTrack("gone");
    // The same object sits at 2 and 5, so one notice has two positions to clear.
    for (int i = 0; i < 6; ++i)
        list->add(i == 2 || i == 5 ? gone : makeTrack("t" + std::to_string(i)), -1, false, false, true);
    // Clears whatever the adds left behind, so that the edited state below can only come from the
    // removal.
    list->resetDirtyState();
    RemovalRecorder recorder;
    list->addCallbackSink(&recorder);
    // Going from the back keeps the remaining indices valid: after 5 is removed, the other
    // occurrence is still at 2. Front to back, the sink would have been told 2 and then 4.
    list->onContentCollectionEntryRemoved(gone);
    EXPECT_EQ(recorder.m_removed, (std::vector<int>{5, 2}));
    EXPECT_EQ(list->getEntryCount(), 4);
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);

    // An entry the list does not hold only raises the level.
    list->resetDirtyState();
    SmartPtr<ContentEntry> stranger = makeTrack("stranger");
    list->onContentCollectionEntryRemoved(stranger);
    EXPECT_EQ(list->getEntryCount(), 4);
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);
    list->removeCallbackSink(&recorder);
}

TEST_F(ContentListUpkeepTest, AReplacementInAPlainListIsSilent)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    SmartPtr<ContentEntry> oldEntry = makeTrack("old");
    SmartPtr<ContentEntry> replacement = makeTrack("new");
    list->add(oldEntry, -1, false, false, true);
    list->add(replacement, -1, false, false, true);
    list->add(oldEntry, -1, false, false, true);
    RemovalRecorder recorder;
    list->addCallbackSink(&recorder);
    // The list already holds the replacement at 1, so the positions 0 and 2 must merge into its
    // existing index set rather than overwrite it.
    list->onContentCollectionEntryReplace(oldEntry, replacement);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->getEntry(i), replacement);
    // Asserted rather than expected because the next line dereferences the pointer.
    ASSERT_NE(list->getIndices(replacement), nullptr);
    EXPECT_EQ(*list->getIndices(replacement), (std::set<int>{0, 1, 2}));
    // An entry that is no longer held has no index set at all, not an empty one.
    EXPECT_EQ(list->getIndices(oldEntry), nullptr);
    EXPECT_TRUE(recorder.m_removed.empty());
    EXPECT_EQ(recorder.m_nOther, 0);
    EXPECT_EQ(list->getTrackCount(), 3);
    list->removeCallbackSink(&recorder);
}

TEST_F(ContentListUpkeepTest, TheKeyFollowsTheFileNameWhateverItsCase)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    list->setFileName(QV::GP::FileName("Root:lists:Warmup.qrb"));
    EXPECT_EQ(list->getPrimaryKey(),
              ContentEntryPrimaryKey(eContentEntryTypeList, String(L"root:lists:warmup.qrb")));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateTransient) << "a first key";
    // The key is in lower case, so this name yields the same key and the state stays as it was.
    list->setFileName(QV::GP::FileName("Root:lists:WARMUP.qrb"));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateTransient);
    list->setFileName(QV::GP::FileName("Root:lists:Closing.qrb"));
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);
}

TEST_F(ContentListUpkeepTest, LockingMakesTheFileReadOnlyAndKeepsACopy)
{
    // Locking changes the permissions of a file on disk, so this test needs a real one.
    testsupport::TempDir dir;
    const std::string path = (dir / "set.qrb").string();
    testsupport::writeFile(path, "<LIST/>");
    QV::GP::FileName file;
    file.setFullFromSystemPath(path, false);

    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    list->setFileName(file);
    list->add(makeTrack("a"), -1, false, false, true);
    list->add(makeTrack("b"), -1, false, false, true);
    ASSERT_TRUE(list->setLocked(true, false));
    EXPECT_TRUE(list->isLocked());
    EXPECT_TRUE(ContentList::isFileLocked(file));

    // A locked list still accepts changes in memory; restoring brings back the copy taken when it
    // was locked, so the count goes 2, 1, 2.
    list->remove(0);
    list->restoreLockedState();
    EXPECT_EQ(list->getEntryCount(), 2);
    EXPECT_TRUE(list->isLocked());

    ASSERT_TRUE(list->setLocked(false, false));
    EXPECT_FALSE(list->isLocked());
    EXPECT_FALSE(ContentList::isFileLocked(file));
    // Unlocking a writable file only drops the copy; restoring an unlocked list does nothing.
    EXPECT_TRUE(list->setLocked(false, false));
    // With the copy dropped there is nothing to go back to, and the removal stands.
    list->remove(0);
    list->restoreLockedState();
    EXPECT_EQ(list->getEntryCount(), 1);
}

TEST_F(ContentListUpkeepTest, EntryIdsOnlyWhenKept)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeList);
    SmartPtr<ContentEntry> entry = makeTrack("a");
    list->add(entry, -1, false, false, true);
    // The ID is given before the list keeps IDs: lookups miss until `setLegacyIDs(true)`, then
    // find it at index 0 without it being set again.
    list->setLegacyID(7, 0);
    EXPECT_EQ(list->getIndexByID(7), -1);
    list->setLegacyIDs(true);
    EXPECT_EQ(list->getIndexByID(7), 0);
    EXPECT_EQ(list->getIndexByID(8), -1);
    list->removeEntryFromLegacyIDList(entry);
    EXPECT_EQ(list->getIndexByID(7), -1);
    EXPECT_TRUE(makeList(eContentListTypeList)->checkTrackEntries());
}

TEST_F(ContentListUpkeepTest, ChangesFromAWorkerThreadReachEveryListWithExactTotals)
{
    SmartPtr<ContentList> first = makeList(eContentListTypeList);
    SmartPtr<ContentList> second = makeList(eContentListTypeSet);
    SmartPtr<ContentEntry> entry = makeTrack("shared");
    auto* track = static_cast<ContentEntryTrack*>(entry.get());
    // Set before the adds, so the lists start from totals of 400 and 200.
    track->setPlayTime(200);
    first->add(entry, -1, false, false, true);
    first->add(entry, -1, false, false, true);
    second->add(entry, -1, false, false, true);

    // Several changes before one delivery, one of them back to a value seen before.
    std::thread worker(
        [&]
        {
            track->setPlayTime(210);
            track->setPlayTime(200);
            track->setPlayTime(230);
            track->setFileSize(5000);
        });
    // Joining first ensures that all four changes are made before the single delivery.
    worker.join();
    m_manager->propagateCallbacks();
    // Each occurrence counts: the last time, 230, is held twice here and once in the other list,
    // giving 460 and 230. The detour through 210 and 200 must leave no trace in the sums.
    EXPECT_EQ(first->getTotalPlayTime(), 460);
    EXPECT_EQ(second->getTotalPlayTime(), 230);
    EXPECT_EQ(first->getTotalSizeKB(), 10000);
    EXPECT_EQ(second->getTotalSizeKB(), 5000);
    EXPECT_EQ(first->getUnknownTimeCount(), 0);
}

TEST_F(ContentListUpkeepTest, MeasuredChangesMakeTheListUnstoredButAreNoEdits)
{
    SmartPtr<ContentList> list = makeList(eContentListTypeSet);
    SmartPtr<ContentEntry> entry = makeTrack("playing");
    auto* track = static_cast<ContentEntryTrack*>(entry.get());
    list->add(entry, -1, false, false, true);
    list->resetDirtyState();

    // What a playing deck measures, on every tick: the list is due for storing, but no edit counts.
    const std::uint64_t editsBefore = MeasuredChanges::edits();
    const std::uint64_t changesBefore = list->getChangeCount();
    {
        // Changes made while this object lives are not counted as edits. Its scope closes before
        // the ranking is set, which must count.
        const MeasuredChanges measured;
        track->setBPM(127.9f);
        track->setBPMQuality(0.6f);
        track->setPlayTime(245);
    }
    m_manager->propagateCallbacks();
    // The delivery ran after the scope had closed, so this also shows that passing the changes on
    // to the list adds no edit.
    EXPECT_EQ(MeasuredChanges::edits(), editsBefore);
    EXPECT_GT(list->getChangeCount(), changesBefore);
    EXPECT_NE(list->getDirtyState(), eContentListDirtyStateTransient);

    // A user's edit counts, once, when it is made, and not again when the list hears of it.
    track->setRanking(4);
    EXPECT_EQ(MeasuredChanges::edits(), editsBefore + 1);
    m_manager->propagateCallbacks();
    EXPECT_EQ(MeasuredChanges::edits(), editsBefore + 1);
}
