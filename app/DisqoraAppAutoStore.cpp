// Storing while the program runs: the collection and every changed playlist are written on the
// store thread a short while after the last change (AutoStoreClock), and the settings within about
// a second of a change, each as a whole new file put in the old one's place, so a crash mid-set
// loses at most the last seconds of work. The quit stores once more and then no background store
// starts.
#include "app/DisqoraApp.h"
#include "collection/ContentList.h"
#include "collection/MeasuredChanges.h"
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

// Whether two gatherings of the settings hold the same value for every key.
bool sameSettings(const Settings& a, const Settings& b)
{
    for (const auto& [key, definition] : Settings::getDefinitions())
    {
        Value x, y;
        a.getEntry(key, x);
        b.getEntry(key, y);
        if (x.getKind() != y.getKind())
            return false;
        switch (x.getKind())
        {
        case Value::kBool:
            if (x.getBool() != y.getBool())
                return false;
            break;
        case Value::kInt:
            if (x.getInt() != y.getInt())
                return false;
            break;
        case Value::kFloat:
            if (x.getFloat() != y.getFloat())
                return false;
            break;
        default:
            if (!(x.getString() == y.getString()))
                return false;
            break;
        }
    }
    return true;
}

} // namespace

void DisqoraApp::tickAutoStore()
{
    if (m_bAutoStoreStopped || !m_storeThread.isRunning())
        return;
    // The settings as the windows and the engine hold them now, about once a second (33 ticks):
    // the store thread writes them when they differ from what it wrote last.
    if (m_nTicks % 33 == 0 && m_bStarted)
    {
        auto settings = std::make_unique<Settings>();
        retrievePreferences(*settings);
        {
            std::lock_guard lock(m_autoStoreMutex);
            m_settingsToStore = std::move(settings);
        }
        m_storeThread.wake();
    }
    // A few times a second is soon enough for a clock of seconds.
    if (m_nTicks % 10 != 0 || !m_pContentListManager || !m_bCollectionLoaded)
        return;
    const auto now = app::AutoStoreClock::Clock::now();
    if (m_bAutoStoreFailed.exchange(false))
        m_autoStoreClock.failed(now);
    if (m_bAutoStoreRequested || m_bAutoStoreRunning)
        return;
    std::uint64_t changes = 0;
    const std::uint64_t edits = MeasuredChanges::edits();
    bool unstored = false;
    for (const SmartPtr<ContentList>& list : m_pContentListManager->getCachedContentLists())
    {
        if (!storable(list) || (list == m_pCollectionList && m_bKeepEmptyCollectionUnstored && list->getEntryCount() == 0))
            continue;
        changes += list->getChangeCount();
        unstored = unstored || list->getDirtyState() != eContentListDirtyStateTransient;
    }
    if (!m_autoStoreClock.tick(changes, edits, unstored, now))
        return;
    {
        std::lock_guard lock(m_autoStoreMutex);
        m_autoStoreCollection = m_pCollectionList;
    }
    m_bAutoStoreRequested = true;
    m_storeThread.wake();
}

void DisqoraApp::runSettingsStore()
{
    std::unique_ptr<Settings> settings;
    {
        std::lock_guard lock(m_autoStoreMutex);
        settings = std::move(m_settingsToStore);
    }
    const auto now = app::AutoStoreClock::Clock::now();
    if (!settings || m_bAutoStoreStopped || now < m_settingsRetryAt)
        return;
    if (m_settingsStored && sameSettings(*settings, *m_settingsStored))
        return;
    if (!serializeSettingsFile(*settings, true))
    {
        // The writer logged why; a failure that repeats is tried again a minute later.
        m_settingsRetryAt = now + app::AutoStoreClock::kLongest;
        Log::log(Log::eError, String("The changed settings could not be stored; Disqora tries again in a minute."));
        return;
    }
    m_settingsStored = std::move(settings);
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
