// Loading and storing the collection file, its backups, the scheduler drain before shutdown and
// the first-run question for the music folder.
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/CollectionFiles.h"
#include "app/DisqoraApp.h"
#include "app/ProgressJob.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "app/api/BrowserFormBase.h"
#include "app/api/FrameWindowBase.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListHistory.h"
#include "collection/ContentListManager.h"
#include "collection/Scheduler.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/Message.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ExchangeFiles.h"
#include "platform/files/KeepAside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace
{

bool settingBool(const Settings& settings, const char* key, bool fallback)
{
    Value value;
    return settings.getEntry(String(key), value) ? value.getBool() : fallback;
}

} // namespace

QV::GP::FileName DisqoraApp::collectionFile(const char* name)
{
    QV::GP::FileName file = getCollectionDir();
    file.setName(name);
    return file;
}

void DisqoraApp::loadCollection()
{
    const SmartPtr<ContentList> previous = m_pCollectionList;
    runLoadCollection();
    // From here on the windows take input again: a load that took long had its window up.
    Log::log(Log::eInfo, String("Loading Collection... done."));
    attachPlayCursorList(previous);
    postCommand(kCommandCollectionLoaded);
}

void DisqoraApp::attachPlayCursorList(const SmartPtr<ContentList>& previousCollection)
{
    SmartPtr<ContentListAccessorBase> cursor = m_pPlaylistAccessor;
    if (!cursor || !m_pContentListManager)
        return;
    // A list the browser chose stays; only none, or the collection just replaced, is set here.
    const SmartPtr<ContentList> current = cursor->getContentList();
    if (current && current != previousCollection)
        return;
    SmartPtr<ContentList> list;
    const QV::GP::FileName playlist = collectionFile(CollectionFiles::kCurrentPlaylistFile);
    if (QV::GP::FileManager::existsFile(playlist))
    {
        list = m_pContentListManager->getContentList(playlist, eLoadFromFile, 0);
        if (!list)
            Log::logf(Log::eWarning, String("The current playlist %s cannot be read; the decks load from the collection."),
                      playlist.getSystemPath(false).c_str());
    }
    if (!list)
        list = m_pCollectionList;
    cursor->attachContentList(list, true);
}

void DisqoraApp::attachPlayCursorHistory()
{
    ::BrowserFormBase* browser = m_pMainWindow ? m_pMainWindow->getBrowserForm() : nullptr;
    SmartPtr<ContentListHistory> history =
        browser ? dynamic_cast<ContentListHistory*>(browser->getContentListHistory().get()) : nullptr;
    if (m_pPlaylistAccessor && history)
        m_pPlaylistAccessor->attachHistoryList(history);
}

bool DisqoraApp::lockHistoryList()
{
    ::BrowserFormBase* browser = m_pMainWindow ? m_pMainWindow->getBrowserForm() : nullptr;
    const SmartPtr<ContentList> history = browser ? browser->getContentListHistory() : nullptr;
    if (!history || history->getFileName().getFull().empty())
        return true;
    const QV::GP::FileName& file = history->getFileName();
    // The history folder is made with the first history kept in it.
    if (!QV::GP::FileManager::createDir(file) || !history->setLocked(true, true))
    {
        Log::logf(Log::eError, String("The play history could not be written to %s."),
                  file.getSystemPath(false).c_str());
        return false;
    }
    return true;
}

bool DisqoraApp::reloadCollection()
{
    if (!getSettings()->hasEntry(String("Browser.Dir.Collection")))
        return false;
    loadCollection();
    return true;
}

