/*
 * Caches the lists of list files under their lower-case paths and loads and stores them, at once
 * or through a queue that workerFunc empties. Requests go through getContentListInternal, which
 * answers from the cache, queues a load or reads the file. m_needsLoading marks files whose list
 * may stand in the cache while its body is still to be read. Where locks nest, m_workerMutex comes
 * before m_lock and m_lock before m_cacheLock; another order could deadlock. Results reach the
 * sinks through forEachSink, which calls them without holding its own lock.
 */
#include "collection/ContentListManager.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListFileLog.h"
#include "collection/LogAddress.h"
#include "collection/Scheduler.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileTypeManager.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace
{

// A name beside the file that nobody can guess ahead, for keeping a replaced target aside.
QV::GP::FileName asideName(const QV::GP::FileName& file)
{
    // One generator per thread, seeded once, needs no lock when several threads rename at the same
    // time.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The dot, 16 hex digits and the terminator take 18 of the 24 characters.
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random()));
    QV::GP::FileName aside(file);
    aside.setName("." + file.getName() + suffix);
    return aside;
}

} // namespace

ContentListManager::ModelReadLock::ModelReadLock(const SmartPtr<ContentList>& list)
{
    // A list without a collection manager has no registry lock to take and is read without one.
    if (list && list->getContentCollectionManager())
        m_pLock = &list->getContentCollectionManager()->getRegistryLock();
    if (m_pLock)
        m_pLock->enterCriticalSection(ReadWriteLock::eRead);
}

ContentListManager::ModelReadLock::~ModelReadLock()
{
    // Leaves the lock that the constructor remembered instead of asking the list again, so
    // entering and leaving match.
    if (m_pLock)
        m_pLock->leaveCriticalSection(ReadWriteLock::eRead);
}

void ContentListManager::giveFileName(SmartPtr<ContentList>& list, const QV::GP::FileName& file)
{
    {
        // The read lock ends with this block and is not held while setFileName changes the list.
        // An unchanged name ends here without touching the list.
        ModelReadLock lock(list);
        if (list->getFileName().getFull() == file.getFull())
            return;
    }
    list->setFileName(file);
}

QV::GP::FileName ContentListManager::fileNameOf(const SmartPtr<ContentList>& list)
{
    // The name is copied out under the lock, so callers can use it after the lock is gone.
    ModelReadLock lock(list);
    return list->getFileName();
}

void ContentListManager::beginSynchronousLoad()
{
    std::lock_guard lock(m_synchronousLoadsLock);
    // Overlapping loads are counted: the first, going from 0 to 1, turns dispatching off, and a
    // second only raises the count to 2. Each call needs its endSynchronousLoad, or dispatching
    // stays off.
    if (m_synchronousLoads++ == 0 && m_app && m_app->getScheduler())
        m_app->getScheduler()->setDispatchEnabled(false);
}

void ContentListManager::endSynchronousLoad()
{
    std::lock_guard lock(m_synchronousLoadsLock);
    // Switching under the same lock as the counting keeps this from overtaking the switch-off of a
    // load that is just beginning.
    if (--m_synchronousLoads == 0 && m_app && m_app->getScheduler())
        m_app->getScheduler()->setDispatchEnabled(true);
}

ContentListManager::ContentListManager(IAppBase* app) : m_app(app)
{
    if (m_app)
        m_collectionManager = m_app->getContentCollectionManager();
    Log::logf(Log::eDebug, L"ContentListManager (%08xh) created", logAddress(this));
    // From here on onEntryPrimaryKeyChanged can be called, so the members it needs are set up
    // before.
    ContentEntry::addCallbackSink(this);
}

ContentListManager::~ContentListManager()
{
    // Must come before the cache is emptied, because a queued store looks its list up there.
    flush();
    std::map<ContentEntryPrimaryKey, SmartPtr<ContentList>> lists;
    {
        std::lock_guard cache(m_cacheLock);
        // The lists move to a local map, so that their last references go at the end, outside both
        // locks and after the sink is removed.
        lists.swap(m_lists);
        for (auto& [key, list] : lists)
            list->setContentListManager(nullptr);
    }
    {
        std::lock_guard lock(m_lock);
        m_needsLoading.clear();
    }
    ContentEntry::removeCallbackSink(this);
    lists.clear();
    Log::logf(Log::eDebug, L"ContentListManager (%08xh) destroyed", logAddress(this));
}

