// Storing while the program runs: the collection and every changed playlist are written on the
// background thread a short while after the last change (AutoStoreClock), each as a whole new file
// put in the old one's place, so a crash mid-set loses at most the last seconds of work. The quit
// stores once more and then no background store starts.
#include "app/DisqoraApp.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "collection/Scheduler.h"
#include "controls/Settings.h"
#include "foundation/Log.h"

namespace
{

// The lists a store writes: those with a file of their own that may be written.
bool storable(const SmartPtr<ContentList>& list)
{
    return list && list->isStorageEnabled() && !list->isLocked() && !list->getFileName().getFull().empty();
}

} // namespace

void DisqoraApp::tickAutoStore()
{
    // A few times a second is soon enough for a clock of seconds.
    if (m_nTicks % 10 != 0 || m_bAutoStoreStopped || !m_pContentListManager || !m_pBackgroundThread ||
        !m_bCollectionLoaded)
        return;
    const auto now = app::AutoStoreClock::Clock::now();
    if (m_bAutoStoreFailed.exchange(false))
        m_autoStoreClock.failed(now);
    if (m_bAutoStoreRequested || m_bAutoStoreRunning)
        return;
    std::uint64_t changes = 0;
    bool unstored = false;
    for (const SmartPtr<ContentList>& list : m_pContentListManager->getCachedContentLists())
    {
        if (!storable(list) || (list == m_pCollectionList && m_bKeepEmptyCollectionUnstored && list->getEntryCount() == 0))
            continue;
        changes += list->getChangeCount();
        unstored = unstored || list->getDirtyState() != eContentListDirtyStateTransient;
    }
    if (!m_autoStoreClock.tick(changes, unstored, now))
        return;
    {
        std::lock_guard lock(m_autoStoreMutex);
        m_autoStoreCollection = m_pCollectionList;
    }
    m_bAutoStoreRequested = true;
    // The background thread comes to the store once the job it runs gives way.
    if (m_pScheduler)
        m_pScheduler->abortWorkerFunc();
}

void DisqoraApp::runAutoStore()
{
    if (!m_bAutoStoreRequested)
        return;
    m_bAutoStoreRunning = true;
    m_bAutoStoreRequested = false;
    SmartPtr<ContentList> collection;
    {
        std::lock_guard lock(m_autoStoreMutex);
        collection = m_autoStoreCollection;
        m_autoStoreCollection = nullptr;
    }
    std::vector<std::pair<std::string, bool>> notices;
    bool failed = false;
    {
        std::lock_guard store(m_collectionStoreMutex);
        // A collection replaced since the request (another folder chosen) is not the collection
        // file's any more.
        if (!m_bAutoStoreStopped && collection && collection == m_pCollectionList && storable(collection) &&
            collection->getDirtyState() != eContentListDirtyStateTransient &&
            !(m_bKeepEmptyCollectionUnstored && collection->getEntryCount() == 0))
        {
            const bool backup = collection->getDirtyState() == eContentListDirtyStateEdited && !m_bCollectionBackedUp;
            Log::log(Log::eInfo, String("Storing the changed collection in the background."));
            const CollectionWrite result = writeCollectionFile(collection, backup);
            if (!result.notice.empty())
                notices.emplace_back(result.notice, false);
            if (!result.stored)
            {
                failed = true;
                Log::log(Log::eError, String(result.error.c_str()));
                notices.emplace_back(result.error + " Disqora tries again in a minute.", true);
            }
        }
    }
    for (const SmartPtr<ContentList>& list : m_pContentListManager->getCachedContentLists())
    {
        if (m_bAutoStoreStopped)
            break;
        if (list == collection || !storable(list) || list->getDirtyState() == eContentListDirtyStateTransient)
            continue;
        // Written whole into a temporary file that then takes the list file's name.
        const QV::GP::FileName file = list->getFileName();
        if (!m_pContentListManager->storeContentList(file, false))
        {
            failed = true;
            notices.emplace_back("The playlist " + file.getSystemPath(false) +
                                     " could not be stored; its changes are kept in memory and Disqora tries again in "
                                     "a minute.",
                                 true);
        }
    }
    if (failed)
        m_bAutoStoreFailed = true;
    if (!notices.empty())
    {
        std::lock_guard lock(m_autoStoreMutex);
        m_storeNotices.insert(m_storeNotices.end(), notices.begin(), notices.end());
    }
    m_bAutoStoreRunning = false;
    if (!notices.empty())
        postCommandExecuteEvent(int(kCommandStoreNotices));
}

void DisqoraApp::deliverStoreNotices()
{
    std::vector<std::pair<std::string, bool>> notices;
    {
        std::lock_guard lock(m_autoStoreMutex);
        notices.swap(m_storeNotices);
    }
    for (const auto& [text, failure] : notices)
    {
        // A failure that repeats every minute is told once a run; the log has every one.
        if (failure && m_bStoreFailureTold)
            continue;
        m_bStoreFailureTold = m_bStoreFailureTold || failure;
        tellStoreNotice(text);
    }
}

void DisqoraApp::stopAutoStore()
{
    m_bAutoStoreStopped = true;
    // A store under way holds this lock until it has written the collection.
    std::lock_guard store(m_collectionStoreMutex);
}
