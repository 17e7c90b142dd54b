// The browser panel in the lower part of the main window: the category tree in the left column,
// the page area (the list page or an empty page) to the right, the splitter between them and a
// message label for the log's errors and warnings. It owns the browser's lists, chooses the list
// and page for every tree selection, acts on the browser's mappable commands once per frame and
// refreshes its parts. Everything runs on the user-interface thread; log lines and deck changes
// that arrive on other threads are kept and taken over in the next update.
#pragma once

#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/BrowserStdTreeCallbackSink.h"
#include "Base/GUI/Browser/BrowserTreeOwner.h"
#include "Base/GUI/Browser/CollectionSubsets.h"
#include "Base/GUI/Controls/SplitterControlSink.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "Base/GUI/Progress/ProgressDialogSink.h"
#include "app/api/BrowserFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "collection/ContentCollectionSink.h"
#include "collection/ContentList.h"
#include "collection/ContentListChangeLog.h"
#include "collection/ContentListManagerSink.h"
#include "controls/ControlSink.h"
#include "foundation/LogSink.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "recording/AudioRecorderSink.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class ContentCollectionManager;
class RemovableDrives;
class ContentListManager;
class ProgressIndicator;
class SearchExpression;

namespace QV::KGL
{
class LabelControl;
class PanelSubFormControl;
class TabSubFormControl;
} // namespace QV::KGL

namespace Base::GUI::Controls
{
class SplitterControl;
}