void DisqoraApp::runLoadCollection()
{
    if (!m_pContentListManager)
        return;
    Log::log(Log::eInfo, String("Loading Collection..."));
    QV::GP::FileName file = collectionFile(CollectionFiles::kCollectionFile);
    // A store killed before its rename leaves its new file and the writer's temporaries.
    m_bKeepEmptyCollectionUnstored = false;
    const std::string pending = collectionFile(CollectionFiles::kCollectionNewFile).getSystemPath(false);
    for (const std::string& path : {file.getSystemPath(false), pending})
        removeStaleTemporaries(path);
    if (std::error_code error; std::filesystem::remove(pending, error))
        Log::logf(Log::eInfo, String("Removed %s, left by an interrupted store."), pending.c_str());
    const std::string backups =
        (std::filesystem::path(file.getSystemPath(false)).parent_path() / CollectionFiles::kBackupFolder).string();
    if (const size_t removed = CollectionFiles::removeStaleCopies(backups))
        Log::logf(Log::eInfo, String("Removed %d unfinished copies in %s, left by an interrupted backup."),
                  int(removed), backups.c_str());
    if (m_pCollectionList)
    {
        // A background store of the old list ends first; none starts on it afterwards.
        std::lock_guard store(m_collectionStoreMutex);
        m_pContentListManager->removeContentList(m_pCollectionList->getFileName(), false);
        m_pCollection = nullptr;
        m_pCollectionList = nullptr;
    }
    const bool autoAnalyze = settingBool(m_settings, "BackgroundThread.AutoAnalyze", false);
    const int flags = eLoadFromFile | eLoadAcceptNewer | (autoAnalyze ? eLoadQueueAnalysis : 0);
    // The file is read behind the loading window; the list becomes the collection here, on the
    // main thread, once the window's worker has ended.
    SmartPtr<ContentList> list;
    const app::ProgressJob job{app::ProgressJob::eLoadCollection, "Loading Track Collection", "Loading Collection...",
                               false, m_pContentListManager.get(), true};
    if (!app::runInProgressWindow(job, [&](Base::GUI::Progress::ProgressDialog&) { list = readCollection(file, flags); }))
        list = readCollection(file, flags);
    // A folder that stood under the collection's name made it a folder's; it is moved aside now.
    file = collectionFile(CollectionFiles::kCollectionFile);
    if (list)
    {
        {
            std::lock_guard store(m_collectionStoreMutex);
            m_pCollectionList = list;
            m_pCollection = list->getContentCollection();
            m_bCollectionBackedUp = false;
        }
        listRecordings();
    }
    m_collectionStampPath = file.getSystemPath(false);
    // The collection that loaded whole is kept in the backups at least once a day it is used,
    // whether or not this run edits it; a file the user chose to keep as it is stays untouched.
    if (list && !m_bKeepEmptyCollectionUnstored && m_collectionFileStamp.exists && list->isStorageEnabled() &&
        list->getFileVersion() != -1)
    {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        CollectionFiles::backupFileDaily(file, CollectionFiles::kMaxCollectionBackups, local);
    }
    Log::logf(Log::eInfo, String("Collection loaded: %d tracks."), list ? list->getEntryCount() : 0);
}

SmartPtr<ContentList> DisqoraApp::readCollection(const QV::GP::FileName& file, int flags)
{
    // The file as it was before the read: one another program puts in its place meanwhile shows
    // as changed at the next store, and is kept.
    m_collectionFileStamp = CollectionFiles::FileStamp::of(file.getSystemPath(false));
    m_collectionFileDigest = CollectionFiles::Digest::of(file.getSystemPath(false));
    // A first start has no collection file yet: the empty collection below, and nothing to report.
    std::error_code missing;
    SmartPtr<ContentList> list =
        std::filesystem::exists(std::filesystem::symlink_status(file.getSystemPath(false), missing))
            ? m_pContentListManager->getContentList(file, flags, 0)
            : nullptr;
    if (!list)
    {
        list = recoverCollection(flags);
        // What the recovery left under the collection's name is the program's own.
        const std::string path = collectionFile(CollectionFiles::kCollectionFile).getSystemPath(false);
        m_collectionFileStamp = CollectionFiles::FileStamp::of(path);
        m_collectionFileDigest = CollectionFiles::Digest::of(path);
        return list;
    }
    const int version = list->getFileVersion();
    const char* question = nullptr;
    const char* fallback = nullptr;
    if (version > ContentListManager::sc_nQRBVersion)
    {
        question = "IDS_FUTURE_COLLECTION";
        fallback = "The collection was written by a newer version of Disqora. Storing it may lose "
                   "what this version does not know.\n\nStore changes to the collection?";
    }
    else if (version != -1 && version < ContentListManager::sc_nQRBVersion)
    {
        question = "IDS_OBSOLETE_COLLECTION";
        fallback = "The collection was written by an older version of Disqora and will be converted."
                   "\n\nStore changes to the collection?";
    }
    if (question && doMessageBox(String(UserTexts::text(question, fallback).c_str()), QV::GP::Message::eTypeOKCancel) !=
                        QV::GP::Message::eBtnOK)
    {
        Log::log(Log::eWarning, String("The collection file is kept as it is: storing is off for this run."));
        list->setStorageEnabled(false);
    }
    return list;
}

