// The list manager with real files: its cache, background queue, store, flush, removal, renaming,
// key changes, progress on the indicator and the store before a lock.
#include "ListFileTestSupport.h"

#include "app/api/ProgressIndicator.h"
#include "collection/ProgressIndicatorEntrySerialize.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using QV::GP::FileName;

namespace
{

// Adds two helpers to the base fixture. One puts a list on disk while the cache stays without it,
// so that the next request has to take the load path; the other looks into the background queue
// without disturbing it.
class ContentListManagerTest : public ListFileTestBase
{
protected:
    // Writes a set with the folder entries to the file and leaves nothing of it in the cache.
    void writeList(const std::string& file, const std::vector<std::string>& folders)
    {
        // Creating registers the list under its file name, and the store below finds it by that
        // name only: a name that is not cached makes storeContentList return false.
        SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name(file));
        ASSERT_TRUE(list);
        for (const std::string& f : folders)
            list->add(folder(f), -1, false, false, true);
        // With false the store is carried out before the call returns, so the file is complete
        // when the list is dropped. The false in the removal keeps that file on disk; true would
        // delete it along with the cache entry.
        ASSERT_TRUE(manager().storeContentList(name(file), false));
        ASSERT_TRUE(manager().removeContentList(name(file), false));
    }
    // Passes false for the third argument, which leaves a job it finds in the queue, so asking
    // twice gives the same answer. With true the job would be taken out, as the asynchronous load
    // test does on purpose.
    int queued(const std::string& file, ContentListManager::EOperation operation)
    {
        SmartPtr<ContentList> out;
        return manager().isContentListQueued(name(file), operation, false, out) ? 1 : 0;
    }
};

TEST_F(ContentListManagerTest, OneListPerFileWhateverTheLetterCase)
{
    writeList("Sets/Mix.qrb", {"a", "b"});
    RecordingManagerSink sink;
    manager().addCallbackSink(&sink);
    SmartPtr<ContentList> first = manager().getContentList(name("Sets/Mix.qrb"), eLoadFromFile, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getEntryCount(), 2);
    EXPECT_EQ(first->getContentListManager(), &manager());
    // Only the name changes its case; the folder part is taken over as it is, so the test does not
    // depend on how folders are compared.
    FileName otherCase(name("Sets/Mix.qrb").getPath() + "MIX.QRB");
    SmartPtr<ContentList> second = manager().getContentList(otherCase, eLoadFromFile, 0);
    EXPECT_EQ(second.get(), first.get());
    manager().removeCallbackSink(&sink);
    // Each of the two requests reports once. The second is answered from the cache and still
    // arrives as a successful read, carrying the spelling the caller asked with and not the one
    // the list was first loaded under.
    ASSERT_EQ(sink.m_reports.size(), 2u);
    EXPECT_TRUE(sink.m_reports[1].success);
    EXPECT_FALSE(sink.m_reports[1].writing);
    EXPECT_EQ(sink.m_reports[1].file, otherCase.getFull());

    // A missing file gives null with and without the load flag; no empty list is made up for it.
    EXPECT_FALSE(manager().getContentList(name("missing.qrb"), 0, 0));
    EXPECT_FALSE(manager().getContentList(name("missing.qrb"), eLoadFromFile, 0));
}

