/*
 * Checks that a content collection and its manager share one registered object per primary key,
 * and that sinks, counts, job queue and lookup maps follow entries as they come and go. Entries
 * made by the two helpers go into collections that one manager created, so an object added to one
 * collection can be the one another collection ends up holding. The tests compare the collection's
 * answer with the entry's own collection count, the manager's resolve and the calls a recording
 * sink kept. The last tests change the sinks from inside a notification pass and from several
 * threads at once.
 */
#include "CollectionTestDoubles.h"

#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/StringTable.h"
#include "gp/src/FileName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

// Sets the key directly, without going through a file name, and needs no application. Two calls
// with the same path give two separate objects with equal keys, which is how the tests tell
// identity from key equality.
SmartPtr<ContentEntry> makeDir(const wchar_t* path)
{
    SmartPtr<ContentEntry> dir = ContentEntry::create(nullptr, eContentEntryTypeDir);
    dir->setPrimaryKey(ContentEntryPrimaryKey(eContentEntryTypeDir, String(path)));
    return dir;
}

class ContentCollectionTest : public ::testing::Test
{
protected:
    // Two tracks made with the same path share a primary key while they remain separate objects;
    // the overwrite test depends on that. The artist can differ between them.
    SmartPtr<ContentEntry> makeTrack(const char* path, const wchar_t* artist = L"")
    {
        SmartPtr<ContentEntry> track = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        ContentEntryTrack::fromEntry(track)->setFileName(QV::GP::FileName(path));
        ContentEntryTrack::fromEntry(track)->setArtist(String(artist));
        return track;
    }

    // The order of these members matters: the manager's initialiser takes the address of the
    // application, and the collection is created through the manager. Destruction runs the other
    // way round, so the collection goes before the manager and the manager before the application.
    TestApp m_app;
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentCollection> m_collection = m_manager->createContentCollection(true);
    RecordingCollectionSink m_sink;
};

TEST_F(ContentCollectionTest, KeepsOneObjectPerKeyAndCountsItsCollections)
{
    // The sink is registered with this collection only, so what joins the other collection does
    // not show up in its record.
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> first = makeDir(L"root:music:");
    SmartPtr<ContentEntry> second = makeDir(L"root:music:");
    SmartPtr<ContentCollection> other = m_manager->createContentCollection(true);

    EXPECT_TRUE(m_collection->add(first, false, false));
    EXPECT_TRUE(m_collection->add(first, false, false)); // again: nothing happens
    EXPECT_TRUE(other->add(second, false, false));       // takes the registered object

    // findEntry asks for this very object and not for its key. The other collection was handed the
    // second object but took in the registered first one, so it finds the first and denies the
    // second.
    EXPECT_TRUE(other->findEntry(first));
    EXPECT_FALSE(other->findEntry(second));
    // The count is the number of collections holding the entry, not the number of adds: three adds
    // into two collections make 2.
    EXPECT_EQ(first->getCollectionCount(), 2);
    EXPECT_EQ(second->getCollectionCount(), 0);
    EXPECT_EQ(m_sink.m_added, std::vector<ContentEntry*>{first.get()});
    // Unlike findEntry, contains goes by key: the key of the unregistered object leads to the
    // registered one.
    EXPECT_EQ(m_collection->contains(second->getPrimaryKey()), first);
    EXPECT_FALSE(m_collection->add(nullptr, false, false));
}

TEST_F(ContentCollectionTest, OverwriteCopiesTheNewObjectsDataIntoTheRegisteredOne)
{
    SmartPtr<ContentEntry> first = makeTrack("Root:music:a.mp3", L"First");
    SmartPtr<ContentEntry> second = makeTrack("Root:music:a.mp3", L"Second");
    m_collection->add(first, false, false);

    // The second argument is the overwrite switch. While it is false, an object whose key is
    // already registered leaves the registered data alone.
    m_collection->add(second, false, false);
    EXPECT_EQ(ContentEntryTrack::fromEntry(first)->getArtist(), String(L"First"));
    m_collection->add(second, true, false);
    EXPECT_EQ(ContentEntryTrack::fromEntry(first)->getArtist(), String(L"Second"));
    // Overwriting copies data only. The registered object keeps its place and its identity, so
    // pointers held elsewhere stay valid and show the new artist.
    EXPECT_FALSE(m_collection->findEntry(second));
}