SmartPtr<ContentList> DisqoraApp::recoverCollection(int flags)
{
    // A file that is there but cannot be read is kept aside, never overwritten: the user may
    // still rescue it. Its newest backup that reads takes its place. The path is the folder's and
    // the file's name: a folder under that name gives the name of a folder.
    const std::string path =
        (std::filesystem::path(getCollectionDir().getSystemPath(false)) / CollectionFiles::kCollectionFile).string();
    std::error_code error;
    bool storageOff = false;
    SmartPtr<ContentList> list;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
    {
        const std::string aside = plat::keepAside(path);
        const QV::GP::FileName file = collectionFile(CollectionFiles::kCollectionFile);
        std::string text;
        if (aside.empty())
        {
            storageOff = true;
            text = "The collection file " + path +
                   " cannot be read and cannot be moved aside. Disqora starts with an empty collection "
                   "and will not store it, so that the file stays as it is.";
        }
        else
        {
            std::string backup;
            list = loadNewestReadableBackup(file, flags, backup);
            if (list)
                text = "The collection file " + path + " cannot be read. It was kept as " + aside +
                       "; Disqora loaded its newest backup that reads, " + backup + ", instead.";
            else
            {
                // An empty collection never takes the place of the user's: it is stored only once
                // the user has put something into it.
                m_bKeepEmptyCollectionUnstored = true;
                text = "The collection file " + path + " cannot be read and none of its backups reads. It was kept as " +
                       aside + "; Disqora starts with an empty collection, which is stored only once something is "
                               "added to it.";
            }
        }
        if (!text.empty())
        {
            Log::log(Log::eError, String(text.c_str()));
            doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
        }
    }
    else if (const std::string aside = CollectionFiles::findKeptAside(path); !aside.empty())
    {
        // An earlier start kept the damaged file aside: until the user adds something to the
        // empty stand-in (or puts a readable collection back), every start says so and stores
        // nothing, so the missing file never reads as a first start.
        const QV::GP::FileName file = collectionFile(CollectionFiles::kCollectionFile);
        std::string backup;
        list = loadNewestReadableBackup(file, flags, backup);
        std::string text;
        if (list)
            text = "The collection file " + path + " could not be read at an earlier start and was kept as " + aside +
                   "; Disqora loaded its newest backup that reads, " + backup + ", instead.";
        else
        {
            m_bKeepEmptyCollectionUnstored = true;
            text = "The collection file " + path + " could not be read at an earlier start and was kept as " + aside +
                   "; none of its backups reads. Disqora starts with an empty collection, which is stored only once "
                   "something is added to it; until then this message shows at every start.";
        }
        Log::log(Log::eError, String(text.c_str()));
        doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
    }
    if (!list)
        list = m_pContentListManager->createContentList(eContentListTypeSet,
                                                        collectionFile(CollectionFiles::kCollectionFile));
    if (list && storageOff)
        list->setStorageEnabled(false);
    return list;
}