TEST_F(ContentListManagerTest, AsynchronousLoadGivesTheHeadAndTheWorkerTheBody)
{
    writeList("a.qrb", {"x", "y", "z"});
    RecordingManagerSink sink;
    manager().addCallbackSink(&sink);
    // The asynchronous request returns at once with an empty list object, the head. The flags
    // given here, 7, are already on it, while the entries come later into this same object.
    SmartPtr<ContentList> head = manager().getContentList(name("a.qrb"), eLoadFromFile | eLoadAsync, 7);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->getEntryCount(), 0);
    EXPECT_EQ(head->getFlags(), 7u);
    // Until the body is read the list is in an in-between state: getContentList hands it out, yet
    // it counts as needing a load and not as cached. Code that asks isContentListCached must not
    // take false to mean that the manager does not know the list.
    EXPECT_TRUE(manager().needsLoading(name("a.qrb"), false));
    EXPECT_FALSE(manager().isContentListCached(name("a.qrb")));
    EXPECT_EQ(queued("a.qrb", ContentListManager::eOperationLoad), 1);

    // A second request before the worker ran hands out the same list and queues nothing more.
    EXPECT_EQ(manager().getContentList(name("a.qrb"), eLoadFromFile | eLoadAsync, 7).get(), head.get());
    SmartPtr<ContentList> out;
    // True takes the job out of the queue, so the same question right after it finds nothing. The
    // head is now waiting for a body that no job will deliver, which is the state the next request
    // has to repair.
    ASSERT_TRUE(manager().isContentListQueued(name("a.qrb"), ContentListManager::eOperationLoad, true, out));
    EXPECT_FALSE(manager().isContentListQueued(name("a.qrb"), ContentListManager::eOperationLoad, true, out));
    // A list that still waits for its body gets its load queued again.
    EXPECT_EQ(manager().getContentList(name("a.qrb"), eLoadFromFile | eLoadAsync, 7).get(), head.get());
    EXPECT_EQ(queued("a.qrb", ContentListManager::eOperationLoad), 1);

    // The worker function is called directly on the test's thread, so the queued load has finished
    // when it returns and the checks need no waiting.
    manager().workerFunc();
    manager().removeCallbackSink(&sink);
    EXPECT_EQ(head->getEntryCount(), 3);
    // Filling the list from its file does not count as an edit. The state stays the one a newly
    // created list has, so a later store has nothing to write.
    EXPECT_EQ(head->getDirtyState(), eContentListDirtyStateTransient);
    EXPECT_TRUE(manager().isContentListCached(name("a.qrb")));
    EXPECT_EQ(queued("a.qrb", ContentListManager::eOperationLoad), 0);
    ASSERT_FALSE(sink.m_reports.empty());
    EXPECT_EQ(sink.m_reports.back().list, head.get());
    EXPECT_TRUE(sink.m_reports.back().success);
    // The sink also hears of the entries one by one: x, y and z make three.
    EXPECT_EQ(sink.m_entries.size(), 3u);

    // Done: a further request is answered from the cache.
    EXPECT_EQ(manager().getContentList(name("a.qrb"), eLoadFromFile | eLoadAsync, 0).get(), head.get());
    EXPECT_EQ(queued("a.qrb", ContentListManager::eOperationLoad), 0);
}

// A synchronous request that meets a queued load does the reading itself. The entries go into the
// head that was already handed out, so its earlier holder sees them too, and the job leaves the
// queue so that the file is not read a second time by the worker.
TEST_F(ContentListManagerTest, SynchronousRequestTakesTheQueuedLoadOverIntoTheSameList)
{
    writeList("q.qrb", {"x", "y"});
    SmartPtr<ContentList> head = manager().getContentList(name("q.qrb"), eLoadFromFile | eLoadAsync, 0);
    ASSERT_TRUE(head);
    SmartPtr<ContentList> now = manager().getContentList(name("q.qrb"), eLoadFromFile, 0);
    EXPECT_EQ(now.get(), head.get());
    EXPECT_EQ(head->getEntryCount(), 2);
    EXPECT_EQ(queued("q.qrb", ContentListManager::eOperationLoad), 0);
    EXPECT_FALSE(manager().needsLoading(name("q.qrb"), false));
    // The scheduler hands out jobs again after a synchronous load.
    EXPECT_TRUE(m_app.m_scheduler.isDispatchEnabled());
}

TEST_F(ContentListManagerTest, HeadFromQRBIsReadOnTheFirstRequest)
{
    writeList("h.qrb", {"x"});
    // Creates the head of an existing file without reading the entries and without queuing a load.
    // Nothing fills it until somebody asks with a load flag.
    SmartPtr<ContentList> head = manager().createContentListFromQRB(name("h.qrb"), 0, 0);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->getEntryCount(), 0);
    EXPECT_EQ(queued("h.qrb", ContentListManager::eOperationLoad), 0);
    // Flags of 0 are a pure lookup: the head is found and returned, but its entry count stays 0.
    EXPECT_EQ(manager().getContentList(name("h.qrb"), 0, 0).get(), head.get()) << "without a load flag";
    EXPECT_EQ(head->getEntryCount(), 0);
    // The load flag is what triggers the read, and it fills the object that is already registered
    // instead of replacing it.
    EXPECT_EQ(manager().getContentList(name("h.qrb"), eLoadFromFile, 0).get(), head.get());
    EXPECT_EQ(head->getEntryCount(), 1);
}