TEST_F(ContentCollectionTest, RemoveByKeyRemovesTheRegisteredObjectAndTellsTheCallersObject)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> registered = makeDir(L"root:a:");
    SmartPtr<ContentEntry> sameKey = makeDir(L"root:a:");
    m_collection->add(registered, false, false);

    EXPECT_FALSE(m_collection->remove(sameKey, false)); // not this very object
    // The second argument switches from matching the object to matching its key, so an equal key
    // now removes the object registered under it.
    EXPECT_TRUE(m_collection->remove(sameKey, true));
    EXPECT_FALSE(m_collection->findEntry(registered));
    EXPECT_EQ(registered->getCollectionCount(), 0);
    // The sink receives the object the caller passed in, not the one that left. A sink that
    // compares pointers would miss the removal, so it has to go by key.
    EXPECT_EQ(m_sink.m_removed, std::vector<ContentEntry*>{sameKey.get()});
    // No collection holds it any more: the registry has forgotten it.
    EXPECT_FALSE(m_manager->resolveContentEntry(registered->getPrimaryKey()));
    EXPECT_FALSE(m_collection->remove(sameKey, true));
}

TEST_F(ContentCollectionTest, AnEntryStillHeldElsewhereStaysRegistered)
{
    SmartPtr<ContentEntry> dir = makeDir(L"root:a:");
    SmartPtr<ContentCollection> other = m_manager->createContentCollection(true);
    m_collection->add(dir, false, false);
    other->add(dir, false, false);

    // The count drops from 2 to 1. The registry forgets an entry only when no collection holds it
    // any longer.
    m_collection->remove(dir, false);
    EXPECT_EQ(m_manager->resolveContentEntry(dir->getPrimaryKey()), dir);
}

// Clearing differs from removing the entries one by one: the sinks hear nothing, while the counts
// and the registry are still brought up to date.
TEST_F(ContentCollectionTest, ClearTellsNoSinkAndDropsTheCounts)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> a = makeDir(L"root:a:");
    SmartPtr<ContentEntry> b = makeDir(L"root:b:");
    m_collection->add(a, false, false);
    m_collection->add(b, false, false);
    m_sink.m_added.clear();

    EXPECT_TRUE(m_collection->clear());
    EXPECT_TRUE(m_sink.m_removed.empty());
    EXPECT_EQ(a->getCollectionCount(), 0);
    EXPECT_FALSE(m_collection->findEntry(a));
    EXPECT_FALSE(m_manager->resolveContentEntry(b->getPrimaryKey()));
    EXPECT_TRUE(m_collection->getArtists().empty());
}

TEST_F(ContentCollectionTest, ClearForgetsEveryEntryNoCollectionHolds)
{
    SmartPtr<ContentCollection> other = m_manager->createContentCollection(true);
    SmartPtr<ContentEntry> shared = makeDir(L"root:shared:");
    SmartPtr<ContentEntry> own = makeDir(L"root:own:");
    SmartPtr<ContentEntry> elsewhere = makeDir(L"root:elsewhere:");
    // Registered, but no collection ever took it in.
    SmartPtr<ContentEntry> loose = m_manager->addContentEntry(makeDir(L"root:loose:"), false, false);
    m_collection->add(shared, false, false);
    m_collection->add(own, false, false);
    other->add(shared, false, false);
    other->add(elsewhere, false, false);
    const auto count = m_collection->getChangeCount();

    // Of the four entries, the shared one drops from two collections to one and stays, and the one
    // held elsewhere is untouched. The collection's own entry and the loose one have no holder, so
    // the registry drops both.
    EXPECT_TRUE(m_collection->clear());
    EXPECT_EQ(m_manager->resolveContentEntry(shared->getPrimaryKey()), shared);
    EXPECT_EQ(shared->getCollectionCount(), 1);
    EXPECT_EQ(m_manager->resolveContentEntry(elsewhere->getPrimaryKey()), elsewhere);
    EXPECT_FALSE(m_manager->resolveContentEntry(own->getPrimaryKey()));
    EXPECT_FALSE(m_manager->resolveContentEntry(loose->getPrimaryKey()));
    EXPECT_GT(m_collection->getChangeCount(), count);

    // Clearing an empty collection sweeps too.
    SmartPtr<ContentEntry> later = m_manager->addContentEntry(makeDir(L"root:later:"), false, false);
    EXPECT_TRUE(m_collection->clear());
    EXPECT_FALSE(m_manager->resolveContentEntry(later->getPrimaryKey()));
}