ContentEntryPrimaryKey ContentListManager::makeKey(const QV::GP::FileName& file)
{
    String path(file.getFull().c_str());
    // Spellings that differ only in case share one cached list.
    path.toLower();
    return ContentEntryPrimaryKey(eContentEntryTypeList, path);
}

SmartPtr<ContentList> ContentListManager::findCached(const ContentEntryPrimaryKey& key)
{
    // The pointer is copied under the lock, so the list lives on for the caller even if it leaves
    // the cache right afterwards.
    std::lock_guard cache(m_cacheLock);
    auto it = m_lists.find(key);
    return it == m_lists.end() ? nullptr : it->second;
}

SmartPtr<ContentList> ContentListManager::getContentList(const QV::GP::FileName& file, int flags,
                                                         unsigned listFlags)
{
    // The last argument lets a synchronous request take over a load still in the queue; the worker
    // passes false.
    return getContentListInternal(file, flags, listFlags, true);
}

SmartPtr<ContentList> ContentListManager::getContentListInternal(const QV::GP::FileName& file, int flags,
                                                                 unsigned listFlags, bool removeQueued)
{
    // Force implies permission to load. With neither flag the call is a mere cache lookup.
    const bool force = (flags & eLoadForce) != 0;
    const bool mayLoad = force || (flags & eLoadFromFile) != 0;
    const bool async = (flags & eLoadAsync) != 0;

    // isContentListQueued and queueEntry lock m_lock again further down, so it has to be a
    // recursive mutex.
    std::unique_lock lock(m_lock);
    // The worker reading this file on another thread is waited for, not read beside: two reads
    // into one list at once, or the worker's read after the caller has moved the file, would
    // spoil the list. (Callers of the public operations never hold m_lock already.)
    if (removeQueued && mayLoad && !async)
        m_currentDone.wait(lock,
                           [&]
                           {
                               // The thread test lets a request made from within the worker's own
                               // load go on instead of waiting for itself.
                               return !(m_current.m_operation == eOperationLoad && m_current.m_fileName == file &&
                                        m_currentThread != std::this_thread::get_id());
                           });
    SmartPtr<ContentList> list = findCached(makeKey(file));
    if (list)
    {
        // A caller that may not load gets the cached list even while its body is still to come.
        if (!force && (m_needsLoading.count(file) == 0 || !mayLoad))
        {
            // The sinks are called without m_lock, so one that waits for another thread does not
            // hold up the manager.
            lock.unlock();
            logListFile(Log::eTrace, L"Loading of \"%1%\" (%2%) completed (already cached).", file,
                    listKindText(list));
            notifyContentListSerialize(list, file, false, true);
            return list;
        }
        if (async)
        {
            // The body (or, with force, the whole file again) follows through the queue into
            // this list, which keeps its present items until the file has been read; a load that
            // is queued or running already is not queued twice.
            SmartPtr<ContentList> pending;
            if (!isContentListQueued(file, eOperationLoad, false, pending))
                queueEntry(eOperationLoad, list, file, (flags & ~eLoadForce) | eLoadFromFile, listFlags);
            // The queued entry no longer carries the force flag; this mark is what makes the
            // worker read the file. m_lock is still held, so the worker cannot take the entry
            // before the mark is set.
            m_needsLoading.insert(file);
            return list;
        }
    }
    else if (!mayLoad)
        return nullptr;

    bool queued = false;
    if (!force)
    {
        SmartPtr<ContentList> queuedList;
        // A synchronous caller takes the queued load out and reads the file itself. The worker
        // finds its own operation as the current one and goes on with the list it carries.
        queued = isContentListQueued(file, eOperationLoad, removeQueued && !async, queuedList);
        if (queuedList)
            list = queuedList;
    }
    // A list that waits for its body holds nothing of its file yet.
    const bool awaitingBody = list && (queued || m_needsLoading.count(file) != 0);
    // Cleared only now, because awaitingBody had to look at the mark first.
    m_needsLoading.erase(file);
    if (queued && async)
        return list;
    if (async)
    {
        // The caller gets a list at once, and the queue entry carries the same list for the worker
        // to fill.
        m_needsLoading.insert(file);
        list = serializeContentList(file, nullptr, false, true, flags, listFlags);
        queueEntry(eOperationLoad, list, file, flags, listFlags);
        return list;
    }
    // Reading can take long and calls sinks, so other threads must be able to use the cache and
    // the queue meanwhile.
    lock.unlock();

    beginSynchronousLoad();
    SmartPtr<ContentList> loaded = serializeContentList(file, list, false, false, flags, listFlags);
    endSynchronousLoad();

    if (loaded)
    {
        logListFile(Log::eTrace, L"Loading of \"%1%\" (%2%) completed.", file, listKindText(loaded));
        notifyContentListSerialize(loaded, file, false, true);
        return loaded;
    }
    logListFile(Log::eTrace, L"Loading of \"%1%\" failed.", file);
    // Concerns only a list that never received its items. One that was complete before a forced
    // reload keeps its storage setting.
    if (awaitingBody)
    {
        // Whatever is added to it later, it must never be stored over the file it failed to read.
        list->setStorageEnabled(false);
        logListFile(Log::eWarning, L"ContentList %1% could not be read and will not be stored.", file);
    }
    // The list is null here when the file had none in the cache or the queue, so sinks must expect
    // that.
    notifyContentListSerialize(list, file, false, false);
    return nullptr;
}