TEST_F(ContentListManagerTest, ForceReadsTheFileAgainIntoTheSameList)
{
    writeList("f.qrb", {"x"});
    SmartPtr<ContentList> list = manager().getContentList(name("f.qrb"), eLoadFromFile, 0);
    ASSERT_TRUE(list);
    writeList("f3.qrb", {"x", "y", "z"});
    // Changes the file behind the manager's back: the cached list holds one entry, the file now
    // three. The two requests that follow differ only in whether they notice.
    std::filesystem::copy_file(m_dir / "f3.qrb", m_dir / "f.qrb",
                               std::filesystem::copy_options::overwrite_existing);
    // An ordinary load request is satisfied by the cached body, so the count is still 1. Only the
    // forced one goes to the file, and it refills the same object, which brings the count to 3 for
    // everybody holding it.
    EXPECT_EQ(manager().getContentList(name("f.qrb"), eLoadFromFile, 0)->getEntryCount(), 1);
    EXPECT_EQ(manager().getContentList(name("f.qrb"), eLoadForce, 0).get(), list.get());
    EXPECT_EQ(list->getEntryCount(), 3);

    // A reload that fails keeps what the list holds.
    write("f.qrb", "<QRB");
    // The caller learns of the failure through the null result, while the list it already holds
    // still has its three entries. The old body must therefore not be cleared before the new one
    // has been read.
    EXPECT_FALSE(manager().getContentList(name("f.qrb"), eLoadForce, 0));
    EXPECT_EQ(list->getEntryCount(), 3);
}

TEST_F(ContentListManagerTest, StoringCleanOrDisabledListsWritesNothing)
{
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name("s.qrb"));
    ASSERT_TRUE(list);
    // The new list has no edits, so the store succeeds without creating a file. A true result
    // means that nothing went wrong, not that something was written.
    EXPECT_TRUE(manager().storeContentList(name("s.qrb"), false));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "s.qrb"));
    list->add(folder("a"), -1, false, false, true);
    // The list has an edit by now, so it is the disabled storage alone that keeps the file from
    // being written.
    list->setStorageEnabled(false);
    EXPECT_TRUE(manager().storeContentList(name("s.qrb"), false));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "s.qrb"));
    EXPECT_FALSE(manager().storeContentList(name("other.qrb"), false)) << "not cached";

    list->setStorageEnabled(true);
    // The edit made earlier is still pending after the skipped store, so switching storage on
    // again is enough to have it written. With true the store is queued and the file appears only
    // when the worker runs.
    EXPECT_TRUE(manager().storeContentList(name("s.qrb"), true));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "s.qrb")) << "queued, not written yet";
    EXPECT_EQ(queued("s.qrb", ContentListManager::eOperationStore), 1);
    manager().workerFunc();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "s.qrb"));
}

TEST_F(ContentListManagerTest, FlushCancelsLoadsAndStoresEveryChangedList)
{
    writeList("l1.qrb", {"a"});
    writeList("l2.qrb", {"b"});
    // The test sets up three situations for one flush: two lists with loads still queued, one list
    // with its store queued, and this one, which is edited but has no job at all. Flush has to
    // find the last by its changed state, not through the queue.
    SmartPtr<ContentList> changed = manager().createContentList(eContentListTypeSet, name("changed.qrb"));
    changed->add(folder("c"), -1, false, false, true);
    SmartPtr<ContentList> queuedStore = manager().createContentList(eContentListTypeSet, name("queued.qrb"));
    queuedStore->add(folder("d"), -1, false, false, true);
    ASSERT_TRUE(manager().storeContentList(name("queued.qrb"), true));
    SmartPtr<ContentList> l1 = manager().getContentList(name("l1.qrb"), eLoadFromFile | eLoadAsync, 0);
    SmartPtr<ContentList> l2 = manager().getContentList(name("l2.qrb"), eLoadFromFile | eLoadAsync, 0);

    RecordingManagerSink sink;
    manager().addCallbackSink(&sink);
    manager().flush();
    manager().removeCallbackSink(&sink);

    // Looks for a matching report anywhere in the record, because the order in which flush works
    // through the lists is not part of what is tested.
    auto reported = [&](ContentList* list, bool writing, bool success)
    {
        return std::any_of(sink.m_reports.begin(), sink.m_reports.end(),
                           [&](const auto& r)
                           { return r.list == list && r.writing == writing && r.success == success; });
    };
    // A cancelled load is reported as a read that failed. Sinks waiting for the end of a load thus
    // hear of it even though the file was never read, and the head stays empty.
    EXPECT_TRUE(reported(l1.get(), false, false));
    EXPECT_TRUE(reported(l2.get(), false, false));
    EXPECT_TRUE(reported(queuedStore.get(), true, true));
    EXPECT_TRUE(reported(changed.get(), true, true));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "changed.qrb"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "queued.qrb"));
    EXPECT_EQ(l1->getEntryCount(), 0);
    EXPECT_EQ(queued("l1.qrb", ContentListManager::eOperationLoad), 0);
}

