/*
 * Tests how a collection manager registers entries by key, passes on their changes and keeps its
 * collections in step. Each test starts with a manager and one collection created by it. A
 * property change to a track that a collection holds is recorded first and reaches the sinks when
 * propagateCallbacks runs, on the thread that calls it. A key change of such a track acts on the
 * registry at once, by moving its record or merging two entries. Several tests turn on the
 * difference between a track that is merely registered, through addContentEntry, and one that a
 * collection holds, through add.
 */
#include "CollectionTestDoubles.h"

#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

ContentEntryPrimaryKey trackKey(const wchar_t* path)
{
    return ContentEntryPrimaryKey(eContentEntryTypeTrack, String(path));
}

class ContentCollectionManagerTest : public ::testing::Test
{
protected:
    // The track has a key but is neither registered nor held by a collection. addTrack goes one
    // step further: adding it to m_collection registers it with the manager too.
    SmartPtr<ContentEntry> makeTrack(const char* path)
    {
        SmartPtr<ContentEntry> track = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        ContentEntryTrack::fromEntry(track)->setFileName(QV::GP::FileName(path));
        return track;
    }
    SmartPtr<ContentEntry> addTrack(const char* path)
    {
        SmartPtr<ContentEntry> track = makeTrack(path);
        m_collection->add(track, false, false);
        return track;
    }

    // The order matters: the manager is built from the app and the collection from the manager.
    // Members are destroyed in reverse, so the app outlives both.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentCollection> m_collection = m_manager->createContentCollection(true);
    RecordingCollectionSink m_sink;
};

TEST_F(ContentCollectionManagerTest, AddingARegisteredKeyAnswersTheRegisteredEntry)
{
    SmartPtr<ContentEntry> first = makeTrack("Root:Music:A.mp3");
    // Differs from the first path only in letter case, which the key ignores, so both tracks claim
    // one registry record.
    SmartPtr<ContentEntry> second = makeTrack("Root:music:a.mp3");
    ContentEntryTrack::fromEntry(second)->setTitle(String(L"Second"));

    EXPECT_EQ(m_manager->addContentEntry(first, false, false), first);
    // The registered entry is returned, not the one passed in. The second argument decides whether
    // the newcomer's data are taken over: with false the first track's title stays empty, with
    // true it becomes "Second".
    EXPECT_EQ(m_manager->addContentEntry(second, false, false), first);
    EXPECT_TRUE(ContentEntryTrack::fromEntry(first)->getTitle().isEmpty());
    EXPECT_EQ(m_manager->addContentEntry(second, true, false), first);
    EXPECT_EQ(ContentEntryTrack::fromEntry(first)->getTitle(), String(L"Second"));
    EXPECT_EQ(m_manager->resolveContentEntry(trackKey(L"root:music:a.mp3")), first);
    EXPECT_FALSE(m_manager->addContentEntry(nullptr, false, false));
}

TEST_F(ContentCollectionManagerTest, EntriesWithoutAKeyAreNotRegistered)
{
    // No file name is set, so neither track has a key to tell it apart. If such entries were
    // registered, adding b would answer a and the two would become one.
    SmartPtr<ContentEntry> a = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    SmartPtr<ContentEntry> b = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    EXPECT_EQ(m_manager->addContentEntry(a, false, false), a);
    EXPECT_EQ(m_manager->addContentEntry(b, false, false), b);
    m_collection->add(a, false, false);
    m_collection->add(b, false, false);
    EXPECT_TRUE(m_collection->findEntry(a));
    EXPECT_TRUE(m_collection->findEntry(b));
}

TEST_F(ContentCollectionManagerTest, AnImportedTrackIsStampedAndQueuedForItsTagOnce)
{
    SmartPtr<ContentEntry> track = makeTrack("Root:music:new.mp3");

    m_collection->add(track, false, true);
    int day = 0;
    int month = 0;
    int year = 0;
    m_app.getLocalDate(day, month, year);
    // The day sits in the low byte, the month in the next and the year above them: month 3 and day
    // 5 make the low 16 bits 3 * 256 + 5 = 773. Packed this way, a later date is also a larger
    // number.
    EXPECT_EQ(ContentEntryTrack::fromEntry(track)->getImportDatePacked(), year << 16 | month << 8 | day);
    EXPECT_TRUE(ContentEntryTrack::fromEntry(track)->hasPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead));
    ASSERT_EQ(countJobs(m_app, eJobTypeReadingTag, track.get()), 1);
    for (const RecordingScheduler::Job& job : m_app.m_scheduler.getJobs())
    {
        if (job.type == eJobTypeReadingTag)
        {
            EXPECT_EQ(job.priority, 230);
            EXPECT_TRUE(job.preempt);
        }
    }

    // The track is already held, so a second import must queue nothing. The count now covers the
    // jobs of all entries, not just this one.
    m_collection->add(track, false, true);
    EXPECT_EQ(countJobs(m_app, eJobTypeReadingTag), 1);
}

