// The category tree at the left of the browser panel: the nodes the DJ picks what the track list
// shows from, each with a category and a tree path that names it independently of the control.
// The tree keeps a record per node in a map from path to record (paths are unique), builds the
// top-level nodes and the collection's subsets, selects nodes by path and tells its listeners.
// User-interface thread only.
#pragma once

#include "Base/GUI/Browser/BrowserCategory.h"
#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/BrowserStdTreeCallbackSink.h"
#include "Base/GUI/Browser/BrowserTreeOwner.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "collection/ITunesFileImport.h"
#include "collection/SinkSet.h"
#include "gp/src/AbortReadyThread.h"
#include "gp/src/VolumeManager.h"
#include "kgl/src/Lists/TreeControl_KGL.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class RemovableDrives;

namespace Base::GUI::Browser
{

class BrowserStdTree : public BrowserComponentBase, public QV::KGL::ControlListener
{
public:
    using Node = QV::KGL::TreeControl::Node;

    struct TreeNodeInfo
    {
        TreeNodeInfo(EBrowserCategory category, const String& name, int iconOpen, int iconClosed);

        String m_sName;
        int32_t m_iIconOpen;
        int32_t m_iIconClosed;
        EBrowserCategory m_eCategory;
        Node* m_pNode = nullptr;
        String m_sPath;

        // qsort order: case folded by towupper, then code points; a prefix sorts first.
        static int compare(const void* a, const void* b);
        static bool s_bSortAscending;
    };

    enum EExpandMode
    {
        eToggle = 0,
        eExpand = 1,
        eCollapse = 2,
    };

    // Reads the playlists of a connected music player away from the main thread; the tree takes
    // the result once the thread says it is ready. It touches only its own object, the drive
    // table (under the table's lock) and, through the import's merge, the collection.
    class IPodImportThread : public AbortReadyThread
    {
    public:
        struct IPodPlaylist
        {
            String m_sName;
            SmartPtr<ContentList> m_pList;
        };

        IPodImportThread(IAppBase* app, RemovableDrives* drives, unsigned iPod);
        ~IPodImportThread() override;
        void run() override { doImport(); }
        void doImport();
        // Asks the import to stop at its next check; the owner then joins the thread.
        void abortImport() { requestAbort(); }
        bool isReady() const { return m_bReady.load(); }
        // Read only after the import has ended.
        bool isImported() const { return m_bImported; }
        const std::vector<IPodPlaylist>& getPlaylists() const { return m_vecPlaylists; }

    private:
        IAppBase* m_pIApp;
        RemovableDrives* m_pRemovableDrives;
        unsigned m_nIPod;
        ITunesFileImport m_import;
        bool m_bImported = false;
        std::vector<IPodPlaylist> m_vecPlaylists;
        std::mutex m_csPlaylists;
        std::atomic<bool> m_bReady{false};
    };

    static constexpr uint32_t kTreeControlID = 2;
    static constexpr uint32_t kInfoLabelID = 3;

    BrowserStdTree();
    ~BrowserStdTree() override;

    static QV::KGL::Form* createObject() { return new BrowserStdTree(); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void deInit() override;
    void onReloadForm() override;
    void onUpdate(bool redraw) override;
    void onReadSettings(const Settings& settings) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    void setTreeOwner(BrowserTreeOwner* owner) { m_pTreeOwner = owner; }
    void setShowMixes(bool show) { m_bShowMixes = show; }
    void setCollectionChanged() { m_bCollectionChanged = true; }

    // Paths and records.
    bool getPrefixFromCategory(EBrowserCategory category, String& prefix, Node*& topNode) const;
    String generatePathFromNode(const TreeNodeInfo* record) const;
    String getPathFromNode(const Node* node) const;
    Node* getNodeFromPath(const String& path) const;
    static TreeNodeInfo* getTreeNodeInfoFromNode(const Node* node);
    TreeNodeInfo* getTreeNodeInfoFromPath(const String& path, bool noBuild);

    // Building.
    Node* createTreeNode(Node* parent, Node* after, const TreeNodeInfo& record);
    void sortAndCreateTreeNodes(Node* parent, std::vector<TreeNodeInfo>& records, bool restoreExpanded,
                                bool ascending);
    void buildCollectionTree();
    void updateCollectionSubNode(Node* head, EBrowserCategory category, const CollectionSubsets& subsets, int kind);
    void rebuildCollectionTree();
    void onUpdateCollectionNode();
    void removeNodeFromPathNodeInfo(Node* node);
    bool removeTreeSubNodes(Node* node, int level);
    void clearTree();

    // Selection.
    void selectTreeNode(const String& path, bool scroll, bool expand, bool leaveOld);
    bool onBrowserTreeControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data);
    virtual void onTreeSelectUp(bool);
    virtual void onTreeSelectDown(bool);
    virtual void onTreeSelectExpand(EExpandMode mode);
    const String& getSelectedPath() const { return m_sSelectedPath; }