TEST_F(ContentListManagerTest, ResetStoresChangedListsAndLetsGoOfEveryList)
{
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name("reset.qrb"));
    list->add(folder("a"), -1, false, false, true);
    manager().reset();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "reset.qrb"));
    // The list outlives the reset because the test holds a reference. Its link to the manager has
    // to be cleared, or later calls on the list would still go to a manager that no longer knows
    // it.
    EXPECT_EQ(list->getContentListManager(), nullptr);
    EXPECT_FALSE(manager().getContentList(name("reset.qrb"), 0, 0));
    // Locking a list that no manager caches any more locks the file as it stands.
    EXPECT_TRUE(list->setLocked(true, true));
    EXPECT_TRUE(list->setLocked(false, false));
}

TEST_F(ContentListManagerTest, RemovalDeletesTheFileOfACachedListOnly)
{
    writeList("r.qrb", {"a"});
    // writeList has taken the list out of the cache, so there is nothing to remove: the call
    // returns false and the file stays, although deletion was asked for.
    EXPECT_FALSE(manager().removeContentList(name("r.qrb"), true));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "r.qrb"));

    SmartPtr<ContentList> list = manager().getContentList(name("r.qrb"), eLoadFromFile, 0);
    ASSERT_TRUE(list);
    list->add(folder("b"), -1, false, false, true);
    // Leaves a store in the queue on purpose. The removal has to drop it along with the list,
    // since a job left behind could write the deleted file anew.
    ASSERT_TRUE(manager().storeContentList(name("r.qrb"), true));
    EXPECT_TRUE(manager().removeContentList(name("r.qrb"), true));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "r.qrb"));
    EXPECT_EQ(queued("r.qrb", ContentListManager::eOperationStore), 0) << "the queued store went with it";
    EXPECT_FALSE(manager().isContentListCached(name("r.qrb")));

    SmartPtr<ContentList> other = manager().createContentList(eContentListTypeSet, name("o.qrb"));
    // This overload takes the list instead of its name. After the first call the list has no
    // manager, so the second finds nothing to remove and returns false.
    EXPECT_TRUE(manager().removeContentList(other));
    EXPECT_EQ(other->getContentListManager(), nullptr);
    EXPECT_FALSE(manager().removeContentList(other));
}

TEST_F(ContentListManagerTest, RenameMovesOrCopiesTheFileAndTheCacheKey)
{
    writeList("from.qrb", {"a", "b"});
    writeList("target.qrb", {"t"});
    const std::string fromText = read("from.qrb");
    const std::string targetText = read("target.qrb");

    // Renaming a file to itself counts as success and leaves its text alone.
    EXPECT_TRUE(manager().renameContentList(name("from.qrb"), name("from.qrb"), true, true));
    // The third argument protects an existing target: with true the call is refused and both files
    // keep their text, with false, as further down, the target is replaced. The fourth chooses
    // between moving (true) and copying (false).
    EXPECT_FALSE(manager().renameContentList(name("from.qrb"), name("target.qrb"), true, true));
    EXPECT_EQ(read("target.qrb"), targetText);
    EXPECT_EQ(read("from.qrb"), fromText);

    // The renames before this ran with the list uncached. Now it is cached, so the next one has to
    // change the file, the list's own file name and the cache key together.
    SmartPtr<ContentList> list = manager().getContentList(name("from.qrb"), eLoadFromFile, 0);
    ASSERT_TRUE(list);
    ASSERT_TRUE(manager().renameContentList(name("from.qrb"), name("target.qrb"), false, true));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "from.qrb"));
    EXPECT_EQ(read("target.qrb"), fromText);
    EXPECT_EQ(list->getFileName().getFull(), name("target.qrb").getFull());
    EXPECT_EQ(manager().getContentList(name("target.qrb"), 0, 0).get(), list.get());
    EXPECT_FALSE(manager().getContentList(name("from.qrb"), 0, 0));
    // Nothing is left aside in the folder.
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.path()))
        files += item.is_regular_file();
    // Two files went in, and one replaced the other, so exactly one may remain. A second would be
    // a leftover, for instance of the old target set aside during the replacement.
    EXPECT_EQ(files, 1);

    // The copy goes to a free name, so the protection of the target does not stop it, and both
    // files hold the same text afterwards.
    ASSERT_TRUE(manager().renameContentList(name("target.qrb"), name("copy.qrb"), true, false));
    EXPECT_EQ(read("copy.qrb"), fromText);
    EXPECT_EQ(read("target.qrb"), fromText);
}