SmartPtr<ContentList> ContentListManager::createContentList(EContentListTypes kind,
                                                            const QV::GP::FileName& file)
{
    return createContentListInternal(kind, file, false, 0);
}

SmartPtr<ContentList> ContentListManager::createContentListFromQRB(const QV::GP::FileName& file, int flags,
                                                                   unsigned listFlags)
{
    // Held over both steps, so that isContentListCached cannot see the new list before its mark.
    std::lock_guard lock(m_lock);
    m_needsLoading.insert(file);
    return serializeContentList(file, nullptr, false, true, flags, listFlags);
}

SmartPtr<ContentList> ContentListManager::createContentListInternal(EContentListTypes kind,
                                                                    const QV::GP::FileName& file,
                                                                    bool loading, int flags)
{
    // determineType works on a copy; the list is given the name as the caller passed it.
    QV::GP::FileName name(file);
    QV::GP::FileTypeManager::determineType(name);
    if (name.getMode() != QV::GP::FileName::eMODE_FILE || name.getFull().empty())
        return nullptr;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(m_app, kind, m_collectionManager, none);
    if (!list)
        return nullptr;
    // The loading state covers just the naming, and the earlier state is put back afterwards.
    const bool wasLoading = list->isLoading();
    if (loading)
        list->setLoading(true);
    list->setFileName(file);
    list->setLoading(wasLoading);
    if (ContentCollection* collection = list->getContentCollection().get())
        collection->setQueueEntriesForAnalyze((flags & eLoadQueueAnalysis) != 0);
    addContentList(list);
    return list;
}

bool ContentListManager::addContentList(SmartPtr<ContentList> list)
{
    if (!list)
        return false;
    std::lock_guard cache(m_cacheLock);
    // The first list under a key stays. A later one is refused and gets no pointer to this
    // manager.
    if (!m_lists.try_emplace(list->getPrimaryKey(), list).second)
        return false;
    list->setContentListManager(this);
    return true;
}

std::vector<SmartPtr<ContentList>> ContentListManager::getCachedContentLists()
{
    std::lock_guard cache(m_cacheLock);
    // The caller receives its own references and can go through them without the cache lock.
    std::vector<SmartPtr<ContentList>> lists;
    lists.reserve(m_lists.size());
    for (const auto& [key, list] : m_lists)
        lists.push_back(list);
    return lists;
}

bool ContentListManager::isContentListCached(const QV::GP::FileName& file)
{
    std::lock_guard lock(m_lock);
    // A list still waiting for its body does not count as cached.
    return m_needsLoading.count(file) == 0 && findCached(makeKey(file));
}

bool ContentListManager::needsLoading(const QV::GP::FileName& file, bool remove)
{
    std::lock_guard lock(m_lock);
    auto it = m_needsLoading.find(file);
    if (it == m_needsLoading.end())
        return false;
    // Testing and clearing in one locked step keeps two threads from both claiming the same mark.
    if (remove)
        m_needsLoading.erase(it);
    return true;
}