TEST_F(ContentCollectionTest, AddingManyAnswersAsAddingEachAndTellsTheSinksOfEachNewEntry)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> held = makeDir(L"root:held:");
    m_collection->add(held, false, false);
    m_sink.m_added.clear();
    SmartPtr<ContentEntry> fresh = makeDir(L"root:fresh:");
    SmartPtr<ContentEntry> sameKey = makeDir(L"root:fresh:");
    const auto count = m_collection->getChangeCount();

    std::vector<SmartPtr<ContentEntry>> found;
    std::vector<bool> isNew;
    // The answers run parallel to the input, with a null entry for a null input. The fourth and
    // fifth inputs resolve to the object the third one just registered, so only the third counts
    // as new.
    m_collection->addEntries({held, SmartPtr<ContentEntry>(), fresh, sameKey, fresh}, false, found, isNew);
    EXPECT_EQ(found, (std::vector<SmartPtr<ContentEntry>>{held, SmartPtr<ContentEntry>(), fresh, fresh, fresh}));
    EXPECT_EQ(isNew, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(m_sink.m_added, std::vector<ContentEntry*>{fresh.get()});
    EXPECT_EQ(fresh->getCollectionCount(), 1);
    EXPECT_EQ(sameKey->getCollectionCount(), 0);
    EXPECT_GT(m_collection->getChangeCount(), count);

    // Nothing new: nothing told, nothing changed.
    const auto after = m_collection->getChangeCount();
    // The same two vectors are passed again, and afterwards they hold two answers instead of five:
    // a call replaces their contents and does not append.
    m_collection->addEntries({held, fresh}, false, found, isNew);
    EXPECT_EQ(isNew, (std::vector<bool>{false, false}));
    // The one call recorded here is left over from the first addEntries. The change count stands
    // still as well, so callers can use it to skip work when nothing joined.
    EXPECT_EQ(m_sink.m_added.size(), 1u);
    EXPECT_EQ(m_collection->getChangeCount(), after);
}

TEST_F(ContentCollectionTest, ReplaceHoldsTheNewEntryAndForwardsTheOldOne)
{
    m_collection->addCallbackSink(&m_sink);
    SmartPtr<ContentEntry> oldDir = makeDir(L"root:old:");
    SmartPtr<ContentEntry> newDir = makeDir(L"root:new:");
    m_collection->add(oldDir, false, false);

    // The new entry was in no collection before; the replacement itself brings it in.
    m_collection->replaceContentEntry(oldDir, newDir);
    EXPECT_TRUE(m_collection->findEntry(newDir));
    // The old object is no longer a member, even though it now forwards to one. Membership is
    // tested on the object as passed, not at the end of its chain.
    EXPECT_FALSE(m_collection->findEntry(oldDir));
    EXPECT_EQ(oldDir->getThis(), newDir.get());
    ASSERT_EQ(m_sink.m_replaced.size(), 1u);
    EXPECT_EQ(m_sink.m_replaced[0], std::make_pair(oldDir.get(), newDir.get()));

    // The way back would close a cycle: refused, and every chain still ends.
    m_collection->replaceContentEntry(newDir, oldDir);
    // The old entry already forwards to the new one. Forwarding the new one back would make
    // getThis run in a circle, so both keep the targets they had.
    EXPECT_EQ(newDir->getThis(), newDir.get());
    EXPECT_EQ(oldDir->getThis(), newDir.get());
}