TEST_F(ContentListManagerTest, FailedRenameKeepsTheTarget)
{
    writeList("from.qrb", {"a"});
    std::filesystem::create_directory(m_dir / "locked");
    writeList("locked/target.qrb", {"t"});
    const std::string targetText = read("locked/target.qrb");
    // The target's folder takes no new name: neither the move nor keeping the target aside works.
    ::chmod((m_dir / "locked").c_str(), 0500);
    // Mode 0500 keeps names from being added to or removed from the folder, but a user such as
    // root is not bound by it, and the rename would then succeed. In that case the test is
    // skipped, after the mode is put back so that the temporary tree can be deleted.
    if (::access((m_dir / "locked").c_str(), W_OK) == 0)
    {
        ::chmod((m_dir / "locked").c_str(), 0700);
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    // Replacing is allowed here, so only the file system can stop the call. The target must still
    // have its old text afterwards, and the source must still be there.
    EXPECT_FALSE(manager().renameContentList(name("from.qrb"), name("locked/target.qrb"), false, true));
    ::chmod((m_dir / "locked").c_str(), 0700);
    EXPECT_EQ(read("locked/target.qrb"), targetText);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "from.qrb"));
}

TEST_F(ContentListManagerTest, ANewFileNameMovesTheListToItsNewKey)
{
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name("old.qrb"));
    ASSERT_TRUE(list);
    // Setting the name on the list itself also reaches the manager: the list is found under the
    // new name and no longer under the old one.
    list->setFileName(name("new.qrb"));
    EXPECT_EQ(manager().getContentList(name("new.qrb"), 0, 0).get(), list.get());
    EXPECT_FALSE(manager().getContentList(name("old.qrb"), 0, 0));
    // The new name counts as an edit even though no entry changed, so a later store writes the
    // list under that name.
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateEdited);

    // Onto the name of another cached list: that one keeps the key, the renamed one leaves.
    SmartPtr<ContentList> other = manager().createContentList(eContentListTypeSet, name("other.qrb"));
    list->setFileName(name("other.qrb"));
    EXPECT_EQ(manager().getContentList(name("other.qrb"), 0, 0).get(), other.get());
    // The renamed list is reachable under neither name now: the old key is gone and the wanted one
    // belongs to the other list. Only the test's own reference still leads to it.
    EXPECT_FALSE(manager().getContentList(name("new.qrb"), 0, 0));
}