bool ContentListManager::addToNeedsLoadingList(const QV::GP::FileName& file)
{
    std::lock_guard lock(m_lock);
    m_needsLoading.insert(file);
    return true;
}

void ContentListManager::queueEntry(EOperation operation, SmartPtr<ContentList> list,
                                    const QV::GP::FileName& file, int flags, unsigned listFlags)
{
    {
        std::lock_guard lock(m_lock);
        logListFile(Log::eTrace, L"Queuing %1% of ContentList %2%.", file,
                operation == eOperationLoad ? L"loading" : L"storing");
        // Operations are carried out in the order in which they were queued.
        m_queue.push_back(QueueEntry{operation, list, file, flags, listFlags});
    }
    if (m_app && m_app->getScheduler())
        m_app->getScheduler()->abortWorkerFunc();
}

bool ContentListManager::isContentListQueued(const QV::GP::FileName& file, EOperation operation, bool remove,
                                             SmartPtr<ContentList>& out)
{
    std::lock_guard lock(m_lock);
    // The running operation is looked at before the queue. It cannot be taken back, so with remove
    // the answer is still true, but out is not filled.
    if (m_current.m_operation == operation && m_current.m_fileName == file)
    {
        if (remove)
            Log::logf(Log::eTrace, L"ContentList already processing, but not finished loading. ContentList "
                                   L"supposed to be trashed.");
        else
        {
            Log::logf(Log::eTrace, L"ContentList already processing, but not finished loading.");
            out = m_current.m_list;
        }
        return true;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        if (it->m_operation != operation || !(it->m_fileName == file))
            continue;
        if (remove)
        {
            Log::logf(Log::eTrace,
                      L"ContentList already queued, but not finished loading. Removing entry from "
                      L"queue.");
            // Only the first match is removed, and the return right after keeps the invalid
            // iterator from being used.
            m_queue.erase(it);
        }
        else
        {
            Log::logf(Log::eTrace, L"ContentList already queued, but not finished loading.");
            out = it->m_list;
        }
        return true;
    }
    out.reset();
    return false;
}

void ContentListManager::setContentListManagerPtr(ContentListManager* manager)
{
    std::lock_guard cache(m_cacheLock);
    for (auto& [key, list] : m_lists)
        list->setContentListManager(manager);
}

void ContentListManager::workerFunc()
{
    // Held until the queue is empty, so one thread at a time carries out operations.
    // dropContentList waits here for the whole run, not just for one entry.
    std::lock_guard worker(m_workerMutex);
    for (;;)
    {
        QueueEntry operation;
        {
            std::lock_guard lock(m_lock);
            if (m_queue.empty())
                return;
            // Leaving the queue and becoming current happen in one locked step, so
            // isContentListQueued finds the operation in one place or the other.
            m_current = m_queue.front();
            m_currentThread = std::this_thread::get_id();
            m_queue.pop_front();
            // This copy can be read without m_lock.
            operation = m_current;
        }
        if (operation.m_operation == eOperationLoad)
        {
            logListFile(Log::eTrace, L"Asynchronous loading of \"%1%\" started.", operation.m_fileName);
            // With the async flag left in, the load would go back to the queue instead of being
            // carried out.
            getContentListInternal(operation.m_fileName, operation.m_flags & ~eLoadAsync,
                                   operation.m_listFlags, false);
        }
        else if (operation.m_operation == eOperationStore)
        {
            logListFile(Log::eTrace, L"Asynchronous saving of \"%1%\" started.", operation.m_fileName);
            // The list's state is examined again here, so an entry whose list has become unchanged
            // in the meantime ends without writing.
            storeContentList(operation.m_fileName, false);
        }
        // Declared outside the block, so that the finished entry's list reference is not released
        // under m_lock.
        QueueEntry idle;
        {
            std::lock_guard lock(m_lock);
            std::swap(m_current, idle);
            m_currentThread = std::thread::id();
        }
        // Wakes the requests waiting in getContentListInternal, which then test the current
        // operation again.
        m_currentDone.notify_all();
    }
}