TEST_F(ContentCollectionManagerTest, ChangesOnAWorkerReachTheCollectionsOnTheNextPropagation)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");

    std::thread worker([&] { ContentEntryTrack::fromEntry(track)->setTitle(String(L"Title")); });
    // Joining first makes the unlocked look at m_changed sound, and shows that the setter itself
    // called no sink.
    worker.join();
    EXPECT_TRUE(m_sink.m_changed.empty());

    m_manager->propagateCallbacks();
    ASSERT_EQ(m_sink.m_changed.size(), 1u);
    EXPECT_EQ(m_sink.m_changed[0].entry, track.get());
    EXPECT_EQ(m_sink.m_changed[0].property, eContentEntryPropertyTitle);
    EXPECT_EQ(m_sink.m_changed[0].level, eContentListDirtyStateEdited);
    // Delivery happens on the thread that calls propagateCallbacks, not on the one that made the
    // change.
    EXPECT_EQ(m_sink.m_changeThreads[0], std::this_thread::get_id());

    m_manager->propagateCallbacks(); // nothing left
    EXPECT_EQ(m_sink.m_changed.size(), 1u);
}

TEST_F(ContentCollectionManagerTest, AChangeOfATrackNoCollectionHoldsIsNotRecorded)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> loose = makeTrack("Root:music:loose.mp3");
    // This registers the key but puts the track in no collection, so there is no one to tell of
    // its changes.
    m_manager->addContentEntry(loose, false, false);

    ContentEntryTrack::fromEntry(loose)->setTitle(String(L"Title"));
    m_manager->propagateCallbacks();
    EXPECT_TRUE(m_sink.m_changed.empty());
}

// Adds up play times the way a list's running total does: old value out, current value in.
TEST_F(ContentCollectionManagerTest, RepeatedChangesBeforeADeliveryKeepRunningTotalsExact)
{
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    ContentEntryTrack::fromEntry(track)->setPlayTime(200);
    // Delivers the first play time before the sink is attached, so the total can start at 200
    // without counting it twice.
    m_manager->propagateCallbacks();

    int total = 200;
    m_sink.m_onChanged =
        [&](SmartPtr<ContentEntry>& entry, EContentEntryProperties property, const Value& old)
    {
        if (property == eContentEntryPropertyPlayTime)
            total += ContentEntryTrack::fromEntry(entry)->getPlayTime() - old.getInt();
    };
    m_collection->addCallbackSink(&m_sink);

    // The four changes become one record that keeps the oldest value, so the total is 200 + (230 -
    // 200) = 230. Delivering each with its own old value would go wrong, because getPlayTime
    // already answers 230: 200 + 30 + 20 + 30 + 20 = 300. The step back to 200 must not disturb
    // the kept value either.
    for (int playTime : {210, 200, 210, 230})
        ContentEntryTrack::fromEntry(track)->setPlayTime(playTime);
    m_manager->propagateCallbacks();
    EXPECT_EQ(total, 230);
    ASSERT_EQ(m_sink.m_changed.size(), 1u);
    EXPECT_EQ(m_sink.m_changed[0].oldValue.getInt(), 200);
}

TEST_F(ContentCollectionManagerTest, ARecordAddedDuringDeliveryIsDeliveredByTheSameCall)
{
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    // The sink calls a setter from inside a delivery. Its reply changes the comment, not the
    // title, so the property check keeps it from answering itself without end.
    m_sink.m_onChanged = [&](SmartPtr<ContentEntry>& entry, EContentEntryProperties property, const Value&)
    {
        if (property == eContentEntryPropertyTitle)
            ContentEntryTrack::fromEntry(entry)->setComment(String(L"reply"));
    };
    m_collection->addCallbackSink(&m_sink);

    ContentEntryTrack::fromEntry(track)->setTitle(String(L"Title"));
    m_manager->propagateCallbacks();
    ASSERT_EQ(m_sink.m_changed.size(), 2u);
    EXPECT_EQ(m_sink.m_changed[1].property, eContentEntryPropertyComment);
}

TEST_F(ContentCollectionManagerTest, ANewLocationMovesTheRegistryRecord)
{
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    // The file name is part of the key, and a collection holds this track, so the registry record
    // moves to the new key within this call.
    ContentEntryTrack::fromEntry(track)->setFileName(QV::GP::FileName("Root:music:Moved.mp3"));

    EXPECT_FALSE(m_manager->resolveContentEntry(trackKey(L"root:music:a.mp3")));
    EXPECT_EQ(m_manager->resolveContentEntry(trackKey(L"root:music:moved.mp3")), track);
}

