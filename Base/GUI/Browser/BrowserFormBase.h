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
#include "app/api/BrowserFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "collection/ContentCollectionSink.h"
#include "collection/ContentList.h"
#include "controls/ControlSink.h"
#include "foundation/LogSink.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ContentCollectionManager;
class ContentListManager;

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

class BrowserControlsList;
class BrowserPageList;
class BrowserPreListen;

class BrowserFormBase : public QV::KGL::Form,
                        public ::BrowserFormBase,
                        public BrowserStdTreeCallbackSink,
                        public BrowserTreeOwner,
                        private ControlSink,
                        private IAppBaseSink,
                        private ContentCollectionSink,
                        private SplitterControlSink,
                        private LogSink
{
public:
    static constexpr uint32_t kPanelForm = 56;
    static constexpr uint32_t kTreeForm = 17;
    static constexpr uint32_t kEmptyPageForm = 9;
    static constexpr uint32_t kListPageForm = 57;
    static constexpr uint32_t kEmptyControlsForm = 21;
    static constexpr uint32_t kListControlsForm = 19;
    // The tree form's host of the button bars, beside the tree.
    static constexpr uint32_t kControlsHost = 9;
    // Controls of the panel form.
    static constexpr uint32_t kPagesHost = 2;
    static constexpr uint32_t kSplitter = 3;
    static constexpr uint32_t kLeftColumn = 4;
    static constexpr uint32_t kMessageLabel = 8;
    static constexpr int kMessageBlinkUpdates = 250;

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
    void showListHeader(bool show);

    // Tree listener: the list, flags and page of a selected node.
    void onTreeSelect(const String& path, EBrowserCategory category) override;

    // Tree owner.
    CollectionSubsets* getCollectionSubsets() override { return &m_subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return m_spCurrContentList; }
    bool saveContentList(const QV::GP::FileName& file, bool queued) override;
    bool showContextMenu(const QV::GP::Point&, bool, QV::KGL::Form*) override { return false; }

    // The browser's commands, acted on in the main window's pass over the class-1 sinks.
    void onControlValueChanged(Control* control, int channel) override;

    // The commands the application runs by command id, on the main thread.
    void importDirectoryDialog() override;
    void importMusicFolders() override;
    void treeExport() override;
    void printList() override;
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
    BrowserShortCutsForm* getShortCuts() override { return nullptr; }

    // Imports a folder's track files into a list at a position (-1 appends) with the progress
    // window; the tracks added, or -1 when the user cancelled.
    int doImportDirectoryDialog(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& target,
                                int position, bool recursive);
    // After a command changed lists: the shown list and the tree catch up.
    void onOperationCompleted();

    BrowserStdTree* getTree() const { return m_pTree; }
    // The pre-listen player the track list's pre-listen requests go to; null while there is none.
    void setPreListen(BrowserPreListen* player) { m_pPreListen = player; }
    BrowserPreListen* getPreListen() const { return m_pPreListen; }
    BrowserPageList* getPageList() const { return m_pPageList.get(); }
    BrowserComponentBase* getCurrPage() const { return m_pCurrPage; }
    BrowserComponentBase* getCurrControls() const { return m_pCurrControls; }
    BrowserControlsList* getControlsList() const { return m_pControlsList.get(); }
    BrowserComponentBase* getEmptyPage() const { return m_pPageEmpty.get(); }
    Controls::SplitterControl* getSplitter() const { return m_pSplitter; }
    EBrowserCategory getCurrCategory() const { return m_eCurrCategory; }
    // The list the list page shows while it is the current page; null otherwise.
    SmartPtr<ContentList> getPageListList() const;
    const SmartPtr<ContentList>& getSearchList() const { return m_spContentListSearch; }
    const SmartPtr<ContentList>& getCollectionList() const { return m_spContentListCollection; }
    const SmartPtr<ContentList>& getCurrentPlaylist() const { return m_spContentListPlaylist; }
    void setCurrentPlaylist(const SmartPtr<ContentList>& list) { m_spContentListPlaylist = list; }
    QV::KGL::LabelControl* getMessageLabel() const { return m_pMessageLabel; }
    int getMessageBlink() const { return m_iMessageBlink; }
    bool isCollectionLoaded() const { return m_bCollectionLoaded; }

    // The list of a collection subset entry (5, 7, 9, 11), refilled from the subset maps.
    void prepareCollectionSet(EBrowserCategory category, const String& path, const SmartPtr<ContentList>& list);

    // Application listener (also called by the tests).
    void onCollectionLoaded(IAppBase* app) override;
    void onDeckEntryChanged(IAppBase* app, int deck, SmartPtr<ContentEntry>& entry) override;

protected:
    IAppBase* m_pApp;
    ControlManager* m_pControlManager = nullptr;
    std::unique_ptr<BrowserComponentBase> m_pPageEmpty;
    std::unique_ptr<BrowserPageList> m_pPageList;
    std::unique_ptr<BrowserComponentBase> m_pControlsEmpty;
    std::unique_ptr<BrowserControlsList> m_pControlsList;

private:
    void onSplitterRatioChanged(float ratio) override;
    void onLog(const LogEntry& entry) override;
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
    void addToPlaylist(const SmartPtr<ContentList>& source, bool asNext, bool selectedOnly);
    void subscribeControls(bool on);
    void runCommand(Control* control, unsigned channel, int value);

    bool m_bInUpdate = false;
    std::recursive_mutex m_csUpdate;
    SmartPtr<ContentCollectionManager> m_spCollectionManager;
    SmartPtr<ContentListManager> m_spListManager;
    EBrowserCategory m_eCurrCategory = eBrowserCategoryNone;
    Controls::SplitterControl* m_pSplitter = nullptr;
    QV::KGL::TabSubFormControl* m_pPagesHost = nullptr;
    QV::KGL::PanelSubFormControl* m_pLeftColumn = nullptr;
    QV::KGL::LabelControl* m_pMessageLabel = nullptr;
    int m_iMessageBlink = 0;
    BrowserStdTree* m_pTree = nullptr;
    BrowserPreListen* m_pPreListen = nullptr;
    BrowserComponentBase* m_pCurrPage = nullptr;
    std::vector<BrowserComponentBase*> m_vecPages;
    QV::KGL::TabSubFormControl* m_pControlsHost = nullptr;
    BrowserComponentBase* m_pCurrControls = nullptr;
    std::vector<BrowserComponentBase*> m_vecControls;
    bool m_bCollectionLoaded = false;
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
    SmartPtr<ContentCollection> m_spSubscribedCollection;
    CollectionSubsets m_subsets;
    bool m_bControlsSubscribed = false;
    // Handed over from other threads.
    std::mutex m_pendingLock;
    std::vector<String> m_pendingMessages;
    std::atomic<bool> m_bDecksChanged{false};
    std::atomic<bool> m_bCollectionChanged{false};
};

} // namespace Base::GUI::Browser
