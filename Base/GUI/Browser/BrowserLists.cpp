// The lists the browser panel shows: which list, flags and page each tree category gets, the
// collection subsets, and the start-up once the collection has been loaded.
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"
#include "controls/Settings.h"
#include "Base/GUI/Browser/BrowserControlsList.h"

#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserControlsTrackstore.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "collection/LogAddress.h"
#include "collection/ProgressIndicatorEntrySerialize.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileTypeManager.h"
#include "recording/AudioControlAutomate.h"

namespace Base::GUI::Browser
{

namespace
{

constexpr uint32_t kChangeMaskAll = 0x700F;

// The switches that onTreeSelect reads for a category. The first three go into
// DisqoraListControl::makeFlag for the list control; the last picks which page and controls are
// shown.
struct CategoryView
{
    // Only half of the answer: onTreeSelect also makes the view read-only when the list itself is
    // locked.
    bool readOnly;
    bool editable;
    bool listCommands;
    // True shows the list page with the list controls, false the empty page with the empty
    // controls.
    bool listPage;
};

// Categories that the switch does not name end in the default branch. Subset heads and entries get
// the same flags as the collection there, and the rest get listPage false, so a new category shows
// the empty page until it is listed here. Example: eBrowserCategoryMix gives {true, true, true,
// true}, a read-only list with list commands on the list page.
CategoryView viewOf(EBrowserCategory category)
{
    switch (category)
    {
    case eBrowserCategoryCurrentPlaylist:
    case eBrowserCategoryCollection:
    case eBrowserCategoryRecorder: return {false, true, false, true};
    case eBrowserCategorySearch:
    case eBrowserCategoryPlaylist:
    case eBrowserCategoryHistory: return {false, true, true, true};
    case eBrowserCategoryMix: return {true, true, true, true};
    case eBrowserCategoryExplorerFolder:
    case eBrowserCategoryExplorerPlaylist:
    case eBrowserCategoryExplorerMix: return {true, false, false, true};
    case eBrowserCategoryMixRecorder:
    case eBrowserCategoryAudioCD0:
    case eBrowserCategoryAudioCD1:
    case eBrowserCategoryIPod: return {true, true, false, true};
    default:
        if (isSubsetHead(category) || isSubsetEntry(category))
            return {false, true, false, true};
        return {false, true, false, false};
    }
}

// Meant for subset heads only. Genre is the fallback, so a head without a case of its own is
// sorted by genre.
EContentListColumns subsetSortColumn(EBrowserCategory category)
{
    switch (category)
    {
    case eBrowserCategoryArtists: return eContentListColumnArtist;
    case eBrowserCategoryReleases: return eContentListColumnRelease;
    case eBrowserCategoryLabels: return eContentListColumnLabel;
    default: return eContentListColumnGenre;
    }
}

} // namespace

// Gives an empty pointer while another page is current, even if the list page still holds a list.
// Callers have to test the result.
SmartPtr<ContentList> BrowserFormBase::getPageListList() const
{
    if (!m_pPageList || m_pCurrPage != m_pPageList.get())
        return SmartPtr<ContentList>();
    return m_pPageList->getCurrContentList();
}

// Does nothing unless the current playlist is the category shown, since the entry is looked for in
// the list that the page holds at that moment.
void BrowserFormBase::showInvisibleTrack(const SmartPtr<ContentEntry>& entry)
{
    if (m_eCurrCategory == eBrowserCategoryCurrentPlaylist && m_pPageList)
        m_pPageList->showInvisibleTrack(entry);
}

// Switches the panel to a tree node in a fixed order: end the edit of the old view, find the list,
// remember the sorting, hand the list to the page, sort it, attach the undo log, record the
// navigation and last choose page and controls. The list may stay empty, for a category without
// one or an unknown path, and the later steps still run with it.
void BrowserFormBase::onTreeSelect(const String& path, EBrowserCategory category)
{
    if (m_pShortCuts != nullptr)
        m_pShortCuts->selectSlot(path, false);
    // Has to come before the members below change: until then m_spCurrContentList and
    // m_eCurrCategory still describe the view in which the edit was begun.
    leaveTrackEditMode();
    const EBrowserCategory previous = m_eCurrCategory;
    m_spCurrContentList = SmartPtr<ContentList>();
    m_eCurrCategory = category;
    // Only heads force a sort column. A subset entry does not count as a sorted view, so going
    // from a head to one of its entries brings the saved sorting back.
    const bool wasSortedView = isSubsetHead(previous);
    const CategoryView view = viewOf(category);
    DisqoraListControl* control = m_pPageList ? m_pPageList->getListControl() : nullptr;

    SmartPtr<ContentList> list;
    switch (category)
    {
    case eBrowserCategoryCurrentPlaylist: list = m_spContentListPlaylist; break;
    case eBrowserCategorySearch: list = m_spContentListSearch; break;
    case eBrowserCategoryCollection: list = m_spContentListCollection; break;
    case eBrowserCategoryPlaylist:
    case eBrowserCategoryMix: list = m_spContentListUser; break;
    case eBrowserCategoryExplorerFolder:
    case eBrowserCategoryExplorerPlaylist:
    case eBrowserCategoryExplorerMix: list = m_spContentListExplorer; break;
    case eBrowserCategoryRecorder: list = m_spContentListRecordings; break;
    case eBrowserCategoryMixRecorder: list = m_spMixHistoryList; break;
    case eBrowserCategoryHistory: list = m_spContentListHistory; break;
    case eBrowserCategoryAudioCD0: list = m_spContentListAudioCD[0]; break;
    case eBrowserCategoryAudioCD1: list = m_spContentListAudioCD[1]; break;
    case eBrowserCategoryIPod:
    {
        // Looked up with find, so a path that is not in the map leaves the list empty and adds no
        // entry to the map.
        const auto found = m_mapIPodPlaylists[0].find(path);
        if (found != m_mapIPodPlaylists[0].end())
            list = found->second;
        break;
    }
    default:
        if (isSubsetHead(category))
            list = m_spContentListCollection;
        else if (isSubsetEntry(category))
        {
            // All subset entries share this one list, which is refilled on each selection. Whoever
            // keeps a pointer to it sees its tracks change when another entry is selected.
            prepareCollectionSet(category, path, m_spContentListCollectionSet);
            list = m_spContentListCollectionSet;
        }
        break;
    }
    m_spCurrContentList = list;
    // Saved only on the way from an ordinary view into a head. Moving from artists to labels keeps
    // the first saved values; saving again there would store the forced artist column as the
    // user's own. It also has to happen before the sort call below, which replaces the control's
    // column and direction.
    if (control != nullptr && isSubsetHead(category) && !wasSortedView)
    {
        m_iSavedSortColumn = control->getSortColumn();
        m_eSavedSortDirection = control->getSortDirection();
    }

    if (m_pPageList)
    {
        // A locked list is shown read-only whatever its category says.
        const bool readOnly = view.readOnly || (list && list->isLocked());
        m_pPageList->setCurrContentList(list, DisqoraListControl::makeFlag(readOnly, view.editable, view.listCommands));
        if (control != nullptr)
        {
            // Sorting follows setCurrContentList so that it works on the new list. On leaving the
            // heads the saved sorting returns, unless no column was saved (below 0) or the saved
            // direction is 2. Example: column 3 with direction 1 is sorted again by column 3 with
            // eSortReverse; with direction 0 it would be eSortFirst.
            if (isSubsetHead(category))
                control->sort(subsetSortColumn(category), QV::KGL::DETAIL::ListControlBase::eSortFirst);
            else if (wasSortedView && m_iSavedSortColumn >= 0 && m_eSavedSortDirection != 2)
                control->sort(EContentListColumns(m_iSavedSortColumn),
                              m_eSavedSortDirection == 1 ? QV::KGL::DETAIL::ListControlBase::eSortReverse
                                                         : QV::KGL::DETAIL::ListControlBase::eSortFirst);
        }
    }
    // Undo follows the list shown; a history move adds no entry of its own.
    m_changeLog.attach(list);
    if (!m_bNavigating)
        addNavigationHistory();
    // This category has a page and controls of its own, so it returns before the general choice.
    // If that page does not exist, the general choice below applies.
    if (category == eBrowserCategoryTrackstore && m_pPageTrackstore)
    {
        setCurrPage(m_pPageTrackstore.get());
        setCurrControls(m_pControlsTrackstore.get());
        return;
    }
    // The casts give both branches of each conditional one common base type; the page classes are
    // otherwise unrelated pointer types to the compiler.
    setCurrPage(view.listPage ? static_cast<BrowserComponentBase*>(m_pPageList.get()) : m_pPageEmpty.get());
    setCurrControls(view.listPage ? static_cast<BrowserComponentBase*>(m_pControlsList.get()) : m_pControlsEmpty.get());
}

// Refills the given list with the tracks of one subset. The key is the text after the last \x07 in
// the path: for A\x07B\x07C the separator is found at 3 and the key is C. A path without a
// separator looks up the empty key, and a key that is not in the map leaves the list empty.
void BrowserFormBase::prepareCollectionSet(EBrowserCategory category, const String& path,
                                           const SmartPtr<ContentList>& list)
{
    if (!list)
        return;
    list->clear();
    const int separator = path.findLast(String(L"\x07"));
    const String key = separator >= 0 ? path.mid(separator + 1, path.getLength()) : String();
    // The map is used by reference, so the lock must last until the last track has been added. It
    // is released by hand: a return put between lock and unlock would leave it held.
    m_subsets.lock();
    const CollectionSubsets::Map& map = m_subsets.get(CollectionSubsets::kindOfCategory(category));
    const auto found = map.find(key);
    if (found != map.end())
        for (const SmartPtr<ContentEntryTrack>& track : found->second)
            list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    m_subsets.unlock();
}

// Adoption comes first, because the two start-up jobs work on a collection that is already in
// place. They only press commands, so neither runs inside this call. A null app means m_pApp.
void BrowserFormBase::onCollectionLoaded(IAppBase* app)
{
    adoptCollection(app);
    IAppBase* source = app != nullptr ? app : m_pApp;
    if (source == nullptr)
        return;
    importMusicFoldersAtStartup(source);
    checkConsistencyAtStartup(source);
}

// Can run again for another collection: the collection list, the subsets and the tree are renewed
// each time, while the playlist, purchased and recordings lists are kept once they exist.
void BrowserFormBase::adoptCollection(IAppBase* app)
{
    IAppBase* source = app != nullptr ? app : m_pApp;
    if (source == nullptr)
        return;
    // Taken off before m_spSubscribedCollection is replaced below; afterwards the old collection
    // could no longer be reached and would keep a pointer to this panel.
    if (m_spSubscribedCollection)
        m_spSubscribedCollection->removeCallbackSink(this);
    m_spContentListCollection = source->getCollectionList();
    if (m_spContentListCollection)
    {
        m_spContentListCollection->setLocked(false, true);
        m_spSubscribedCollection = m_spContentListCollection->getContentCollection();
    }
    if (!m_spContentListPlaylist && m_spListManager)
    {
        QV::GP::FileName file = source->getCollectionDir();
        file.setName("Playlist.qrb");
        // A playlist that has to be created is not written to disk here, as storeNew is false.
        m_spContentListPlaylist = loadOrCreateContentList(file, eContentListTypeSet, false, 1);
        if (m_spContentListPlaylist)
            m_spContentListPlaylist->setLocked(false, true);
    }
    if (!m_spContentListPurchased && m_spListManager)
    {
        QV::GP::FileName file = playlistsFolder();
        file.setName("Purchased Tracks.qrb");
        if (QV::GP::FileManager::existsFile(file))
            m_spContentListPurchased = m_spListManager->getContentList(file, eLoadFromFile, 1);
        // Reached both when the file does not exist and when loading it gave no list.
        if (!m_spContentListPurchased)
            m_spContentListPurchased = m_spListManager->createContentList(eContentListTypeSet, file);
    }
    if (!m_spContentListRecordings)
        m_spContentListRecordings = makeRecordingsList(source);
    // The data folders are settled by now: a history made before them gets its file.
    if (!m_spContentListHistory || m_spContentListHistory->getFileName().getFull().empty())
        m_spContentListHistory = makeHistoryList();
    // onTreeSelect fills a subset entry's list from m_subsets, so they have to match the new
    // collection before the tree is rebuilt and a node is selected.
    m_subsets.rebuild(m_spContentListCollection);
    loadAudioCDLists();
    if (m_pTree != nullptr)
    {
        m_pTree->onCollectionLoaded();
        m_pTree->buildCollectionTree();
        m_pTree->selectTreeNode(String(L"$COLLECTION"), true, false, true);
    }
    // Subscribed again only after lists, subsets and tree are set up, so the panel does not take
    // callbacks from the collection while they are half replaced.
    if (m_spSubscribedCollection)
        m_spSubscribedCollection->addCallbackSink(this);
    m_bCollectionLoaded = true;
    if (Settings* settings = source->getSettings())
        applyShortcuts(*settings);
    if (m_pShortCuts != nullptr)
        m_pShortCuts->cacheShortcuts();
}

SmartPtr<ContentList> BrowserFormBase::makeRecordingsList(IAppBase* app)
{
    if (!m_spListManager)
        return SmartPtr<ContentList>();
    // The list shows what lies in the recordings folder now; its file is never read or written.
    QV::GP::FileName file = app->getCollectionDir();
    file.setName("Recording.qrb");
    SmartPtr<ContentList> list = m_spListManager->createContentList(eContentListTypeSet, file);
    if (!list)
        return list;
    // Switched off before the folder's tracks are added, so that filling the list cannot lead to
    // its file being written.
    list->setStorageEnabled(false);
    const QV::GP::FileName folder = app->getRecordingsDir();
    DisqoraFileTypes* types = app->getFileTypes();
    // Without file types, a folder path or the folder itself the list stays empty but is still
    // returned, so listClosedRecordings has a list to add to later.
    if (types != nullptr && !folder.getFull().empty() && QV::GP::FileManager::existsDir(folder))
        list->addDirectory(folder, -1, false, types->m_hGroupTracks);
    return list;
}

// Only queues the name. listClosedRecordings takes it from there and does the work on the list.
void BrowserFormBase::onRecordingFileClosed(const QV::GP::FileName& file)
{
    // The recorder closes files on its own thread at a split: the list is the main thread's.
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_closedRecordings.push_back(file);
}

// Must be called on the main thread, which owns the recordings list.
void BrowserFormBase::listClosedRecordings()
{
    std::vector<QV::GP::FileName> closed;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // The swap empties the queue in one short step, so the recorder's thread does not wait for
        // the lock while entries are created and looked up below.
        closed.swap(m_closedRecordings);
    }
    // Listed only once whole: what the list offers to the collection's jobs is never a file still
    // being written. A recording's entry is the collection's when it has one.
    for (const QV::GP::FileName& file : closed)
    {
        if (!m_spContentListRecordings)
            return;
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_pApp, eContentEntryTypeTrack);
        auto* track = dynamic_cast<ContentEntryTrack*>(entry.get());
        // A file that the new entry does not accept is skipped, and the others are still listed.
        if (track == nullptr || !track->setFileName(file))
            continue;
        // The primary key is asked for after setFileName, once the entry stands for this file.
        // Only a recording that the collection does not know gets its file name as title.
        if (!m_spCollectionManager || !m_spCollectionManager->resolveContentEntry(entry->getPrimaryKey()))
            track->setTitle(String(file.getNameBody().c_str()));
        m_spContentListRecordings->add(entry, -1, false, false, true);
    }
}