TEST_F(ContentCollectionManagerTest, AKeyChangeOfAnUnheldEntryLeavesTheRegistryAlone)
{
    SmartPtr<ContentEntry> track = makeTrack("Root:music:a.mp3");
    m_manager->addContentEntry(track, false, false);
    ContentEntryTrack::fromEntry(track)->setFileName(QV::GP::FileName("Root:music:b.mp3"));
    // No collection holds the track, so its record stays under the old key even though the entry
    // itself now carries the new name.
    EXPECT_EQ(m_manager->resolveContentEntry(trackKey(L"root:music:a.mp3")), track);
    EXPECT_FALSE(m_manager->resolveContentEntry(trackKey(L"root:music:b.mp3")));
}

TEST_F(ContentCollectionManagerTest, MovingOntoARegisteredFileMergesIntoIt)
{
    SmartPtr<ContentEntry> survivor = addTrack("Root:music:b.mp3");
    SmartPtr<ContentEntry> moved = addTrack("Root:music:a.mp3");
    SmartPtr<ContentCollection> other = m_manager->createContentCollection(true);
    // This collection holds only the moved track, so the merge must put the survivor in its place.
    // m_collection holds both and must end up with just the survivor.
    other->add(moved, false, false);
    m_collection->addCallbackSink(&m_sink);

    // Both tracks get a BPM, so the survivor's 128 must win over 120. The play count and cue point
    // 3 are set on the moved track alone, so they must be carried over.
    ContentEntryTrack::fromEntry(survivor)->setBPM(128.0f);
    ContentEntryTrack::fromEntry(moved)->setBPM(120.0f);
    ContentEntryTrack::fromEntry(moved)->setPlayCount(7);
    ContentEntryTrack::CuePoint cue;
    cue.m_position = 1500.0;
    ContentEntryTrack::fromEntry(moved)->setCuePoint(3, cue);
    // Delivers and forgets the changes so far, which leaves the title set next as the one known to
    // be pending when the merge happens.
    m_manager->propagateCallbacks();
    m_sink.m_changed.clear();

    ContentEntryTrack::fromEntry(moved)->setTitle(String(L"pending"));
    // "B.mp3" and the survivor's "b.mp3" give the same key, so this rename makes the two entries
    // collide and merges them before it returns.
    ContentEntryTrack::fromEntry(moved)->setFileName(QV::GP::FileName("Root:music:B.mp3"));

    // Code that still points to the moved entry reaches the survivor through getThis.
    EXPECT_EQ(moved->getThis(), survivor.get());
    EXPECT_TRUE(m_collection->findEntry(survivor));
    EXPECT_FALSE(m_collection->findEntry(moved));
    EXPECT_TRUE(other->findEntry(survivor));
    // The sink listens to m_collection alone, so the replacement in the other collection is not
    // counted.
    EXPECT_EQ(m_sink.m_replaced.size(), 1u);
    // The survivor's data win; what it lacked comes from the moved track.
    EXPECT_EQ(ContentEntryTrack::fromEntry(survivor)->getBPM(), 128.0f);
    EXPECT_EQ(ContentEntryTrack::fromEntry(survivor)->getPlayCount(), 7);
    EXPECT_TRUE(ContentEntryTrack::fromEntry(survivor)->hasCuePoint(3));

    // The moved track's pending change is delivered as a change of the survivor.
    m_manager->propagateCallbacks();
    bool titleSeen = false;
    for (const auto& change : m_sink.m_changed)
    {
        EXPECT_EQ(change.entry, survivor.get());
        titleSeen |= change.property == eContentEntryPropertyTitle;
    }
    EXPECT_TRUE(titleSeen);

    // The old key's record goes with the next removal pass: the clear of any collection.
    EXPECT_TRUE(m_manager->resolveContentEntry(trackKey(L"root:music:a.mp3")));
    m_manager->createContentCollection(false)->clear();
    EXPECT_FALSE(m_manager->resolveContentEntry(trackKey(L"root:music:a.mp3")));
    EXPECT_EQ(m_manager->resolveContentEntry(trackKey(L"root:music:b.mp3")), survivor);
}