SmartPtr<ContentList> DisqoraApp::loadNewestReadableBackup(const QV::GP::FileName& file, int flags, std::string& backup)
{
    const std::filesystem::path path = file.getSystemPath(false);
    const std::vector<CollectionFiles::Backup> backups =
        CollectionFiles::findBackups((path.parent_path() / CollectionFiles::kBackupFolder).string(),
                                     path.stem().string(), path.extension().string());
    for (auto it = backups.rbegin(); it != backups.rend(); ++it)
    {
        // Copied under the collection's name as a whole file, so a crash meanwhile leaves none
        // or all of it.
        std::ifstream in(it->path, std::ios::binary);
        plat::AtomicFile out;
        bool copied = in && out.open(path.string());
        char buffer[64 * 1024];
        while (copied && in.read(buffer, sizeof buffer).gcount() > 0)
            copied = out.write(buffer, size_t(in.gcount()));
        if (!copied || in.bad() || !out.commit())
        {
            Log::logf(Log::eWarning, String("The collection backup %s cannot be copied."), it->path.c_str());
            continue;
        }
        if (SmartPtr<ContentList> list = m_pContentListManager->getContentList(file, flags, 0))
        {
            backup = it->path;
            return list;
        }
        Log::logf(Log::eWarning, String("The collection backup %s cannot be read either."), it->path.c_str());
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    return nullptr;
}

void DisqoraApp::collectionLoaded()
{
    updateCollectionSettings(true);
    notifySinks([this](IAppBaseSink* sink) { sink->onCollectionLoaded(this); });
    if (!m_bCollectionLoaded)
    {
        m_bCollectionLoaded = true;
        // The moment the main window holds the collection: what a start is measured to.
        const SmartPtr<ContentList> list = getCollectionList();
        Log::logf(Log::eInfo, String("Collection loaded: %d tracks."), list ? list->getEntryCount() : 0);
        if (m_bFullScreenAtStart)
            OnFullScreen();
    }
    attachPlayCursorHistory();
    markFilesLeftUnread();
    if (m_bPendingSetup)
    {
        m_bPendingSetup = false;
        showPreferences(m_uPendingSetupPage);
        m_uPendingSetupPage = 0;
    }
    if (m_pScheduler)
        m_pScheduler->setDispatchEnabled(true);
    // Documents a second start handed over during the load.
    deliverOpenDocuments();
}

void DisqoraApp::markFilesLeftUnread()
{
    if (m_filesLeftUnread.empty())
        return;
    const std::set<std::string> files(m_filesLeftUnread.begin(), m_filesLeftUnread.end());
    m_filesLeftUnread.clear();
    const SmartPtr<ContentList> list = getCollectionList();
    std::set<std::string> marked;
    for (int i = 0, count = list ? list->getEntryCount() : 0; i < count; ++i)
    {
        ContentEntryTrack* track = ContentEntryTrack::fromEntry(list->getEntry(i));
        if (!track || files.count(track->getFileName().getFull()) == 0)
            continue;
        track->setPersistentFlag(ContentEntryTrack::ePersistFlagAudioUnreadable, true);
        track->setReadable(false);
        marked.insert(track->getFileName().getFull());
    }
    // The name first: the browser's message line shows the start of the warning.
    for (const std::string& file : files)
    {
        const QV::GP::FileName name(file);
        Log::logf(Log::eWarning,
                  String(marked.count(file) != 0
                             ? "%s is marked unreadable: Disqora failed while reading %s, and the background work "
                               "leaves it out until a deck loads it."
                             : "%s: Disqora failed while reading %s."),
                  name.getName().c_str(), name.getSystemPath(false).c_str());
    }
}

void DisqoraApp::backupCollection(bool)
{
    storeCollection();
}

bool DisqoraApp::storeCollection()
{
    // A background store under way ends first; the file stamp and the backup mark are its too.
    std::unique_lock store(m_collectionStoreMutex);
    SmartPtr<ContentList> list = m_pCollectionList;
    if (!list || !list->isStorageEnabled() || !m_pContentListManager || m_bCollectionStoresClosed)
        return true;
    if (m_bKeepEmptyCollectionUnstored && list->getEntryCount() == 0)
    {
        Log::log(Log::eInfo, String("The collection is empty and replaces no readable one: it is not stored."));
        return true;
    }
    // The file as this run found it goes into the backups once, before the first store of an edit.
    const bool backup = list->getDirtyState() == eContentListDirtyStateEdited && !m_bCollectionBackedUp;

    Log::log(Log::eInfo, String("Storing Collection..."));
    list->setDirty(eContentListDirtyStateUsage);
    CollectionWrite result;
    const app::ProgressJob job{app::ProgressJob::eStoreCollection, "Storing Track Collection", "Storing Collection...",
                               false, m_pContentListManager.get()};
    if (!app::runInProgressWindow(job,
                                  [&](Base::GUI::Progress::ProgressDialog& window)
                                  {
                                      result = writeCollectionFile(list, backup,
                                                                   [&](const char* text) { window.setText(text); });
                                  }))
        result = writeCollectionFile(list, backup);
    store.unlock();
    if (!result.notice.empty())
        tellStoreNotice(result.notice);
    if (!result.stored)
    {
        reportStoreFailure(result.error);
        return false;
    }
    return true;
}

DisqoraApp::CollectionWrite DisqoraApp::writeCollectionFile(const SmartPtr<ContentList>& list, bool backup,
                                                            const std::function<void(const char*)>& step)
{
    const auto tell = [&](const char* text)
    {
        if (step)
            step(text);
    };
    CollectionWrite result;
    tell("Storing Collection: writing the tracks...");
    const QV::GP::FileName temporary = collectionFile(CollectionFiles::kCollectionNewFile);
    const QV::GP::FileName target = collectionFile(CollectionFiles::kCollectionFile);
    const std::string from = temporary.getSystemPath(false);
    const std::string to = target.getSystemPath(false);
    // The new file is written whole under the temporary name; only a complete file takes the
    // collection's name, so a failure leaves the last stored collection in place.
    if (!m_pContentListManager->writeContentListCopy(temporary, list))
    {
        result.error = "The collection could not be written to " + from + ". The collection file " + to +
                       " is left as it was.";
        return result;
    }
    // What this run put on the disk: a later stamp that differs with the same bytes is a touch.
    const CollectionFiles::Digest written = CollectionFiles::Digest::of(from);
    std::error_code error;
    if (backup && std::filesystem::exists(to, error))
    {
        tell("Storing Collection: keeping a backup of the previous file...");
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        if (CollectionFiles::backupFile(target, CollectionFiles::kMaxCollectionBackups, false, local))
            m_bCollectionBackedUp = true;
    }
    // One step puts the new file under the collection's name and the old one under the new one's:
    // at every moment one whole collection file is under the collection's name, and a version
    // another program put there meanwhile is still there to be kept.
    tell("Storing Collection: putting the new file in place...");
    std::string failure;
    plat::Exchange exchange = plat::exchangeFiles(from, to, failure);
    if (exchange == plat::Exchange::Unsupported)
    {
        // Without the swap the old file is looked at just before it is replaced.
        result.notice = keepCollectionChangedElsewhere(to, to);
        exchange = std::rename(from.c_str(), to.c_str()) == 0 ? plat::Exchange::Moved : plat::Exchange::Failed;
        failure = std::strerror(errno);
    }
    if (exchange == plat::Exchange::Failed)
    {
        result.error = "The stored collection " + from + " could not replace " + to + " (" + failure +
                       "). The collection file is left as it was.";
        return result;
    }
    if (exchange == plat::Exchange::Exchanged)
    {
        result.notice = keepCollectionChangedElsewhere(from, to);
        std::filesystem::remove(from, error);
    }
    CollectionFiles::syncFolder(std::filesystem::path(to).parent_path().string());
    m_collectionStampPath = to;
    m_collectionFileStamp = CollectionFiles::FileStamp::of(to);
    m_collectionFileDigest = written;
    result.stored = true;
    return result;
}

std::string DisqoraApp::keepCollectionChangedElsewhere(const std::string& oldFile, const std::string& path)
{
    // A collection moved to another folder replaces a file it never read: the move backed that up.
    const CollectionFiles::FileStamp now = CollectionFiles::FileStamp::of(oldFile);
    if (!now.exists || path != m_collectionStampPath || now == m_collectionFileStamp)
        return std::string();
    // Touched or rewritten with the same bytes: nothing of another program's is lost.
    if (m_collectionFileDigest.read && CollectionFiles::Digest::of(oldFile) == m_collectionFileDigest)
    {
        Log::logf(Log::eInfo, String("The collection file %s was touched by another program but holds what Disqora "
                                     "last read or stored."),
                  path.c_str());
        return std::string();
    }
    std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    const std::string copy = CollectionFiles::keepDatedCopy(path, CollectionFiles::kElsewhereTag, local,
                                                              CollectionFiles::kMaxElsewhereCopies, oldFile);
    std::string text;
    if (!copy.empty())
        text = "The collection file " + path + " was changed by another program while Disqora ran. That version is "
               "kept as " + copy + "; the collection file now holds Disqora's.";
    else
        text = "The collection file " + path + " was changed by another program while Disqora ran, and that version "
               "could not be copied into the backup folder; the collection file now holds Disqora's.";
    Log::log(Log::eWarning, String(text.c_str()));
    return text;
}

void DisqoraApp::tellStoreNotice(const std::string& text)
{
    doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
}

void DisqoraApp::reportStoreFailure(const std::string& text)
{
    Log::log(Log::eError, String(text.c_str()));
    doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
}

bool DisqoraApp::flushScheduler()
{
    if (!m_pScheduler)
        return true;
    // The jobs still queued report into the flushing window, the browser's strip is left clear.
    ProgressIndicator* previous = m_pScheduler->getProgressIndicator();
    if (previous)
    {
        previous->setProgressLabel(String(""));
        previous->setProgress(0);
    }
    const app::ProgressJob job{app::ProgressJob::eFlushScheduler, "Flushing Background-Tasks", nullptr, true, nullptr};
    bool flushed = true;
    const bool shown = app::runInProgressWindow(
        job,
        [&](Base::GUI::Progress::ProgressDialog& window)
        {
            m_pScheduler->setProgressIndicator(&window);
            flushed = m_pScheduler->flush(255, kReaderPatience);
            // Before the window goes.
            m_pScheduler->setProgressIndicator(previous);
        },
        [&] { onProgressDialogCanceled(app::ProgressJob::eFlushScheduler); });
    if (!shown)
        flushed = m_pScheduler->flush(255, kReaderPatience);
    m_pScheduler->setProgressIndicator(previous);
    return flushed;
}

bool DisqoraApp::doInitialScan()
{
    if (!m_bScanInitial)
        return true;
    // The start-up made the user's music folder the music folder: nothing is left to ask.
    Value current;
    std::vector<String> folders;
    if (m_settings.getEntry(String("Browser.Dir.Music"), current))
        current.getStringArray(folders);
    if (!folders.empty() && QV::GP::FileManager::existsDir(QV::GP::FileName(static_cast<const char*>(folders.front()))))
    {
        m_bScanInitial = false;
        return true;
    }
    const int answer = doMessageBox(String("Your music-folder is not configured.\n\nConfigure now ?"),
                                    QV::GP::Message::eTypeYesNoCancel);
    if (answer == QV::GP::Message::eBtnCancel)
        return false;
    m_bScanInitial = false;
    if (answer != QV::GP::Message::eBtnYes)
        return false;
    Settings copy(m_settings);
    Value value;
    std::vector<String> music;
    if (copy.getEntry(String("Browser.Dir.Music"), value))
        value.getStringArray(music);
    if (music.empty())
        music.emplace_back();
    QV::GP::FileName folder;
    if (!music.front().isEmpty())
        folder.setPath(std::string(static_cast<const char*>(music.front())));
    while (doSelectDirectoryDialog("Please set the directory where your music is stored.", folder, nullptr, true))
    {
        if (!folder.getPath().empty() && QV::GP::FileManager::existsDir(folder))
        {
            music.front() = String(folder.getFull().c_str());
            value.setStringArray(music);
            copy.setEntry(String("Browser.Dir.Music"), value, true);
            setSettings(copy);
            break;
        }
    }
    return true;
}

int DisqoraApp::doMessageBox(const String& text, QV::GP::Message::eType type)
{
    std::string shown = static_cast<const char*>(text);
    if (shown.rfind("IDS_", 0) == 0)
        shown = UserTexts::text(shown.c_str(), shown.c_str());
    return Base::GUI::MessageBox::DialogManager::doMessageBox(String(shown.c_str()), type);
}