    // The playlists branch: the playlists folder on disk, one level at a time.
    bool buildPlaylistsNode(const String& relativePath, Node* root);
    bool buildPlaylistsNodeRecursive(const String& relativePath, Node* node);
    // The first level read again while the playlists node is open.
    void updatePlaylistsNode();
    void selectPlaylistsNode(const String& path);
    // The file or folder a playlist, mix or playlist-folder node stands for (explorer playlist
    // and mix nodes too); false for any other node.
    bool getContentListFileNameFromPath(const String& path, QV::GP::FileName& file);
    String getPlaylistPath(const SmartPtr<ContentList>& list) const;
    void updatePlaylistIcon(const SmartPtr<ContentList>& list);
    static int getPlaylistIcon(const QV::GP::FileName& file);
    bool searchTreeNodePathFromFileName(const QV::GP::FileName& folder, String& path) const;
    static void convertTreeSeparatorToFileSeparator(String& text);
    static void convertFileSeparatorToTreeSeparator(String& text);

    // The explorer branch: the music folders, the home folder and the volumes.
    void buildExplorerTree();
    bool buildExplorerNode(const String& relativePath, Node* root);
    bool buildExplorerNodeRecursive(const String& relativePath, Node* node);
    // The folder (with its final ':') or list file of an explorer node as a colon path.
    bool getPathFromExplorerNode(Node* node, String& path) const;
    bool resolveMusicFolderPath(Node* node, String& path) const;
    // The name the tree shows for a node where it differs from the node's stored name (a music
    // folder's readable name), else the node's name.
    String getShownName(const TreeNodeInfo& record) const;
    void selectExplorerNode(const String& path);
    // The folder of an existing explorer node; what the folder import reads.
    bool getDirFromExplorerPath(const String& path, QV::GP::FileName& folder);
    std::vector<String> getExplorerPlaylistPaths(const SmartPtr<ContentList>& list) const;
    Node* getExplorerNode() const { return m_pNodeExplorer; }
    Node* getMusicFoldersNode() const { return m_pNodeMusicFolders; }
    Node* getHomeNode() const { return m_pNodeHome; }
    void setHomeDir(const std::string& colonPath) { m_sHomeDir = colonPath; }

    // Tells the listeners that a playlist's path changed (empty new path: it was deleted).
    void notifyPlaylistRename(const String& oldPath, const String& newPath)
    {
        if (newPath.isEmpty())
            notify([&](BrowserStdTreeCallbackSink* sink) { sink->onPlaylistDeleted(oldPath); });
        else
            notify([&](BrowserStdTreeCallbackSink* sink) { sink->onPlaylistRename(oldPath, newPath); });
    }

    // Listeners; changes made while they are told take effect afterwards.
    void addCallbackSink(BrowserStdTreeCallbackSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(BrowserStdTreeCallbackSink* sink) { m_sinks.remove(sink); }

    QV::KGL::TreeControl* getTreeControl() const { return m_pTreeControl; }
    Node* getCollectionNode() const { return m_pNodeCollection; }
    Node* getUserListsNode() const { return m_pNodeUserLists; }
    size_t getRecordCount() const { return m_mapPathNodeInfo.size(); }

    // Removable media: a node per audio CD after the playlists node, an "iPod" node with one child
    // per player playlist at the end. The panel passes every mount and unmount on.
    void onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume);
    void onCollectionLoaded();
    void updateAudioCDNodes();
    void removeAudioCDNodes(unsigned index);
    void removeIPodNodes(unsigned index);
    void startIPodWatchThread();
    void checkIPodWatch();
    void updateIPodNodes();
    void updateIPodNodes(const IPodImportThread& import);
    void stopIPodWatchThread();
    bool isIPodImportRunning() const { return static_cast<bool>(m_pIPodImportThread); }
    Node* getAudioCDNode(unsigned index) const { return index < 2 ? m_pNodeAudioCD[index] : nullptr; }
    Node* getIPodNode() const { return m_pNodeIPod[0]; }

    // The store's node: one line per running store download, and the setting that hides it.
    void updateTrackstoreShop(const std::vector<String>& texts);
    bool TrackstoreNodeExpanded() const;
    Node* getTrackstoreNode() const { return m_pNodeTrackstore; }