TEST_F(ContentCollectionManagerTest, RemoveContentEntryTakesItOutOfEveryCollection)
{
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    SmartPtr<ContentCollection> other = m_manager->createContentCollection(true);
    other->add(track, false, false);

    EXPECT_TRUE(m_manager->removeContentEntry(track));
    EXPECT_FALSE(m_collection->findEntry(track));
    EXPECT_FALSE(other->findEntry(track));
    // The local SmartPtr keeps the track alive after its removal, so its key can still be asked
    // for.
    EXPECT_FALSE(m_manager->resolveContentEntry(track->getPrimaryKey()));
    // Nothing is registered for the track any more, so a repeated removal answers false, as it
    // does for null.
    EXPECT_FALSE(m_manager->removeContentEntry(track));
    EXPECT_FALSE(m_manager->removeContentEntry(nullptr));
}

TEST_F(ContentCollectionManagerTest, DestroyingTheManagerDropsPendingChangesUndelivered)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    ContentEntryTrack::fromEntry(track)->setTitle(String(L"Title"));

    // Gives up the fixture's reference while the title change is still waiting. The collection
    // does not keep its manager alive, which is why it answers no manager below.
    m_manager.reset();
    EXPECT_TRUE(m_sink.m_changed.empty());
    // The collection outlives its manager and still works on its own.
    EXPECT_FALSE(m_collection->getContentCollectionManager());
    EXPECT_TRUE(m_collection->findEntry(track));
    EXPECT_TRUE(m_collection->remove(track, false));
    m_collection->removeCallbackSink(&m_sink);
}

TEST_F(ContentCollectionManagerTest, RemovedCollectionsNoLongerHearOfChanges)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> track = addTrack("Root:music:a.mp3");
    // The collection still exists and still holds the track, since m_collection refers to it; it
    // has only left the manager's deliveries. A second removal finds nothing and answers false.
    EXPECT_TRUE(m_manager->removeContentCollection(m_collection));
    EXPECT_FALSE(m_manager->removeContentCollection(m_collection));

    ContentEntryTrack::fromEntry(track)->setTitle(String(L"Title"));
    m_manager->propagateCallbacks();
    EXPECT_TRUE(m_sink.m_changed.empty());
}

// Workers change, add and remove tracks while the main thread delivers and walks the lookup maps
// in both lock orders a caller can use; run under ThreadSanitizer as well.
TEST_F(ContentCollectionManagerTest, ConcurrentChangesDeliveriesAndLookupsDoNotDeadlock)
{
    m_collection->addCallbackSink(&m_sink);
    std::vector<SmartPtr<ContentEntry>> tracks;
    // 21 is a multiple of the 3 workers, and the index (i * 3 + t) % 21 relies on that: worker 1
    // takes 1, 4, up to 19, and then 22 % 21 = 1 again, so each has seven tracks to itself. With
    // 20 tracks the indexes would wrap onto another worker's.
    for (int i = 0; i < 21; ++i)
    {
        String path;
        path.format(L"Root:music:%d.mp3", i);
        tracks.push_back(addTrack(static_cast<const char*>(path)));
    }

    // Starts at the full count before any thread exists, so the loop below cannot end before the
    // workers have begun. Each worker lowers it as its last step.
    std::atomic<int> running{3};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
    {
        workers.emplace_back(
            [&, t]
            {
                // Each worker adds and removes its tracks in its own collection while m_collection
                // goes on holding them, so the main thread has changes to deliver throughout.
                SmartPtr<ContentCollection> own = m_manager->createContentCollection(true);
                for (int i = 0; i < 300; ++i)
                {
                    // Each worker has tracks of its own; the main thread reads the artists
                    // while it rebuilds the lookup maps.
                    SmartPtr<ContentEntry>& track = tracks[(i * 3 + t) % tracks.size()];
                    own->add(track, false, false);
                    String artist;
                    artist.format(L"Artist %d", i % 5);
                    ContentEntryTrack::fromEntry(track)->setArtist(artist);
                    own->remove(track, false);
                }
                m_manager->removeContentCollection(own);
                --running;
            });
    }
    while (running > 0)
    {
        m_manager->propagateCallbacks();
        m_collection->lockHashSets();
        // Called with the hash set lock already held by this thread, while getAlbums below is
        // called without it; these are the two orders.
        m_collection->getArtists();
        m_collection->unlockHashSets();
        m_collection->getAlbums();
    }
    for (std::thread& worker : workers)
        worker.join();
    // Delivers what the workers recorded after the loop's last round.
    m_manager->propagateCallbacks();

    for (const SmartPtr<ContentEntry>& track : tracks)
    {
        // The workers removed their tracks from their own collections, so only m_collection should
        // still count. A higher number would mean that an add and a remove got out of step.
        EXPECT_EQ(track->getCollectionCount(), 1);
        EXPECT_EQ(m_manager->resolveContentEntry(track->getPrimaryKey()), track);
    }
}

} // namespace