void BrowserFormBase::importMusicFoldersAtStartup(IAppBase* app)
{
    // Through the mappable command, so that the import runs in the frame's pass over the
    // commands, after the start-up, like a press of the command.
    Settings* settings = app->getSettings();
    Value value;
    // A missing setting counts as off: getEntry then returns false and the value is not looked at.
    if (settings != nullptr && settings->getEntry(String("Browser.ImportMusicFolderAtStartup"), value) &&
        value.getBool())
        pressCommand(kCmdTreeImportMusicFolders);
}

void BrowserFormBase::checkConsistencyAtStartup(IAppBase* app)
{
    // Like the music folders' import: the check and its report run after the start-up, as the
    // "Check Consistency" command runs them.
    Settings* settings = app->getSettings();
    Value value;
    if (settings != nullptr && settings->getEntry(String("Consistency.Check.Startup"), value) && value.getBool())
        pressCommand(kCmdCheckConsistency);
}

// Imitates a press of a mapped control: value 1 plus a dirty mark, which the frame's pass over the
// commands picks up. The command's work is not done by the time this returns.
void BrowserFormBase::pressCommand(unsigned id)
{
    Control* control = m_pControlManager != nullptr ? m_pControlManager->getControlByID(id) : nullptr;
    // A control already at 1 has a press pending, so a second call before it is handled adds
    // nothing.
    if (control == nullptr || control->getValue(0) == 1)
        return;
    // The value is set before the dirty mark, so that whoever reacts to the mark already finds the
    // 1.
    control->setValueSilent(0, 1);
    control->setDirty(0, kChangeMaskAll);
}

} // namespace Base::GUI::Browser