TEST_F(ContentListManagerTest, CreatingNeedsAFileNameAndAListKind)
{
    // A name must hold an actual file part: an empty one and one made of the folder path alone
    // both give null.
    EXPECT_FALSE(manager().createContentList(eContentListTypeSet, FileName()));
    EXPECT_FALSE(manager().createContentList(eContentListTypeSet, FileName(name("x").getPath())));
    // Smart lists are refused here even with a proper file name.
    EXPECT_FALSE(manager().createContentList(eContentListTypeSmart, name("smart.qrb")));
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeList, name("plain.qrb"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getContentListType(), eContentListTypeList);
    EXPECT_EQ(list->getDirtyState(), eContentListDirtyStateTransient);
    // The name is taken: the new list is handed out but neither cached nor managed.
    SmartPtr<ContentList> again = manager().createContentList(eContentListTypeSet, name("plain.qrb"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getContentListManager(), nullptr);
    EXPECT_EQ(manager().getContentList(name("plain.qrb"), 0, 0).get(), list.get());
}

// Writes each call as a line of text into one record, so that a test can compare the order and the
// values of labels, ranges and positions in a single step.
class ListRecordingIndicator : public ProgressIndicator
{
public:
    void setProgressLabel(const String& label) override
    {
        m_calls.push_back("label " + std::string(static_cast<const char*>(label)));
    }
    void setProgressRange(int range) override { m_calls.push_back("range " + std::to_string(range)); }
    void setProgress(int position) override { m_calls.push_back("at " + std::to_string(position)); }
    std::vector<std::string> m_calls;
};

TEST_F(ContentListManagerTest, IndicatorShowsABackgroundLoadAndGoesAwayAfterIt)
{
    writeList("p.qrb", {"a", "b"});
    ListRecordingIndicator indicator;
    // The bare new has no matching delete in the test, because the sink ends its own life once the
    // load is over. It has to be registered before the request, or it would miss the start of the
    // load.
    manager().addCallbackSink(new ProgressIndicatorEntrySerialize(
        &indicator, m_app.m_listManager, true, String(L"Caching p.qrb..."), name("p.qrb")));
    ASSERT_TRUE(manager().getContentList(name("p.qrb"), eLoadFromFile | eLoadAsync, 0));
    manager().workerFunc();
    // The two entries give the range 2. The label and the range are sent again for each position,
    // first 1 and then 0, and the empty label with position 0 at the end clears the indicator.
    EXPECT_EQ(indicator.m_calls,
              (std::vector<std::string>{"label Caching p.qrb...", "range 2", "at 1", "label Caching p.qrb...",
                                        "range 2", "at 0", "label ", "at 0"}));
    indicator.m_calls.clear();
    // A request answered from the cache is reported to the sinks as well, so a sink still
    // registered would be called here.
    manager().getContentList(name("p.qrb"), eLoadFromFile, 0);
    EXPECT_TRUE(indicator.m_calls.empty()) << "the sink has removed and deleted itself";
}

TEST_F(ContentListManagerTest, LockingWithStoreFirstWritesTheListThenMakesTheFileReadOnly)
{
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name("lock.qrb"));
    list->add(folder("a"), -1, false, false, true);
    // The first argument asks for the lock, the second for a store before it. The order matters:
    // once the file is read-only the pending edit could no longer be written normally.
    ASSERT_TRUE(list->setLocked(true, true));
    EXPECT_TRUE(list->isLocked());
    EXPECT_TRUE(ContentList::isFileLocked(name("lock.qrb")));
    // The folder's name in the file proves that the edit was written before the lock.
    EXPECT_NE(read("lock.qrb").find(folderName(list->getEntry(0))), std::string::npos);
    ASSERT_TRUE(list->setLocked(false, false));
    EXPECT_FALSE(ContentList::isFileLocked(name("lock.qrb")));

    // A list whose file cannot be written is not locked.
    write("blocker", "x");
    // "blocker" is a regular file, so no path can lead through it as a folder and the store is
    // bound to fail. The lock must then not be set, or the list would count as locked without its
    // file.
    SmartPtr<ContentList> blocked = manager().createContentList(eContentListTypeSet, name("blocker/l.qrb"));
    blocked->add(folder("a"), -1, false, false, true);
    EXPECT_FALSE(blocked->setLocked(true, true));
    EXPECT_FALSE(blocked->isLocked());
}