bool ContentListManager::storeContentList(const QV::GP::FileName& file, bool asynchronous)
{
    // Flags of 0 only look in the cache: a list that is not there is not read just to be stored,
    // and the answer is false.
    SmartPtr<ContentList> list = getContentListInternal(file, 0, 0, false);
    if (!list)
        return false;
    EContentListDirtyState dirty = eContentListDirtyStateTransient;
    bool enabled = true;
    bool locked = false;
    {
        // The three values are read under one lock and so belong together. Logging, queuing and
        // writing follow after it is released.
        ModelReadLock lock(list);
        dirty = list->getDirtyState();
        enabled = list->isStorageEnabled();
        locked = list->isLocked();
    }
    if (dirty == eContentListDirtyStateTransient)
    {
        logListFile(Log::eTrace, L"ContentList %1% was not modified and thatfore doesn't need to be saved.",
                fileNameOf(list));
        return true;
    }
    if (!enabled)
    {
        logListFile(Log::eTrace, L"ContentList %1% was modified but storage is DISABLED.", fileNameOf(list));
        return true;
    }
    // A locked list keeps its file as it stands on the disk: that is what the lock asks for, so
    // nothing failed.
    if (locked)
    {
        logListFile(Log::eTrace, L"ContentList %1% is locked and is not stored.", fileNameOf(list));
        return true;
    }
    if (asynchronous)
    {
        // Only lists that passed the tests above are queued, and the worker repeats those tests
        // when their turn comes.
        queueEntry(eOperationStore, list, file, 0, 0);
        return true;
    }
    if (serializeContentList(file, list, true, false, 0, 0))
    {
        logListFile(Log::eTrace, L"Saving of \"%1%\" completed.", file);
        notifyContentListSerialize(list, file, true, true);
        return true;
    }
    logListFile(Log::eError, L"Saving of \"%1%\" failed.", file);
    notifyContentListSerialize(list, file, true, false);
    return false;
}

void ContentListManager::flush()
{
    std::vector<QueueEntry> cancelled;
    std::vector<SmartPtr<ContentList>> dirty;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_queue.begin(); it != m_queue.end();)
        {
            // Queued stores stay, since they carry changes to be written; queued loads are
            // cancelled.
            if (it->m_operation == eOperationStore)
                ++it;
            else
            {
                cancelled.push_back(std::move(*it));
                it = m_queue.erase(it);
            }
        }
        std::lock_guard cache(m_cacheLock);
        for (auto& [key, list] : m_lists)
            dirty.push_back(list);
    }
    // The sinks hear of each cancelled load as a failed one, outside the locks. The marks in
    // m_needsLoading stay, so a later request that may load still reads the file.
    for (QueueEntry& entry : cancelled)
        notifyContentListSerialize(entry.m_list, entry.m_fileName, false, false);
    // storeContentList leaves the unchanged ones alone.
    for (SmartPtr<ContentList>& list : dirty)
        storeContentList(fileNameOf(list), true);

    bool pending = false;
    {
        std::lock_guard lock(m_lock);
        pending = !m_queue.empty();
    }
    if (!pending)
        return;
    Log::logf(Log::eInfo, L"Flushing content-lists...");
    // The background thread may be carrying out an operation: the worker lock waits for it.
    workerFunc();
    Log::logf(Log::eInfo, L"completed.");
}

void ContentListManager::reset()
{
    // Stores need the cache to find their lists, so they are carried out before it is emptied.
    flush();
    std::map<ContentEntryPrimaryKey, SmartPtr<ContentList>> lists;
    {
        std::lock_guard lock(m_lock);
        std::lock_guard cache(m_cacheLock);
        lists.swap(m_lists);
        m_needsLoading.clear();
        // A list that somebody still holds must not reach a manager that no longer knows it.
        for (auto& [key, list] : lists)
            list->setContentListManager(nullptr);
    }
    // The lists go outside the locks: a list's last release takes the model lock.
}

bool ContentListManager::removeContentList(const QV::GP::FileName& file, bool deleteFile)
{
    // Without the deletion only the cache entry goes; queued operations and the file stay.
    if (!deleteFile)
        return removeContentList(makeKey(file));
    // A store that the worker is carrying out ends before the file goes, so that it cannot
    // write the file again afterwards.
    std::unique_lock worker(m_workerMutex);
    // Locks the worker mutex a second time on this thread, which therefore has to be recursive. If
    // no list is cached under the name, the file is left in place.
    if (!dropContentList(file))
        return false;
    // A failed deletion is only logged: the list has left the cache, so the answer is still true.
    if (!QV::GP::FileManager::deleteFile(file))
        logListFile(Log::eError, L"Cannot delete the ContentList file %1%.", file);
    return true;
}