    // Drags: a node's tracks, folder or path dragged away, and drops of tracks on a node.
    bool onDragTreeControl(QV::KGL::TreeControl::TreeControlEventData* event);
    bool onDropRequestTreeControl(QV::KGL::TreeControl::TreeControlEventData* event);
    bool onDropRequestTreeControl(const String& path, QV::UIA::DragDropRequestEventData* request);
    bool onDropTreeControl(QV::KGL::TreeControl::TreeControlEventData* event);
    // True when the drop's tracks were taken by the node.
    bool onDropTreeControl(const String& path, QV::UIA::DragDropReceiveEventData* drop);
    static bool isMusicNode(const String& path);
    static bool canNodeReceiveFiles(const String& path);
    const DisqoraDragDropFormat& getDragData() const { return m_dragData; }

    // Drag hovering, set by the tree's drop handling: the node opens after 15 updates.
    void setDragHover(const String& path)
    {
        m_sDragHoverPath = path;
        m_nDragHoverTicks = 15;
    }

private:
    template <class F> void notify(F&& call) { m_sinks.forEach(call); }
    Node* makeTopNode(const wchar_t* name, int open, int closed, EBrowserCategory category, Node* parent = nullptr);
    String pathBelow(Node* top, Node* node) const;
    void updateTrackstoreNodeVisibility();
    void removeTopNode(Node*& node);
    RemovableDrives* removableDrives() const;
    // Which files count as playlists and mixes, by the application's file types.
    bool isPlaylistFile(const QV::GP::FileName& file) const;
    bool isMixFile(const QV::GP::FileName& file) const;
    // What one folder level of a branch becomes: the categories of its folders, playlists and
    // mixes, the icons of a folder with nothing to open, and the order.
    struct FolderKinds
    {
        EBrowserCategory folder;
        EBrowserCategory playlist;
        EBrowserCategory mix;
        int emptyOpen;
        int emptyClosed;
        bool restoreExpanded;
        bool filesAscending;
    };
    // Adds the node's children: the folder's sub-folders, then its list files.
    void fillFolderNode(Node* node, const QV::GP::FileName& folder, const FolderKinds& kinds);
    // Whether a folder directly holds a sub-folder, a playlist or (while mixes show) a mix.
    bool holdsListsOrFolders(const QV::GP::FileName& folder) const;
    // The folder text of an explorer node before the kind's ending: false outside the roots.
    bool explorerFolderText(Node* node, String& text) const;
    void setNodeIcon(TreeNodeInfo* record, int icon);
    std::string playlistsFolderText() const;
    static std::string text8(const String& text);
    // The last component of a folder's colon path.
    static std::string folderName(const QV::GP::FileName& folder);

    SinkSet<BrowserStdTreeCallbackSink> m_sinks;
    BrowserTreeOwner* m_pTreeOwner = nullptr;
    QV::KGL::TreeControl* m_pTreeControl = nullptr;
    Node* m_pNodeCurrentPlaylist = nullptr;
    Node* m_pNodeHistory = nullptr;
    Node* m_pNodeExplorer = nullptr;
    Node* m_pNodeMusicFolders = nullptr;
    // One per music folder, in the setting's order, with the folder each was made from.
    std::vector<Node*> m_vecMusicFolderNodes;
    std::vector<std::string> m_vecMusicFolderPaths;
    Node* m_pNodeHome = nullptr;
    Node* m_pNodeCollection = nullptr;
    Node* m_pNodeRecorder = nullptr;
    Node* m_pNodeMixRecorder = nullptr;
    Node* m_pNodeSearch = nullptr;
    Node* m_pNodeUserLists = nullptr;
    Node* m_pNodeAudioCD[2] = {nullptr, nullptr};
    Node* m_pNodeIPod[2] = {nullptr, nullptr};
    Node* m_pNodeTrackstore = nullptr;
    ThreadPtr<IPodImportThread> m_pIPodImportThread;
    DisqoraDragDropFormat m_dragData;
    int32_t m_nDragHoverTicks = 0;
    String m_sDragHoverPath;
    String m_sSelectedPath;
    String m_sPathBeforeDrag;
    bool m_bShowMixes = true;
    std::map<String, TreeNodeInfo*> m_mapPathNodeInfo;
    std::set<String> m_setExpandedPaths;
    bool m_bCollectionChanged = false;
    std::string m_sHomeDir;
};

} // namespace Base::GUI::Browser