// Runs the worker in a loop on a second thread while this one loads, renames, edits and stores
// through the same manager. The interleaving differs from run to run, so the checks hold only what
// must be true for each order.
TEST_F(ContentListManagerTest, BackgroundWorkerAndMainThreadShareTheManager)
{
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i)
        writeList("bg" + std::to_string(i) + ".qrb", {"a" + std::to_string(i), "b" + std::to_string(i)});
    std::atomic<bool> stop{false};
    std::thread background(
        [&]
        {
            while (!stop.load())
            {
                manager().workerFunc();
                std::this_thread::yield();
            }
        });
    std::vector<SmartPtr<ContentList>> lists;
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string file = "bg" + std::to_string(i) + ".qrb";
        // Files 0, 3, 6 and 9 are loaded at once, the other eight through the queue, so both paths
        // are used side by side.
        lists.push_back(manager().getContentList(name(file), eLoadFromFile | (i % 3 ? eLoadAsync : 0), 0));
        // Renames and stores run while the worker reads other files' bodies.
        if (i % 4 == 1)
        {
            // Makes sure that the body is there before the file gets a new name. For files 1 and 5
            // this takes over or meets a queued load; file 9 was already loaded synchronously.
            SmartPtr<ContentList> now = manager().getContentList(name(file), eLoadFromFile, 0);
            ASSERT_TRUE(manager().renameContentList(name(file), name("moved" + std::to_string(i) + ".qrb"),
                                                    true, true));
        }
        if (i % 4 == 2)
        {
            // For files 2 and 10 the load was queued just before, so the entry may be added before
            // or after the body arrives. File 6 is complete at this point.
            lists.back()->add(folder("c"), -1, false, false, true);
            manager().storeContentList(lists.back()->getFileName(), true);
        }
    }
    // Loads still queued are taken over here, or met while the worker carries them out.
    for (const SmartPtr<ContentList>& list : lists)
        manager().getContentList(list->getFileName(), eLoadFromFile, 0);
    // Comes after the loop above because flush cancels the loads it finds queued and leaves their
    // lists empty. With the bodies all requested synchronously first, only stores are left for it,
    // and the worker is still running beside it.
    manager().flush();
    stop = true;
    background.join();
    for (int i = 0; i < kFiles; ++i)
    {
        ASSERT_TRUE(lists[i]) << i;
        // At least two and not exactly two, because files 2, 6 and 10 were given an extra folder.
        EXPECT_GE(lists[i]->getEntryCount(), 2) << i;
        // Looks each list up under its present name, so the renamed ones must be found under their
        // "moved" names, and as the same objects.
        EXPECT_EQ(manager().getContentList(lists[i]->getFileName(), 0, 0).get(), lists[i].get()) << i;
    }
}

} // namespace

namespace
{

// A sink that another thread's store holds inside its report until the test lets it go.
class HeldSink : public ContentListManagerSink
{
public:
    void onContentListSerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList>, const QV::GP::FileName&,
                                bool writing, bool) override
    {
        // Only writes are held; a read report passes straight through.
        if (!writing)
            return;
        std::unique_lock lock(m_mutex);
        // Set under the mutex, so the waiting test either sees the flag at once or is woken by the
        // notification and cannot miss it.
        m_inCall = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        // The sink is still in use after the release, until the call returns.
        lock.unlock();
        // Stretches the end of the call. A removal that returned as soon as the sink was released
        // would find m_callEnded still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_callEnded = true;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inCall = false;
    bool m_released = false;
    // Atomic because it is set after the mutex has been let go and read on another thread.
    std::atomic<bool> m_callEnded{false};
};

} // namespace

// A sink removed while another thread reports to it is waited for: once the removal returns the
// sink may go.
TEST_F(ContentListManagerTest, RemovingASinkWaitsForItsCallOnAnotherThread)
{
    SmartPtr<ContentList> list = manager().createContentList(eContentListTypeSet, name("held.qrb"));
    list->add(folder("a"), -1, false, false, true);
    HeldSink sink;
    manager().addCallbackSink(&sink);
    // The store is synchronous, so the sink is called on this extra thread and stays there until
    // it is released.
    std::thread store([&] { manager().storeContentList(name("held.qrb"), false); });
    {
        std::unique_lock lock(sink.m_mutex);
        // The removal may start only when the sink is known to be inside its call; otherwise it
        // could finish before there was anything to wait for.
        sink.m_changed.wait(lock, [&] { return sink.m_inCall; });
    }
    std::atomic<bool> removed{false};
    // A plain bool is enough: the remover writes it, and the test reads it only after joining that
    // thread.
    bool endedBeforeRemoval = false;
    std::thread remover(
        [&]
        {
            manager().removeCallbackSink(&sink);
            endedBeforeRemoval = sink.m_callEnded;
            removed = true;
        });
    // Gives a removal that does not wait the time to return and be noticed. On a slow machine the
    // check below can miss such an early return, but it cannot fail without cause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "returned while the sink was being called";
    {
        std::lock_guard lock(sink.m_mutex);
        sink.m_released = true;
    }
    sink.m_changed.notify_all();
    // Both threads are joined before the checks, since they use the sink and the flags that live
    // on this function's stack.
    remover.join();
    store.join();
    EXPECT_TRUE(endedBeforeRemoval);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "held.qrb"));
}