TEST_F(ContentCollectionTest, QueuesJobsForEntriesThatJoin)
{
    SmartPtr<ContentEntry> unverified = makeTrack("Root:music:a.mp3");
    // Both baselines are taken after the track was made, so any job queued while it was being set
    // up is not counted as coming from the add.
    const size_t before = m_app.m_scheduler.getJobs().size();
    const int verifying = countJobs(m_app, eJobTypeVerifying, unverified.get());

    m_collection->add(unverified, false, false);
    EXPECT_EQ(countJobs(m_app, eJobTypeVerifying, unverified.get()), verifying + 1);
    EXPECT_EQ(countJobs(m_app, eJobTypeDeterminingTime), 0);
    EXPECT_EQ(countJobs(m_app, eJobTypeAnalyzing), 0);

    // Switching a queue on also reaches entries that are already in the collection: the track
    // joined earlier and gets its job now.
    m_collection->setQueueEntriesForDetermineTime(true);
    m_collection->setQueueEntriesForAnalyze(true);
    EXPECT_EQ(countJobs(m_app, eJobTypeDeterminingTime, unverified.get()), 1);
    EXPECT_EQ(countJobs(m_app, eJobTypeAnalyzing, unverified.get()), 1);
    m_collection->setQueueEntriesForAnalyze(true); // already on: nothing
    EXPECT_EQ(countJobs(m_app, eJobTypeAnalyzing), 1);

    const std::vector<RecordingScheduler::Job> jobs = m_app.m_scheduler.getJobs();
    // The three jobs are one verifying, one determining the time and one analyzing. The repeated
    // switch added none.
    ASSERT_EQ(jobs.size(), before + 3);
    for (size_t i = before; i < jobs.size(); ++i)
    {
        EXPECT_EQ(jobs[i].priority, -1);
        EXPECT_TRUE(jobs[i].preempt);
    }

    // A list filling a copy switches the jobs off.
    m_collection->m_bQueueNewEntries = false;
    SmartPtr<ContentEntry> quiet = makeTrack("Root:music:b.mp3");
    // Both switches turned on above are still on, so the flag overrides them along with the
    // verifying job.
    const size_t beforeQuiet = m_app.m_scheduler.getJobs().size();
    m_collection->add(quiet, false, false);
    EXPECT_EQ(m_app.m_scheduler.getJobs().size(), beforeQuiet);
}

TEST_F(ContentCollectionTest, LookupMapsGroupValuesIgnoringCase)
{
    SmartPtr<ContentEntry> a = makeTrack("Root:music:a.mp3", L"Daft Punk");
    SmartPtr<ContentEntry> b = makeTrack("Root:music:b.mp3", L"DAFT PUNK");
    SmartPtr<ContentEntry> c = makeTrack("Root:music:c.mp3", L"");
    for (const auto& track : {a, b, c})
        m_collection->add(track, false, false);

    // getArtists returns a reference to the collection's own map, not a copy. The lock has to span
    // every use of the map and its iterators, or a rebuild on another thread could pull them away.
    m_collection->lockHashSets();
    ContentCollection::HashMap& artists = m_collection->getArtists();
    // Three tracks make two keys: the two spellings of one artist share a key, and the track
    // without an artist gets the other.
    ASSERT_EQ(artists.size(), 2u);
    auto found = artists.find(String(L"daft punk"));
    ASSERT_NE(found, artists.end());
    EXPECT_EQ(found->second.size(), 2u);
    // The key keeps the spelling of the first track filed under it (in the set's order).
    ContentEntry* firstFiled = std::min(a.get(), b.get());
    EXPECT_EQ(found->first, ContentEntryTrack::fromEntry(SmartPtr<ContentEntry>(firstFiled))->getArtist());
    // A track without an artist is filed under the placeholder, not under an empty key.
    EXPECT_EQ(artists.count(String()), 0u);
    EXPECT_EQ(artists.count(StringTable::get("IDS_COLLECTION_UNKNOWN_NAME")), 1u);
    m_collection->unlockHashSets();
}

TEST_F(ContentCollectionTest, ATrackMovesToItsNewGenreAtTheNextRebuild)
{
    SmartPtr<ContentEntry> track = makeTrack("Root:music:a.mp3");
    ContentEntryTrack::fromEntry(track)->setGenre(String(L"House"));
    m_collection->add(track, false, false);
    EXPECT_EQ(m_collection->getGenres().count(String(L"house")), 1u);

    ContentEntryTrack::fromEntry(track)->setGenre(String(L"Techno"));
    // The change reaches the collection on the next delivery, which marks the maps stale.
    EXPECT_EQ(m_collection->getGenres().count(String(L"house")), 1u);
    // Until the pending change is delivered, the maps answer with the old genre. Delivery marks
    // them stale, and the next getGenres rebuilds them, so the old key disappears and the new one
    // is found in any case.
    m_manager->propagateCallbacks();
    EXPECT_EQ(m_collection->getGenres().count(String(L"house")), 0u);
    EXPECT_EQ(m_collection->getGenres().count(String(L"TECHNO")), 1u);
}