namespace Base::GUI::Browser
{

class BrowserContextMenus;
class BrowserControlsTrackEdit;
class BrowserControlsList;
class BrowserPageList;
class BrowserProgressForm;
class BrowserPageTrackEdit;
class BrowserPageTrackstore;
class BrowserControlsTrackstore;
class BrowserShortCutsForm;
class BrowserPreListen;
class BrowserSearch;
class CollectionDialogs;

class BrowserFormBase : public Panels::TooltipFormBase,
                        public ::BrowserFormBase,
                        public BrowserStdTreeCallbackSink,
                        public BrowserTreeOwner,
                        private ControlSink,
                        private IAppBaseSink,
                        private ContentCollectionSink,
                        private SplitterControlSink,
                        private Progress::ProgressDialogSink,
                        private ContentListManagerSink,
                        private recording::AudioRecorderSink,
                        private LogSink
{
public:
    static constexpr uint32_t kPanelForm = 56;
    static constexpr uint32_t kTreeForm = 17;
    static constexpr uint32_t kEmptyPageForm = 9;
    static constexpr uint32_t kListPageForm = 57;
    static constexpr uint32_t kTrackEditPageForm = 3;
    static constexpr uint32_t kTrackEditControlsForm = 22;
    static constexpr uint32_t kEmptyControlsForm = 21;
    static constexpr uint32_t kListControlsForm = 19;
    static constexpr uint32_t kTrackstorePageForm = 15;
    static constexpr uint32_t kTrackstoreControlsForm = 90;
    // The tree form's host of the button bars, beside the tree.
    static constexpr uint32_t kControlsHost = 9;
    // Controls of the panel form.
    static constexpr uint32_t kPagesHost = 2;
    static constexpr uint32_t kSplitter = 3;
    static constexpr uint32_t kLeftColumn = 4;
    static constexpr uint32_t kProgressHost = 6;
    static constexpr uint32_t kShortCutsHost = 5;
    static constexpr uint32_t kMessageLabel = 8;
    static constexpr int kMessageBlinkUpdates = 250;
    // Controls of the left column's form whose embedded forms are browser parts of their own
    // (the pre-listen player and the navigation buttons), made by their registered class ids.
    static constexpr uint32_t kComponentA = 5;
    static constexpr uint32_t kComponentB = 10;
    static constexpr uint32_t kSearchHost = 4;

    explicit BrowserFormBase(IAppBase* app);
    ~BrowserFormBase() override;

    bool create(uint32_t resourceID) override;
    void deInit() override;
    virtual void postInitSubForms();
    virtual void reloadForm();
    virtual void update(bool force);
    virtual void resized();
    void resize(QV::GP::Point size) override;

    void setCurrPage(BrowserComponentBase* page);
    // The button bar beside the tree; null means the empty bar.
    void setCurrControls(BrowserComponentBase* bar);
    bool addControls(BrowserComponentBase* bar);
    bool addPage(BrowserComponentBase* page);
    bool removePage(BrowserComponentBase* page);
    void removeAllPages();
    // The parts the main window's layout switches; each lays the panel out again.
    void showListHeader(bool show);
    void showShortcutBar(bool show);
    void showProgressBar(bool show);
    void showTreeSection(bool show);
    void showControls(bool show);
    bool isShortcutBarShown() const { return (m_uLayoutFlags & kLayoutFavorites) != 0; }
    bool isProgressBarShown() const { return (m_uLayoutFlags & kLayoutProgress) != 0; }
    bool isTreeSectionShown() const { return m_bShowTreeSection; }
    bool areControlsShown() const { return m_bShowControls; }
    bool isListHeaderShown() const { return m_bShowListHeader; }

    // Tree listener: the list, flags and page of a selected node.
    void onTreeSelect(const String& path, EBrowserCategory category) override;

    // Tree owner.
    CollectionSubsets* getCollectionSubsets() override { return &m_subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return m_spCurrContentList; }
    bool saveContentList(const QV::GP::FileName& file, bool queued) override;
    // The key of a file among the queued stores: its full path in lower case.
    static std::string storeKey(const QV::GP::FileName& file);
    // The menu of the current category at the point of the form; false when it has none.
    bool showContextMenu(const QV::GP::Point& point, bool tree, QV::KGL::Form* form) override;
    BrowserContextMenus* getContextMenus() const { return m_pContextMenus.get(); }

    // The browser's commands, acted on in the main window's pass over the class-1 sinks.
    void onControlValueChanged(Control* control, int channel) override;

    // Track editing: the editor page in place of the list page, and back.
    void enterTrackEditMode(bool selectedOnly, bool locationEditable);
    void leaveTrackEditMode();
    bool isTrackEditMode() const { return m_bTrackEditMode; }
    // Writes the tags of the list's tracks behind a progress window; true when every file was
    // written and no file's type refused the tags.
    bool writeFileTags(const SmartPtr<ContentList>& list);

    BrowserShortCutsForm* getShortCutsForm() const { return m_pShortCuts; }
    // The favorites as the settings keep them ("Browser.Shortcuts"), and back.
    void applyShortcuts(const Settings& settings);
    void writeShortcuts(Settings& settings) const;
    BrowserPageTrackEdit* getPageTrackEdit() const { return m_pPageTrackEdit.get(); }
    BrowserControlsTrackEdit* getControlsTrackEdit() const { return m_pControlsTrackEdit.get(); }
    // The commands the application runs by command id, on the main thread.
    void importDirectoryDialog() override;
    void importMusicFolders() override;
    void treeExport() override;
    void printList() override;
    void exportTrackList() override;
    void checkConsistency() override;
    void relocate(bool selectedOnly) override;
    void importITunes() override;
    void createPlaylist() override;
    void renamePlaylist() override;
    void importCollection() override;
    void deleteTracks() override;
    void clearList() override;
    void deletePlaylist() override;
    void searchInPlaylists() override;
    void showInExplorer() override;
    ::BrowserShortCutsForm* getShortCuts() override;
    void preDestroyWindow() override;
    BrowserPageTrackstore* getPageTrackstore() const { return m_pPageTrackstore.get(); }
    BrowserControlsTrackstore* getControlsTrackstore() const { return m_pControlsTrackstore.get(); }

    // Imports a folder's track files into a list at a position (-1 appends) with the progress
    // window; the tracks added, or -1 when the user cancelled.
    int doImportDirectoryDialog(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& target,
                                int position, bool recursive);
    // Merges a collection file into a list behind a progress window without cancel.
    bool doImportQRBDialog(const QV::GP::FileName& file, const String& title, SmartPtr<ContentList>& target);
    // The modal load of one list file into the list manager's cache; false when cancelled.
    bool doLoadListDialog(const QV::GP::FileName& file, unsigned userValue, bool cancellable);
    // The progress strip follows the background thread's read of one list file.
    void showBackgroundLoad(const QV::GP::FileName& file);
    // Copies the stripe files of a folder into the stripe store behind a progress window.
    bool doImportStripesDialog(const QV::GP::FileName& folder, const String& title);
    bool doExportListDialog(const QV::GP::FileName& folder, SmartPtr<ContentList>& list);
    bool doPrintListDialog(const QV::GP::FileName& folder, SmartPtr<ContentList>& list);
    bool doCheckConsistencyDialog(SmartPtr<ContentList>& list, bool report);
    bool doRelocateDialog(SmartPtr<ContentList>& list, bool collection);
    // Playlists: a new empty playlist file named by the user in the folder of name (the playlists
    // folder when null); the lock of the shown list; one list into another at a position.
    bool createUserContentList(const QV::GP::FileName* name, SmartPtr<ContentList>& out) override;
    bool doEnterStringDialog(const String& prompt, String& text);
    void toggleContentListLock();
    bool addContentList(SmartPtr<ContentList>& target, SmartPtr<ContentList>& source, int position, bool overwrite,
                        bool selectedOnly, bool newImport) override;
    // Loads every playlist file below the playlists folder into the list manager's cache; false
    // when the user cancelled.
    bool loadAllUserLists();
    // Selects the tree node that shows the list; false when none does.
    bool selectContentList(const SmartPtr<ContentList>& list);
    // The question before tracks are removed in a view of that category.
    static const char* deleteTracksQuestion(EBrowserCategory category);
    // A playlist's tree path after its file's name body changed: cut before the last old body.
    static String renamedTreePath(const String& path, const std::string& oldBody, const std::string& newBody);
    // The dialogs of the collection commands; without them those commands do nothing.
    void setCollectionDialogs(CollectionDialogs* dialogs) { m_pCollectionDialogs = dialogs; }

    BrowserStdTree* getTree() const { return m_pTree; }
    // The progress strip, the application's progress indicator; null when the skin has none.
    BrowserProgressForm* getProgress() const { return m_pProgress; }
    ProgressIndicator* getProgressIndicator() const;
    // The pre-listen player the track list's pre-listen requests go to; null while there is none.
    void setPreListen(BrowserPreListen* player) { m_pPreListen = player; }
    BrowserPreListen* getPreListen() const { return m_pPreListen; }
    BrowserPageList* getPageList() const { return m_pPageList.get(); }
    BrowserComponentBase* getCurrPage() const { return m_pCurrPage; }
    BrowserComponentBase* getCurrControls() const { return m_pCurrControls; }
    BrowserControlsList* getControlsList() const { return m_pControlsList.get(); }
    BrowserComponentBase* getEmptyPage() const { return m_pPageEmpty.get(); }
    Controls::SplitterControl* getSplitter() const { return m_pSplitter; }
    EBrowserCategory getCurrCategory() const override { return m_eCurrCategory; }
    // The list the list page shows while it is the current page; null otherwise.
    SmartPtr<ContentList> getPageListList() const override;
    const SmartPtr<ContentList>& getSearchList() const { return m_spContentListSearch; }
    const SmartPtr<ContentList>& getCollectionList() const { return m_spContentListCollection; }
    const SmartPtr<ContentList>& getCurrentPlaylist() const { return m_spContentListPlaylist; }
    SmartPtr<ContentList> getContentListHistory() const override { return m_spContentListHistory; }
    void showInvisibleTrack(const SmartPtr<ContentEntry>& entry) override;
    // The file of this run's play history: "History" in the playlists folder, named after the
    // application and the moment it is asked for; empty without a playlists folder.
    QV::GP::FileName makeHistoryFileName() const;
    void setCurrentPlaylist(const SmartPtr<ContentList>& list) { m_spContentListPlaylist = list; }
    QV::KGL::LabelControl* getMessageLabel() const { return m_pMessageLabel; }
    int getMessageBlink() const { return m_iMessageBlink; }
    bool isCollectionLoaded() const { return m_bCollectionLoaded; }

    // The settings of the panel and its parts, in their order.
    void readSettings(const Settings& settings);
    void writeSettings(Settings& settings);

    // Back and forward: the shown list's last edit undone or redone first, else the nodes
    // visited, in the order visited.
    bool canNavigate(bool forward) const;
    void navigate(bool forward);
    void addNavigationHistory();
    const std::vector<String>& getNavigationHistory() const { return m_vecNavigationHistory; }
    int getNavigationIndex() const { return m_iNavigationIndex; }
    // Closes the edits made since the last call as one step of undo.
    void onOperationCompleted();

    // The info line under the tree for the list; empty for none. Refreshed in every update.
    void showInfo(const SmartPtr<ContentList>& list);
    // "120 songs, 7.5 hours, 3.2 GB"; ">" before the time when a track's play time is unknown.
    // The compact form, for a narrow line: short units, no tenths from 100 on ("2656 h").
    static std::string infoText(const ContentList& list, bool compact = false);
    // Shows the file of the shown list's last selected track in the file manager; false when
    // there is no such track or nothing could show it. Command 13034 (showInExplorer).
    bool revealSelectedTrack();

    // Search over lists; each returns the hits. Into the search results (shown by selecting
    // "$SEARCH"), or selected in place: the list shown, then the collection unless the list
    // shown is a collection view already.
    int search(const SearchExpression& expression, bool inCurrentList, bool inCollection, bool selectInPlace,
               bool clearResults);
    int search(SmartPtr<ContentList>& list, const SearchExpression& expression, bool selectInPlace,
               bool clearResults);
    int searchAll(const SearchExpression& expression, bool selectInPlace, bool clearResults);
    // Search as you type: every search of one typing runs over the list shown when it began (a
    // copy when that was the search results), and ending it may show that list again.
    void beginTypedSearch();
    int typedSearch(const SearchExpression& expression);
    void endTypedSearch(bool restore);
    BrowserSearch* getSearch() const { return m_pSearch; }
    // Loads or finds the list stored in a file (a mix file gives its track list); null when the
    // file is missing or unreadable. With the dialog (and not in the background), a file the list
    // manager does not hold yet is read in a modal "Loading ..." window, which offers Cancel when
    // `cancelled` is given and reports it there. In the background the progress strip shows
    // "Caching ..." while the file is read.
    SmartPtr<ContentList> loadContentList(const QV::GP::FileName& file, bool asSet, bool inBackground, bool verify,
                                          unsigned userValue, bool* cancelled, bool withDialog, bool reload);
    // As loadContentList with its dialog; a file that cannot be loaded gives a new empty list of
    // the kind, stored at once when storeNew is set.
    SmartPtr<ContentList> loadOrCreateContentList(const QV::GP::FileName& file, EContentListTypes kind, bool storeNew,
                                                  unsigned userValue);
    // The tracks of a mix file as its mix history shows them (start, length and deck of each);
    // null when the file cannot be read.
    SmartPtr<ContentList> loadMixList(const QV::GP::FileName& file);
    // The playlist or mix of a file as the list of the tree's playlist nodes.
    SmartPtr<ContentList> selectContentList(const QV::GP::FileName& file, bool inBackground) override;
    // The explorer's list refilled from a folder's track files or a list file's entries.
    SmartPtr<ContentList> selectExplorerPath(const QV::GP::FileName& name) override;
    const SmartPtr<ContentList>& getUserList() const { return m_spContentListUser; }
    const SmartPtr<ContentList>& getExplorerList() const { return m_spContentListExplorer; }
    const SmartPtr<ContentList>& getMixHistoryList() const { return m_spMixHistoryList; }
    const SmartPtr<ContentList>& getRecordingsList() const { return m_spContentListRecordings; }

    // The list of a collection subset entry (5, 7, 9, 11), refilled from the subset maps.
    void prepareCollectionSet(EBrowserCategory category, const String& path, const SmartPtr<ContentList>& list);

    // Removable media: the drive index of an audio CD's volume (-1 for none), the lists of the
    // audio-CD drives and of the music player's playlist nodes.
    static constexpr unsigned kAudioCDLists = 2;
    void initAudioCDIndices();
    int getAudioCDIndexFromVolume(const QV::GP::FileName& file) const;
    const SmartPtr<ContentList>& getAudioCDList(unsigned index) const { return m_spContentListAudioCD[index % kAudioCDLists]; }
    SmartPtr<ContentList> createIPodContentlist(unsigned iPod, const String& path) override;
    void removeIPodPlaylist(unsigned iPod) override;
    const std::map<String, SmartPtr<ContentList>>& getIPodPlaylists(unsigned iPod) const
    {
        return m_mapIPodPlaylists[iPod % kAudioCDLists];
    }

    // Application listener (also called by the tests).
    void onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume) override;
    // The collection loaded: its lists adopted, then the start-up check when the settings ask for it.
    void onCollectionLoaded(IAppBase* app) override;
    // The panel takes the loaded collection's lists; a panel made after the load adopts them so.
    void adoptCollection(IAppBase* app);
    void onDeckEntryChanged(IAppBase* app, int deck, SmartPtr<ContentEntry>& entry) override;

protected:
    IAppBase* m_pApp;
    ControlManager* m_pControlManager = nullptr;
    std::unique_ptr<BrowserComponentBase> m_pPageEmpty;
    std::unique_ptr<BrowserPageList> m_pPageList;
    std::unique_ptr<BrowserPageTrackEdit> m_pPageTrackEdit;
    std::unique_ptr<BrowserControlsTrackEdit> m_pControlsTrackEdit;
    std::unique_ptr<BrowserContextMenus> m_pContextMenus;
    std::unique_ptr<BrowserComponentBase> m_pControlsEmpty;
    std::unique_ptr<BrowserControlsList> m_pControlsList;
    SmartPtr<ContentList> m_spContentListPurchased;
    std::unique_ptr<BrowserPageTrackstore> m_pPageTrackstore;
    std::unique_ptr<BrowserControlsTrackstore> m_pControlsTrackstore;

private:
    void onSplitterRatioChanged(float ratio) override;
    // The tree form's parts from its height and the switches of the tree and the button bars.
    void layoutTreeSection();
    // The jobs of the panel's own progress windows, on their worker threads.
    void onProgressDialogRun(Progress::ProgressDialog* dialog) override;
    void onLog(const LogEntry& entry) override;
    // A queued store of a list left behind has ended, on the list manager's thread.
    void onContentListSerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                                const QV::GP::FileName& file, bool writing, bool success) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    void onSettingsRetrieve(IAppBase* app, Settings& settings) override;
    void onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry) override;
    void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry) override;
    void onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                         EContentEntryProperties property, const Value& oldValue) override;
    void onContentCollectionEntryReplace(SmartPtr<ContentEntry>&, SmartPtr<ContentEntry>&) override {}
    void showPendingMessages();
    // Hides the current page or bar and shows the part in its host.
    static void activatePart(BrowserComponentBase*& current, BrowserComponentBase* part,
                             QV::KGL::TabSubFormControl* host);
    void importMusicFoldersAtStartup(IAppBase* app);
    void checkConsistencyAtStartup(IAppBase* app);
    // Sets a command control as a press does, unless it is pressed already.
    void pressCommand(unsigned id);
    // The recordings folder's track files as the list of "Audio Recordings"; never stored.
    SmartPtr<ContentList> makeRecordingsList(IAppBase* app);
    // A recording's file is whole, on the thread that closed it: the next update lists it.
    void onRecordingFileClosed(const QV::GP::FileName& file) override;
    // Main thread: the recordings closed since the last update join the recordings list.
    void listClosedRecordings();
    QV::GP::FileName playlistsFolder() const;
    // The run's history list: the play cursor's when it has one already, else a new one for the
    // file of makeHistoryFileName (in memory only without a list manager or playlists folder).
    SmartPtr<ContentList> makeHistoryList();
    void addToPlaylist(const SmartPtr<ContentList>& source, bool asNext, bool selectedOnly);
    // "Edit/Delete Last Recorded Track": the recordings shown with their last one selected, then
    // the track editor on it or the delete command (which asks first).
    void showLastRecording(bool edit);
    void subscribeControls(bool on);
    RemovableDrives* removableDrives() const;
    void loadAudioCDLists();
    void updateTrackstoreDownloads();
    // The left column's parts made by class id: the two components and the search field.
    std::array<BrowserComponentBase*, 3> columnParts() const;
    void runCommand(Control* control, unsigned channel, int value);
    int searchLists(SmartPtr<ContentList> current, EBrowserCategory category, const SearchExpression& expression,
                    bool inCollection, bool selectInPlace, bool clearResults);

    static constexpr uint32_t kLayoutProgress = 1;
    static constexpr uint32_t kLayoutFavorites = 2;
    // The progress strip shows from the start, the favorites bar once a layout asks for it.
    uint32_t m_uLayoutFlags = kLayoutProgress;
    bool m_bShowTreeSection = true;
    bool m_bShowControls = true;
    bool m_bShowListHeader = true;
    // The parts the last trace line told, so that a layout pass that changes none stays quiet.
    int m_iLoggedParts = -1;
    bool m_bInUpdate = false;
    std::recursive_mutex m_csUpdate;
    SmartPtr<ContentCollectionManager> m_spCollectionManager;
    SmartPtr<ContentListManager> m_spListManager;
    EBrowserCategory m_eCurrCategory = eBrowserCategoryNone;
    Controls::SplitterControl* m_pSplitter = nullptr;
    QV::KGL::TabSubFormControl* m_pPagesHost = nullptr;
    QV::KGL::PanelSubFormControl* m_pLeftColumn = nullptr;
    QV::KGL::LabelControl* m_pMessageLabel = nullptr;
    BrowserShortCutsForm* m_pShortCuts = nullptr;
    int m_iMessageBlink = 0;
    BrowserStdTree* m_pTree = nullptr;
    BrowserPreListen* m_pPreListen = nullptr;
    BrowserComponentBase* m_pCurrPage = nullptr;
    std::vector<BrowserComponentBase*> m_vecPages;
    // The left column's parts; they belong to their sub-form controls.
    BrowserComponentBase* m_pComponentA = nullptr;
    BrowserComponentBase* m_pComponentB = nullptr;
    // The search field; it belongs to its sub-form control.
    BrowserSearch* m_pSearch = nullptr;
    // Where a typed search began.
    SmartPtr<ContentList> m_spTypedOrigin;
    EBrowserCategory m_eTypedOriginCategory = eBrowserCategoryNone;
    String m_typedOriginPath;
    // Belongs to its sub-form control.
    BrowserProgressForm* m_pProgress = nullptr;
    QV::KGL::TabSubFormControl* m_pControlsHost = nullptr;
    BrowserComponentBase* m_pCurrControls = nullptr;
    std::vector<BrowserComponentBase*> m_vecControls;
    bool m_bCollectionLoaded = false;
    bool m_bTrackEditMode = false;
    bool m_bSettingsRead = false;
    float m_fSplitterRatio = 0.25f;
    int m_iSavedSortColumn = -1;
    int m_eSavedSortDirection = 2;
    SmartPtr<ContentList> m_spCurrContentList;
    SmartPtr<ContentList> m_spContentListPlaylist;
    SmartPtr<ContentList> m_spContentListSearch;
    SmartPtr<ContentList> m_spContentListHistory;
    SmartPtr<ContentList> m_spContentListExplorer;
    SmartPtr<ContentList> m_spContentListCollection;
    SmartPtr<ContentList> m_spContentListCollectionSet;
    SmartPtr<ContentList> m_spContentListUser;
    SmartPtr<ContentList> m_spContentListRecordings;
    SmartPtr<ContentList> m_spMixHistoryList;
    std::map<String, int> m_mapAudioCDIndices;
    SmartPtr<ContentList> m_spContentListAudioCD[kAudioCDLists];
    std::map<String, SmartPtr<ContentList>> m_mapIPodPlaylists[kAudioCDLists];
    SmartPtr<ContentCollection> m_spSubscribedCollection;
    CollectionSubsets m_subsets;
    bool m_bControlsSubscribed = false;
    CollectionDialogs* m_pCollectionDialogs = nullptr;
    std::vector<String> m_vecNavigationHistory;
    int m_iNavigationIndex = -1;
    bool m_bNavigating = false;
    ContentListChangeLog m_changeLog;
    // A collection folder changed to one that holds another collection.
    void moveCollectionTo(const QV::GP::FileName& folder);
    // Handed over from other threads.
    std::mutex m_pendingLock;
    std::vector<String> m_pendingMessages;
    // The files of the stores queued when their lists were left, until each store ends (lower-case
    // full paths), and the names of the lists whose store failed, for the next update to show.
    std::set<std::string> m_queuedStores;
    std::vector<std::string> m_failedStores;
    // Recordings closed on the recorder's threads, for the next update to list.
    std::vector<QV::GP::FileName> m_closedRecordings;
    std::atomic<bool> m_bDecksChanged{false};
    std::atomic<bool> m_bCollectionChanged{false};
};

} // namespace Base::GUI::Browser