bool ContentListManager::dropContentList(const QV::GP::FileName& file)
{
    // A store that the worker is carrying out ends first, so that it cannot write the file after
    // the list that replaces it.
    std::unique_lock worker(m_workerMutex);
    // Only fills the out parameter; with remove set, nothing is stored in it.
    SmartPtr<ContentList> ignored;
    isContentListQueued(file, eOperationLoad, true, ignored);
    isContentListQueued(file, eOperationStore, true, ignored);
    return removeContentList(makeKey(file));
}

bool ContentListManager::removeContentList(SmartPtr<ContentList> list)
{
    if (!list || !removeContentList(list->getPrimaryKey()))
        return false;
    list->setContentListManager(nullptr);
    return true;
}

bool ContentListManager::removeContentList(const ContentEntryPrimaryKey& key)
{
    // Declared before the cache lock is taken, so a last reference is released after the lock is
    // gone.
    SmartPtr<ContentList> dropped;
    {
        std::lock_guard cache(m_cacheLock);
        auto it = m_lists.find(key);
        if (it == m_lists.end())
            return false;
        dropped = std::move(it->second);
        m_lists.erase(it);
    }
    return true;
}

bool ContentListManager::renameContentList(const QV::GP::FileName& from, const QV::GP::FileName& to,
                                           bool keepExisting, bool move)
{
    if (from.getFull() == to.getFull())
        return true;
    const bool targetExists = QV::GP::FileManager::existsFile(to);
    if (keepExisting && targetExists)
        return false;
    // A list without a file on the disk skips this part and only changes its name.
    if (QV::GP::FileManager::existsFile(from))
    {
        // An existing target is kept aside until the list's file has taken its place, and comes
        // back when the move or copy fails.
        QV::GP::FileName aside;
        if (targetExists)
        {
            aside = asideName(to);
            if (!QV::GP::FileManager::renameFileTo(to, aside))
            {
                logListFile(Log::eError, L"Cannot replace %1%.", to);
                return false;
            }
        }
        const bool done = move ? QV::GP::FileManager::moveFileTo(from, to)
                               : QV::GP::FileManager::copyFileTo(from, to, true);
        if (!done)
        {
            logListFile(Log::eError, L"Cannot move or copy the ContentList file to %1%.", to);
            if (targetExists)
                QV::GP::FileManager::renameFileTo(aside, to);
            return false;
        }
        // The old target goes only after the new file is in place.
        if (targetExists)
            QV::GP::FileManager::deleteFile(aside);
    }
    // Comes after the disk work, so a failed move or copy leaves the list under its old name.
    // After a copy, too, the cached list goes over to the new name.
    if (SmartPtr<ContentList> list = findCached(makeKey(from)))
    {
        logListFile(Log::eTrace, L"Loading of \"%1%\" (%2%) completed (already cached).", from, listKindText(list));
        notifyContentListSerialize(list, from, false, true);
        // The cache key is not touched here: onEntryPrimaryKeyChanged moves the entry when the
        // list reports its new key.
        giveFileName(list, to);
    }
    return true;
}

void ContentListManager::onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey,
                                                  SmartPtr<ContentEntry> entry)
{
    if (!entry || entry->getEntryType() != eContentEntryTypeList)
        return;
    // Must stand before the lock, so that a list leaving the cache is released after unlocking.
    SmartPtr<ContentList> dropped;
    std::lock_guard cache(m_cacheLock);
    auto it = m_lists.find(oldKey);
    // The list stored under the old key may be a different object, which must keep its place.
    if (it == m_lists.end() || it->second.get() != entry.get())
        return;
    dropped = std::move(it->second);
    m_lists.erase(it);
    // If the new key is taken, the list already there stays and the renamed one is no longer
    // cached.
    if (!m_lists.try_emplace(entry->getPrimaryKey(), dropped).second)
        logListFile(Log::eWarning, L"ContentList %1% takes the name of another cached list and leaves the cache.",
                static_cast<ContentList*>(entry.get())->getFileName());
    else
        dropped.reset();
}