TEST(ContentCollectionOrder, LessStringLowercaseIgnoresCaseAndPutsPrefixesFirst)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
    };
    // Texts that differ only in case give false, as a strict order demands of equal values; the
    // accented pair shows that folding goes beyond ASCII. A prefix sorts before the longer text.
    const Case cases[] = {
        {L"abc", L"ABD", true}, {L"ABC", L"abc", false}, {L"ab", L"abc", true},
        {L"abc", L"ab", false}, {L"", L"a", true},       {L"\u00e9t\u00e9", L"\u00c9T\u00c9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentCollection::lessStringLowercase(String(c.a), String(c.b)), c.less)
            << c.a << " " << c.b;
}

// A sink that unregisters itself and registers another one from inside a pass.
class SelfRemovingSink : public RecordingCollectionSink
{
public:
    // Neither pointer is owned, and both must be set before the first entry is added, because the
    // callback uses them without a check.
    ContentCollection* m_collection = nullptr;
    ContentCollectionSink* m_toAdd = nullptr;
    void onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry) override
    {
        // Recording comes first so that this call is counted. The two changes that follow hit the
        // sink set while the collection is still walking it.
        RecordingCollectionSink::onContentCollectionEntryAdded(entry);
        m_collection->removeCallbackSink(this);
        m_collection->addCallbackSink(m_toAdd);
    }
};

TEST_F(ContentCollectionTest, SinksChangedDuringAPassTakeEffectAfterIt)
{
    SelfRemovingSink first;
    RecordingCollectionSink late;
    first.m_collection = m_collection.get();
    first.m_toAdd = &late;
    m_collection->addCallbackSink(&first);

    // The first add reaches only the self-removing sink, whose changes take effect once that pass
    // is over. The second add then reaches only the late sink, so each of them ends up with one
    // call.
    m_collection->add(makeDir(L"root:a:"), false, false);
    m_collection->add(makeDir(L"root:b:"), false, false);
    EXPECT_EQ(first.m_added.size(), 1u);
    EXPECT_EQ(late.m_added.size(), 1u); // joined after the first pass
    // The collection belongs to the fixture and outlives this local sink, so the sink has to be
    // unregistered before it goes out of scope.
    m_collection->removeCallbackSink(&late);
}

TEST_F(ContentCollectionTest, OverlappingPassesOnSeveralThreadsStaySafe)
{
    RecordingCollectionSink steady;
    m_collection->addCallbackSink(&steady);
    std::atomic<bool> stop{false};
    std::thread churn(
        [&]
        {
            RecordingCollectionSink passing;
            while (!stop)
            {
                m_collection->addCallbackSink(&passing);
                m_collection->removeCallbackSink(&passing);
            }
        });
    std::vector<std::thread> adders;
    for (int t = 0; t < 3; ++t)
    {
        // The loop counter is captured by value because it changes, and then ends, while the
        // threads still run. The rest is captured by reference and lives until the joins below.
        adders.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    String path;
                    // Thread and loop number together make each path unique, such as root:2:17:.
                    // Each add therefore brings in a new entry and each remove finds it, which the
                    // exact totals below depend on.
                    path.format(L"root:%d:%d:", t, i);
                    SmartPtr<ContentEntry> dir = makeDir(path.getBuffer());
                    m_collection->add(dir, false, false);
                    m_collection->remove(dir, false);
                }
            });
    }
    for (std::thread& adder : adders)
        adder.join();
    // Set only after the adders are done, so sinks keep coming and going during the whole of their
    // work.
    stop = true;
    churn.join();
    // Three threads with 200 rounds each give 600 calls of either kind. The totals are read after
    // the joins, when no thread can notify any more.
    EXPECT_EQ(steady.m_added.size(), 600u);
    EXPECT_EQ(steady.m_removed.size(), 600u);
    m_collection->removeCallbackSink(&steady);
}

} // namespace