namespace Base::GUI::Browser
{

// Needs a list manager, which loadContentList has checked before it calls this. It has to be
// called before getContentList starts the read, so that the indicator is registered as a sink by
// then.
void BrowserFormBase::showBackgroundLoad(const QV::GP::FileName& file)
{
    ProgressIndicator* indicator = m_pApp != nullptr ? m_pApp->getProgressIndicator() : nullptr;
    if (indicator == nullptr)
        return;
    // Shows the file's progress on the progress strip while the background thread reads it and
    // goes, deleting itself, when the file is read.
    const String label(("Caching " + file.getName() + "...").c_str());
    auto* progress = new ProgressIndicatorEntrySerialize(indicator, m_spListManager, true, label, file);
    Log::logf(Log::eDebug, "ProgressIndicatorEntrySerialize (%08xh) created !", logAddress(progress));
    m_spListManager->addCallbackSink(progress);
}

// Loads a list by one of two ways: a mix file through loadMixList, where the option arguments play
// no part, and other files through the list manager. A file that does not exist gives an empty
// pointer.
SmartPtr<ContentList> BrowserFormBase::loadContentList(const QV::GP::FileName& file, bool asSet, bool inBackground,
                                                       bool verify, unsigned userValue, bool* cancelled,
                                                       bool withDialog, bool reload)
{
    SmartPtr<ContentList> list;
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    // determineType writes the type into its argument, so it works on a copy of the caller's
    // constant name.
    QV::GP::FileName typed(file);
    QV::GP::FileTypeManager::determineType(typed);
    // The null test on the handle matters: without it a file whose type is null as well would
    // compare equal and be read as a mix.
    const bool mix = types != nullptr && types->m_hTypeQRW != nullptr && typed.getType() == types->m_hTypeQRW;
    if (mix)
    {
        if (QV::GP::FileManager::existsFile(file))
            list = loadMixList(file);
    }
    else if (m_spListManager && QV::GP::FileManager::existsFile(file))
    {
        // Example: selectContentList(file, true) passes asSet false, inBackground true, verify
        // true and reload false, which gives eLoadFromFile, eLoadAcceptNewer, eLoadAsList,
        // eLoadAsync and eLoadQueueVerify.
        int options = eLoadFromFile | eLoadAcceptNewer;
        if (!asSet)
            options |= eLoadAsList;
        if (inBackground)
            options |= eLoadAsync;
        if (verify)
            options |= eLoadQueueVerify;
        if (reload)
            options |= eLoadForce;
        // A list the cache holds is not read again: nothing to show while it is read.
        const bool cached = m_spListManager->isContentListCached(file);
        if (inBackground && !cached)
            showBackgroundLoad(file);
        else if (!inBackground && withDialog && !cached)
        {
            // The only place that writes *cancelled. On the other paths, such as a cached list or
            // a mix, it keeps the caller's value, so the caller has to set it to false first.
            const bool completed = doLoadListDialog(file, userValue, cancelled != nullptr);
            if (cancelled != nullptr)
                *cancelled = !completed;
        }
        list = m_spListManager->getContentList(file, options, userValue);
    }
    if (m_pTree != nullptr)
        m_pTree->updatePlaylistIcon(list);
    return list;
}

// A new list is created under the same file name whenever loading gives none, be it that the file
// is missing or could not be loaded. storeNew decides whether the new list is written at once.
SmartPtr<ContentList> BrowserFormBase::loadOrCreateContentList(const QV::GP::FileName& file, EContentListTypes kind,
                                                               bool storeNew, unsigned userValue)
{
    SmartPtr<ContentList> list =
        loadContentList(file, kind == eContentListTypeSet, false, true, userValue, nullptr, true, false);
    if (!list && m_spListManager)
    {
        list = m_spListManager->createContentList(kind, file);
        if (list && storeNew)
        {
            list->setDirty(EContentListDirtyState(1));
            m_spListManager->storeContentList(file, false);
        }
    }
    return list;
}

SmartPtr<ContentList> BrowserFormBase::loadMixList(const QV::GP::FileName& file)
{
    // A store of its own that leaves the application's controls alone, so that the mix being
    // played or recorded, and what the mix recorder shows of it, stay as they are. Its list goes
    // with the store: the caller gets a copy, which no list manager holds, so nothing ever writes
    // it back over the mix file.
    recording::AudioControlAutomate store;
    SmartPtr<ContentList> list;
    // The list is copied while the store still holds the original. If init or load fails, or there
    // is no history, the result is an empty pointer.
    if (store.init(m_pApp, false) && store.load(file))
        if (SmartPtr<ContentListHistory> history = store.getMixHistoryList())
            list = history->copy(false);
    // Runs on every path, also after a failed init or load, and only once the copy has been made.
    store.deinit();
    return list;
}

// Fills m_spContentListUser, the list that onTreeSelect shows for playlists and mixes, so it has
// to run before the node's selection is handled. A failed load leaves the member empty, not on the
// earlier list.
SmartPtr<ContentList> BrowserFormBase::selectContentList(const QV::GP::FileName& file, bool inBackground)
{
    m_spContentListUser = loadContentList(file, false, inBackground, true, 0, nullptr, false, false);
    return m_spContentListUser;
}

// Refills the one explorer list in place, so the pointer stays the same from one path to the next.
// Folders and volumes add their track files; another name is loaded as a list and its entries are
// added.
SmartPtr<ContentList> BrowserFormBase::selectExplorerPath(const QV::GP::FileName& name)
{
    if (!m_spContentListExplorer)
        return m_spContentListExplorer;
    // Cleared before anything is loaded, so a file that cannot be read shows an empty list and not
    // the tracks of the previous path.
    m_spContentListExplorer->clear();
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    if (name.getMode() == QV::GP::FileName::eMODE_DIR || name.getMode() == QV::GP::FileName::eMODE_VOLUME)
    {
        if (types != nullptr)
            m_spContentListExplorer->addDirectory(name, -1, false, types->m_hGroupTracks);
    }
    else if (SmartPtr<ContentList> list = loadContentList(name, false, false, true, 0, nullptr, false, false))
        m_spContentListExplorer->addContentList(list, -1, false, false, false);
    return m_spContentListExplorer;
}

} // namespace Base::GUI::Browser