void ContentListManager::addCallbackSink(ContentListManagerSink* sink)
{
    if (!sink)
        return;
    std::lock_guard lock(m_sinkLock);
    // Adding a sink again cancels a removal that still waits for a notification to end.
    m_sinksToRemove.erase(sink);
    // forEachSink walks m_sinks with the lock released during calls, so the set must not change
    // until the last notification ends.
    if (m_notifying > 0)
        m_sinksToAdd.insert(sink);
    else
        m_sinks.insert(sink);
}

void ContentListManager::removeCallbackSink(ContentListManagerSink* sink)
{
    // On return no other thread is inside a call to this sink, so its owner can destroy it. The
    // caller must not hold a lock that the sink's call needs, or both wait forever.
    std::unique_lock lock(m_sinkLock);
    // A call on this thread is the caller's own, further up its stack: only others are waited for.
    m_sinkCallEnded.wait(lock,
                         [&]
                         {
                             for (const auto& [thread, called] : m_sinksCalled)
                                 if (called == sink && thread != std::this_thread::get_id())
                                     return false;
                             return true;
                         });
    if (m_sinksToAdd.erase(sink) != 0)
        return;
    if (m_sinks.count(sink) == 0)
        return;
    // The sink stays in the set for now, but forEachSink skips it from here on.
    if (m_notifying > 0)
        m_sinksToRemove.insert(sink);
    else
        m_sinks.erase(sink);
}

template <class F> void ContentListManager::forEachSink(F&& call)
{
    // During the destructor nobody holds the manager any more; the sinks get no pointer to it.
    SmartPtr<ContentListManager> self(getRefCount() > 0 ? this : nullptr);
    std::unique_lock lock(m_sinkLock);
    // A count rather than a flag, because sinks can cause further notifications and several
    // threads can notify at once.
    ++m_notifying;
    for (ContentListManagerSink* sink : m_sinks)
    {
        if (m_sinksToRemove.count(sink) != 0)
            continue;
        const std::pair<std::thread::id, ContentListManagerSink*> called(std::this_thread::get_id(), sink);
        // Recorded before unlocking, so removeCallbackSink cannot miss a call that is about to
        // begin.
        m_sinksCalled.push_back(called);
        lock.unlock();
        call(sink, self);
        lock.lock();
        // Searches from the back to take the newest equal record. With A, B, A the match is at
        // index 2, base() points to 3, and minus 1 gives 2 again.
        m_sinksCalled.erase(std::find(m_sinksCalled.rbegin(), m_sinksCalled.rend(), called).base() - 1);
        m_sinkCallEnded.notify_all();
    }
    // The last notification to end applies the additions and removals that had to wait.
    if (--m_notifying == 0)
    {
        m_sinks.insert(m_sinksToAdd.begin(), m_sinksToAdd.end());
        for (ContentListManagerSink* sink : m_sinksToRemove)
            m_sinks.erase(sink);
        m_sinksToAdd.clear();
        m_sinksToRemove.clear();
    }
}

// The list and entry are passed by value, so they stay alive during the calls even if a sink drops
// the list from the cache.
void ContentListManager::notifyEntrySerialize(SmartPtr<ContentList> list, const QV::GP::FileName& file,
                                              SmartPtr<ContentEntry> entry, bool writing, int index,
                                              int count)
{
    forEachSink([&](ContentListManagerSink* sink, const SmartPtr<ContentListManager>& self)
                { sink->onEntrySerialize(self, list, file, entry, writing, index, count); });
}

void ContentListManager::notifyTracksBuilt(SmartPtr<ContentList> list, const QV::GP::FileName& file, size_t built,
                                           size_t tracks)
{
    forEachSink([&](ContentListManagerSink* sink, const SmartPtr<ContentListManager>& self)
                { sink->onTracksBuilt(self, list, file, built, tracks); });
}

// writing tells a store from a load. Success is also reported for a request answered from the
// cache.
void ContentListManager::notifyContentListSerialize(SmartPtr<ContentList> list, const QV::GP::FileName& file,
                                                    bool writing, bool success)
{
    forEachSink([&](ContentListManagerSink* sink, const SmartPtr<ContentListManager>& self)
                { sink->onContentListSerialize(self, list, file, writing, success); });
}
