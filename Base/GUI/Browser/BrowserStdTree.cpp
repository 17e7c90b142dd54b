/*
 * Builds and tears down the browser's category tree, with a map from path to heap record beside
 * the control's nodes. createTreeNode derives each path, files the record in the map and points
 * the node's user data at it, so map and user data must change together. onReloadForm makes the
 * top nodes and fills the collection; getTreeNodeInfoFromPath can build playlist and folder nodes
 * when a path is asked for. onUpdateCollectionNode limits how often a changed collection is
 * rebuilt. When branches are removed, their records are freed before the control deletes the
 * nodes.
 */
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "Base/GUI/Browser/CollectionSubsets.h"
#include "gp/src/FileManager.h"

#include <cstdlib>
#include <cwctype>

namespace Base::GUI::Browser
{

bool BrowserStdTree::TreeNodeInfo::s_bSortAscending = true;

namespace
{

constexpr uint32_t kItemFont = 14;
constexpr uint32_t kSelectionColour = 0xff2c4f7a;
constexpr uint32_t kBackgroundColour = 0xff0e0f10;

// Updates left before the collection subsets may be rebuilt again, shared by every tree.
int s_nDelay = 0;

std::string narrow(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

} // namespace

// A negative iconClosed falls back to iconOpen. If both are negative, createTreeNode leaves the
// icons the control gave the node.
BrowserStdTree::TreeNodeInfo::TreeNodeInfo(EBrowserCategory category, const String& name, int iconOpen,
                                           int iconClosed)
    : m_sName(name), m_iIconOpen(iconOpen), m_iIconClosed(iconClosed < 0 ? iconOpen : iconClosed),
      m_eCategory(category)
{
}

// Ignores case and lets the shorter name win a tie: "House" sorts before "house party", while
// "House" and "HOUSE" give 0. A qsort callback takes no extra argument, so the direction comes
// from a static that must be set before sorting.
int BrowserStdTree::TreeNodeInfo::compare(const void* a, const void* b)
{
    const String& x = static_cast<const TreeNodeInfo*>(a)->m_sName;
    const String& y = static_cast<const TreeNodeInfo*>(b)->m_sName;
    const int n = std::min(x.getLength(), y.getLength());
    int result = 0;
    for (int i = 0; i < n && result == 0; ++i)
    {
        const wint_t cx = std::towupper(wint_t(x[i]));
        const wint_t cy = std::towupper(wint_t(y[i]));
        if (cx != cy)
            result = cx < cy ? -1 : 1;
    }
    if (result == 0 && x.getLength() != y.getLength())
        result = x.getLength() < y.getLength() ? -1 : 1;
    return s_bSortAscending ? result : -result;
}

BrowserStdTree::BrowserStdTree()
{
    QV::GP::FileName home;
    if (!QV::GP::FileManager::getUserHomeDir(home))
    {
        // An unset HOME gives just "/", as a std::string can't be built from null; /home/dj
        // becomes /home/dj/ before the conversion.
        const char* env = std::getenv("HOME");
        home.setPath(QV::GP::FileName::POSIX2HFSPath(std::string(env != nullptr ? env : "") + "/"));
    }
    m_sHomeDir = home.getPath();
}

BrowserStdTree::~BrowserStdTree()
{
    stopIPodWatchThread();
    for (auto& [path, record] : m_mapPathNodeInfo)
        delete record;
    m_mapPathNodeInfo.clear();
}

// Related categories share one top node: playlists and mixes both count from the user lists. On
// success topNode can still be null, for the loop pool, radio or a top not made yet. On false
// neither output is set.
bool BrowserStdTree::getPrefixFromCategory(EBrowserCategory category, String& prefix, Node*& topNode) const
{
    const wchar_t* text = categoryPrefix(category);
    if (text == nullptr)
        return false;
    prefix = text;
    switch (category)
    {
    case eBrowserCategoryCurrentPlaylist: topNode = m_pNodeCurrentPlaylist; break;
    case eBrowserCategorySearch: topNode = m_pNodeSearch; break;
    case eBrowserCategoryUserLists:
    case eBrowserCategoryPlaylist:
    case eBrowserCategoryMix: topNode = m_pNodeUserLists; break;
    case eBrowserCategoryExplorerFolder:
    case eBrowserCategoryExplorerPlaylist:
    case eBrowserCategoryExplorerMix:
    case eBrowserCategoryExplorer: topNode = m_pNodeExplorer; break;
    case eBrowserCategoryRecorder: topNode = m_pNodeRecorder; break;
    case eBrowserCategoryMixRecorder: topNode = m_pNodeMixRecorder; break;
    case eBrowserCategoryHistory: topNode = m_pNodeHistory; break;
    case eBrowserCategoryAudioCD0: topNode = m_pNodeAudioCD[0]; break;
    case eBrowserCategoryAudioCD1: topNode = m_pNodeAudioCD[1]; break;
    case eBrowserCategoryIPod: topNode = m_pNodeIPod[0]; break;
    case eBrowserCategoryTrackstore: topNode = m_pNodeTrackstore; break;
    case eBrowserCategoryLoopPool:
    case eBrowserCategoryRadio: topNode = nullptr; break;
    default: topNode = m_pNodeCollection; break;
    }
    return true;
}

// Walks up from node and joins the names in reverse, leaving out top itself. Names are used, not
// display texts, so the counts shown in the tree don't enter a path.
String BrowserStdTree::pathBelow(Node* top, Node* node) const
{
    std::vector<Node*> chain;
    for (Node* n = node; n != nullptr && n != top; n = n->m_pParent)
        chain.push_back(n);
    String path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (it != chain.rbegin())
            path += kTreeSeparator;
        path += String((*it)->m_strName.c_str());
    }
    return path;
}

String BrowserStdTree::generatePathFromNode(const TreeNodeInfo* record) const
{
    if (record == nullptr || record->m_pNode == nullptr)
        return String(L"$ROOT");
    String prefix;
    Node* top = nullptr;
    if (!getPrefixFromCategory(record->m_eCategory, prefix, top))
        return String();
    if (top == nullptr || top == record->m_pNode)
        return prefix;
    bool below = false;
    // A top node is created before its member pointer is assigned, so top may be null or left from
    // an earlier tree. The node isn't found below it then, and its path is the prefix alone.
    for (Node* n = record->m_pNode->m_pParent; n != nullptr && !below; n = n->m_pParent)
        below = n == top;
    if (!below)
        return prefix;
    String path = prefix;
    path += kTreeSeparator;
    path += pathBelow(top, record->m_pNode);
    return path;
}

String BrowserStdTree::getPathFromNode(const Node* node) const
{
    const TreeNodeInfo* record = getTreeNodeInfoFromNode(node);
    return record != nullptr ? record->m_sPath : String();
}

BrowserStdTree::Node* BrowserStdTree::getNodeFromPath(const String& path) const
{
    const auto found = m_mapPathNodeInfo.find(path);
    return found != m_mapPathNodeInfo.end() ? found->second->m_pNode : nullptr;
}

BrowserStdTree::TreeNodeInfo* BrowserStdTree::getTreeNodeInfoFromNode(const Node* node)
{
    return node != nullptr ? reinterpret_cast<TreeNodeInfo*>(node->m_uUserData) : nullptr;
}

// On a miss, unless noBuild is set, builds the part of the tree the prefix names and looks again.
// For $COLLECTIONSET that can replace all subset nodes, so don't keep pointers to them across this
// call.
BrowserStdTree::TreeNodeInfo* BrowserStdTree::getTreeNodeInfoFromPath(const String& path, bool noBuild)
{
    auto found = m_mapPathNodeInfo.find(path);
    if (found != m_mapPathNodeInfo.end())
        return found->second;
    if (noBuild)
        return nullptr;
    auto startsWith = [&path](const wchar_t* prefix)
    {
        const String head(prefix);
        return path.mid(0, head.getLength()) == head;
    };
    const bool playlist = startsWith(L"$PLAYLIST") || startsWith(L"$MIX");
    if (startsWith(L"$COLLECTIONSET"))
        buildCollectionTree();
    else if (playlist || startsWith(L"$USERLISTS") || startsWith(L"$EXPLORER"))
    {
        const int separator = path.find(String(L"\x07"));
        if (separator < 0)
            return nullptr;
        String part = path.mid(separator + 1, path.getLength());
        if (startsWith(L"$EXPLORER"))
            buildExplorerNode(part, m_pNodeExplorer);
        else
        {
            // A list's own node is made with the folder that holds it.
            if (playlist)
            {
                // For a list Friday in folder Sets, part holds both names with a separator between
                // and is cut to Sets, the folder to build. A list directly under the top leaves
                // part empty.
                const int last = part.findLast(String(L"\x07"));
                part = last >= 0 ? part.mid(0, last) : String();
            }
            buildPlaylistsNode(part, m_pNodeUserLists);
        }
    }
    found = m_mapPathNodeInfo.find(path);
    return found != m_mapPathNodeInfo.end() ? found->second : nullptr;
}

// The map owns the new copy of record. Returns null without a control or parent, if the control
// adds no node, or if the path is already taken, so callers must check.
BrowserStdTree::Node* BrowserStdTree::createTreeNode(Node* parent, Node* after, const TreeNodeInfo& record)
{
    if (m_pTreeControl == nullptr || parent == nullptr)
        return nullptr;
    Node* insertAfter = after;
    if (after != nullptr && after != parent && after->m_pParent != parent)
        insertAfter = nullptr;
    Node* node = m_pTreeControl->addSubNode(*parent, narrow(record.m_sName).c_str(), 0, false, insertAfter);
    if (node == nullptr)
        return nullptr;
    if (record.m_iIconOpen >= 0)
        node->m_iOpenIconIndex = record.m_iIconOpen;
    if (record.m_iIconClosed >= 0)
        node->m_iIconIndex = record.m_iIconClosed;
    auto* own = new TreeNodeInfo(record);
    own->m_pNode = node;
    // The path comes from walking up the parents, so the node has to be in the tree first. A
    // duplicate therefore shows only at the insert below, and its node is taken out again.
    own->m_sPath = generatePathFromNode(own);
    if (!m_mapPathNodeInfo.emplace(own->m_sPath, own).second)
    {
        m_pTreeControl->deleteNode(*node);
        delete own;
        return nullptr;
    }
    node->m_uUserData = reinterpret_cast<uintptr_t>(own);
    return node;
}

// The caller's vector comes back sorted. Names that differ only in case compare equal, and qsort
// gives those no fixed order.
void BrowserStdTree::sortAndCreateTreeNodes(Node* parent, std::vector<TreeNodeInfo>& records, bool restoreExpanded,
                                            bool ascending)
{
    if (records.empty())
        return;
    TreeNodeInfo::s_bSortAscending = ascending;
    std::vector<TreeNodeInfo*> order;
    for (TreeNodeInfo& record : records)
        order.push_back(&record);
    // qsort moves raw bytes, which suits pointers but not records holding a String. It passes the
    // address of each pointer, so the lambda removes one level before calling compare.
    std::qsort(order.data(), order.size(), sizeof(TreeNodeInfo*),
               [](const void* a, const void* b)
               { return TreeNodeInfo::compare(*static_cast<TreeNodeInfo* const*>(a), *static_cast<TreeNodeInfo* const*>(b)); });
    std::vector<TreeNodeInfo> sorted;
    for (TreeNodeInfo* record : order)
        sorted.push_back(*record);
    records.swap(sorted);
    for (const TreeNodeInfo& record : records)
    {
        Node* node = createTreeNode(parent, nullptr, record);
        if (restoreExpanded && node != nullptr && m_setExpandedPaths.count(getPathFromNode(node)) != 0)
            m_pTreeControl->expandNode(*node);
    }
}

// A null parent means the root, which is why onReloadForm tests m_pNodeCollection first: its heads
// would otherwise land at the top level.
BrowserStdTree::Node* BrowserStdTree::makeTopNode(const wchar_t* name, int open, int closed,
                                                 EBrowserCategory category, Node* parent)
{
    return createTreeNode(parent != nullptr ? parent : m_pTreeControl->getRootNode(), nullptr,
                          TreeNodeInfo(category, String(name), open, closed));
}

void BrowserStdTree::onReloadForm()
{
    // Its width as the least the splitter leaves it; any height, as the panel places the parts
    // and lets go of those a short panel has no room for.
    setResizable(true, QV::GP::Point(getVisibleSize().x, 1));
    auto* control = dynamic_cast<QV::KGL::TreeControl*>(getControl(kTreeControlID));
    if (control == nullptr)
        return;
    // A reload with the same control must not register the listener twice.
    if (m_pTreeControl != control)
        control->addEventListener(this);
    m_pTreeControl = control;
    clearTree();
    // clearTree doesn't reset these and no line below assigns them, so they would keep pointing at
    // deleted nodes.
    m_pNodeAudioCD[0] = m_pNodeAudioCD[1] = nullptr;
    m_pNodeIPod[0] = m_pNodeIPod[1] = nullptr;
    m_pTreeControl->setShowRootNode(false);
    m_pTreeControl->setDragEnabled(true);
    m_pTreeControl->setDropEnabled(true);
    m_pTreeControl->setItemDrawSelectionUsingSelectionFont(true);
    m_pTreeControl->setItemTextBorderLeft(6);
    // The fonts, row height, colours and node icons come from the form; a form without them
    // still gets a readable tree with a selection bar.
    if (m_pTreeControl->getItemFontID() == 0)
    {
        m_pTreeControl->setItemFontID(kItemFont);
        m_pTreeControl->setItemSelectedFontID(kItemFont);
        m_pTreeControl->setItemHeight(16);
        m_pTreeControl->setIndent(14);
    }
    if (m_pTreeControl->getItemDrawMode() == QV::KGL::eDrawModeNone)
    {
        m_pTreeControl->setBackgroundDrawMode(QV::KGL::eDrawModeColor);
        m_pTreeControl->setBackgroundColor(kBackgroundColour);
        m_pTreeControl->setItemDrawMode(QV::KGL::eDrawModeColor);
        m_pTreeControl->setItemColor(kBackgroundColour);
        m_pTreeControl->setItemSelectionColor(kSelectionColour);
    }

    m_pNodeCurrentPlaylist = makeTopNode(L"Current Playlist", 16, 16, eBrowserCategoryCurrentPlaylist);
    m_pNodeSearch = makeTopNode(L"Search Results", 13, 13, eBrowserCategorySearch);
    m_pNodeCollection = makeTopNode(L"Track Collection", 12, 11, eBrowserCategoryCollection);
    if (m_pNodeCollection != nullptr)
    {
        // buildCollectionTree pairs these heads with its labels, categories and subset kinds by
        // position, so this order must match its arrays and CollectionSubsets::EKind.
        makeTopNode(L"Artists", 2, 3, eBrowserCategoryArtists, m_pNodeCollection);
        makeTopNode(L"Releases", 2, 3, eBrowserCategoryReleases, m_pNodeCollection);
        makeTopNode(L"Labels", 2, 3, eBrowserCategoryLabels, m_pNodeCollection);
        makeTopNode(L"Genres", 2, 3, eBrowserCategoryGenres, m_pNodeCollection);
    }
    m_pNodeExplorer = makeTopNode(L"Explorer", 10, 9, eBrowserCategoryExplorer);
    buildExplorerTree();
    // The label may vary without changing paths, as pathBelow leaves out the top's name.
    m_pNodeUserLists = makeTopNode(m_bShowMixes ? L"Playlists / Mixes" : L"Playlists", 10, 9, eBrowserCategoryUserLists);
    m_pNodeRecorder = makeTopNode(L"Audio Recordings", 17, 17, eBrowserCategoryRecorder);
    m_pNodeMixRecorder = makeTopNode(L"Mix Recordings", 22, 22, eBrowserCategoryMixRecorder);
    updateAudioCDNodes();
    m_pNodeHistory = makeTopNode(L"History", 19, 19, eBrowserCategoryHistory);
    m_pNodeTrackstore = makeTopNode(L"Trackstore", 27, 28, eBrowserCategoryTrackstore);
    buildCollectionTree();
}

// Only the display text gets the count, as in "Artists (12)"; the name stays "Artists", so paths
// survive a change of count. Without subsets the heads show 0 and keep their children.
void BrowserStdTree::buildCollectionTree()
{
    if (m_pNodeCollection == nullptr || m_pTreeControl == nullptr)
        return;
    CollectionSubsets* subsets = m_pTreeOwner != nullptr ? m_pTreeOwner->getCollectionSubsets() : nullptr;
    static const wchar_t* const kHeads[] = {L"Artists (%d)", L"Releases (%d)", L"Labels (%d)", L"Genres (%d)"};
    static const EBrowserCategory kChildren[] = {eBrowserCategoryArtist, eBrowserCategoryRelease,
                                                 eBrowserCategoryLabel, eBrowserCategoryGenre};
    // Held until the child nodes are made, as updateCollectionSubNode reads the subsets by
    // reference. A return added in between would have to unlock first.
    if (subsets != nullptr)
        subsets->lock();
    const auto& heads = m_pNodeCollection->m_children;
    for (size_t i = 0; i < 4 && i < heads.size(); ++i)
    {
        const size_t count = subsets != nullptr ? subsets->get(CollectionSubsets::EKind(i)).size() : 0;
        String text;
        text.format(kHeads[i], int(count));
        heads[i]->m_strDisplayText = narrow(text);
        if (subsets != nullptr)
            updateCollectionSubNode(heads[i], kChildren[i], *subsets, int(i));
    }
    if (subsets != nullptr)
        subsets->unlock();
    m_pTreeControl->invalidate(0);
}

// Call with the subsets locked. A key Techno with 42 tracks makes a node named Techno, shown as
// "Techno (42)".
void BrowserStdTree::updateCollectionSubNode(Node* head, EBrowserCategory category, const CollectionSubsets& subsets,
                                             int kind)
{
    if (head == nullptr)
        return;
    // All children at once: deleting them one by one costs a search of the siblings each.
    removeTreeSubNodes(head, 1);
    for (const auto& [key, tracks] : subsets.get(CollectionSubsets::EKind(kind)))
    {
        Node* node = createTreeNode(head, nullptr, TreeNodeInfo(category, key, 2, 3));
        if (node == nullptr)
            continue;
        String text;
        text.format(L"%ls (%d)", key.getBuffer(), int(tracks.size()));
        node->m_strDisplayText = narrow(text);
        node->m_bOpenWhenSelected = true;
    }
}

// Does nothing while the collection node is collapsed. The nodes are replaced, but a subset that
// still exists gets the same path again, so the selected path is cleared only when its entry has
// gone.
void BrowserStdTree::rebuildCollectionTree()
{
    if (m_pNodeCollection == nullptr || !m_pNodeCollection->m_bExpanded)
        return;
    buildCollectionTree();
    if (m_mapPathNodeInfo.count(m_sSelectedPath) == 0)
        m_sSelectedPath = String();
}

// After a rebuild the next 50 calls only count down. A change flagged meanwhile waits for the 51st
// call, which finds the delay at 0.
void BrowserStdTree::onUpdateCollectionNode()
{
    if (s_nDelay > 0)
    {
        --s_nDelay;
        return;
    }
    if (!m_bCollectionChanged)
        return;
    rebuildCollectionTree();
    s_nDelay = 50;
    m_bCollectionChanged = false;
}

// The entry is found by the path stored in the record, so m_sPath must stay equal to its map key.
// The node itself stays in the tree with its user data zeroed.
void BrowserStdTree::removeNodeFromPathNodeInfo(Node* node)
{
    const String key = node != nullptr ? getPathFromNode(node) : String();
    const auto found = m_mapPathNodeInfo.find(key);
    if (found == m_mapPathNodeInfo.end() || getTreeNodeInfoFromNode(node) != found->second)
        return;
    delete found->second;
    m_mapPathNodeInfo.erase(found);
    node->m_uUserData = 0;
}

// Call with level 1. The recursion only frees records; the level 1 call then deletes the whole
// branch from the control at once. The node passed in keeps its own record.
bool BrowserStdTree::removeTreeSubNodes(Node* node, int level)
{
    if (node == nullptr)
        return true;
    for (Node* child : std::vector<Node*>(node->m_children))
    {
        removeNodeFromPathNodeInfo(child);
        removeTreeSubNodes(child, level + 1);
    }
    if (level == 1 && m_pTreeControl != nullptr)
        m_pTreeControl->deleteSubNodes(*node);
    return true;
}

// User data is zeroed before each record is freed, so no node refers to a dead record while the
// control deletes the nodes.
void BrowserStdTree::clearTree()
{
    for (auto& [path, record] : m_mapPathNodeInfo)
    {
        if (record->m_pNode != nullptr)
            record->m_pNode->m_uUserData = 0;
        delete record;
    }
    m_mapPathNodeInfo.clear();
    m_pNodeMusicFolders = m_pNodeHome = nullptr;
    m_vecMusicFolderNodes.clear();
    m_vecMusicFolderPaths.clear();
    if (m_pTreeControl != nullptr)
        m_pTreeControl->deleteSubNodes(*m_pTreeControl->getRootNode());
}

// The order matters: selectTreeNode runs while records and nodes still exist, the listener goes
// before the nodes are deleted, and clearTree needs m_pTreeControl to empty the tree, so the
// pointer is reset after it.
void BrowserStdTree::deInit()
{
    stopIPodWatchThread();
    if (m_pTreeControl != nullptr)
    {
        selectTreeNode(String(), false, false, true);
        m_pTreeControl->removeEventListener(this);
    }
    clearTree();
    m_pTreeControl = nullptr;
    BrowserComponentBase::deInit();
}

} // namespace Base::GUI::Browser
