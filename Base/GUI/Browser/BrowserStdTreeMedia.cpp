// Removable media in the category tree: the audio-CD nodes, rebuilt from the drive table on every
// mount and unmount, and the music player's node with its playlists, read by an import thread.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "app/api/IAppBase.h"
#include "audiofiles/CDDAAudioStream.h"
#include "collection/ContentList.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/RemovableDrives.h"

#include <algorithm>

namespace Base::GUI::Browser
{

BrowserStdTree::IPodImportThread::IPodImportThread(IAppBase* app, RemovableDrives* drives, unsigned iPod)
    : m_pIApp(app), m_pRemovableDrives(drives), m_nIPod(iPod)
{
}

BrowserStdTree::IPodImportThread::~IPodImportThread() = default;

// Runs on the import thread, or directly on the caller's when no thread could be started and when
// updateIPodNodes has none to wait for. The lock is held for the whole import, so the list vector
// is never seen half filled by code that takes the same lock.
void BrowserStdTree::IPodImportThread::doImport()
{
    std::lock_guard lock(m_csPlaylists);
    m_vecPlaylists.clear();
    // An abort asked for before the start leaves the playlists empty and m_bImported as it was,
    // and the ready flag is still set below.
    if (!isAbortRequested())
    {
        m_bImported = false;
        // The index is checked against the current drive count, so a player that is gone simply
        // counts as not imported. The importer gets the address of the abort request, which makes
        // a request raised during the import visible to it.
        if (m_pRemovableDrives != nullptr && m_nIPod < m_pRemovableDrives->getIPodDrives())
            m_bImported = m_import.importIPod(m_pIApp, *m_pRemovableDrives, m_nIPod, &abortRequest());
        if (m_bImported && m_pIApp != nullptr)
        {
            const std::vector<ITUNES::tPlaylist>& playlists = m_import.getPlaylists();
            SmartPtr<ContentCollectionManager> manager = m_pIApp->getContentCollectionManager();
            SmartPtr<ContentCollection> none;
            // A player without playlists still gets one list, named "Library" and filled with the
            // whole track list. With three playlists count is 3, with none it is 1.
            const size_t count = playlists.empty() ? 1 : playlists.size();
            // Maps each row of m_vecPlaylists to its index in playlists, because the two drift
            // apart when a list cannot be created. If the second of three fails, the rows are 0
            // and 1 and sources holds 0 and 2.
            std::vector<int> sources;
            for (size_t i = 0; i < count; ++i)
            {
                SmartPtr<ContentList> list = ContentList::create(m_pIApp, eContentListTypeSet, manager, none);
                if (!list)
                    continue;
                m_vecPlaylists.push_back({playlists.empty() ? String(L"Library") : playlists[i].m_name, list});
                sources.push_back(int(i));
            }
            for (size_t r = 0; r < m_vecPlaylists.size(); ++r)
            {
                if (playlists.empty())
                    m_import.generateTracklist(m_pIApp, m_vecPlaylists[r].m_pList, false, true, true);
                else
                    m_import.generatePlaylist(m_pIApp, m_vecPlaylists[r].m_pList, sources[r], false, true, true);
            }
        }
    }
    // Set last and on every path, aborted and failed ones too: checkIPodWatch polls this flag and
    // would otherwise never collect the thread.
    m_bReady.store(true);
}

RemovableDrives* BrowserStdTree::removableDrives() const
{
    return m_pApp != nullptr ? m_pApp->getRemovableDrives() : nullptr;
}

void BrowserStdTree::onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo&)
{
    if (m_pTreeControl == nullptr)
        return;
    // Other kinds of volume change leave the CD and player nodes alone and only refresh the
    // explorer.
    if (change == QV::GP::eVOLUME_MOUNTED || change == QV::GP::eVOLUME_UNMOUNTED)
    {
        updateAudioCDNodes();
        startIPodWatchThread();
    }
    // The explorer lists the volumes, so its nodes are made anew; a selection below it is kept
    // when the rebuild makes its node again.
    String remembered;
    if (m_pNodeExplorer != nullptr)
    {
        Node* selected = m_pTreeControl->getSelectedNode();
        // The walk starts at the parent, so a selected explorer top node is not remembered, only
        // something below it.
        for (Node* n = selected != nullptr ? selected->m_pParent : nullptr; n != nullptr; n = n->m_pParent)
            if (n == m_pNodeExplorer)
            {
                // Kept as a path and not as a node pointer, since the rebuild replaces the nodes.
                remembered = getPathFromNode(selected);
                break;
            }
        m_pTreeControl->collapseNode(*m_pNodeExplorer);
        buildExplorerTree();
    }
    if (!remembered.isEmpty())
    {
        // A path without a node after the rebuild, say on the volume just unmounted, falls back to
        // the playlists node.
        const auto found = m_mapPathNodeInfo.find(remembered);
        if (found != m_mapPathNodeInfo.end() && found->second->m_pNode != nullptr)
            selectTreeNode(remembered, false, false, true);
        else
            selectTreeNode(String(L"$USERLISTS"), false, false, true);
    }
    m_pTreeControl->invalidate(0);
}

void BrowserStdTree::onCollectionLoaded()
{
    updateIPodNodes();
}

// Takes the member pointer by reference so that it ends up null. The order matters: the children
// and the path record are looked up through the node and must go before the node itself is
// deleted. A null node is accepted, which lets callers remove without asking first.
void BrowserStdTree::removeTopNode(Node*& node)
{
    if (node == nullptr || m_pTreeControl == nullptr)
        return;
    removeTreeSubNodes(node, 1);
    removeNodeFromPathNodeInfo(node);
    m_pTreeControl->deleteNode(*node);
    node = nullptr;
    m_pTreeControl->invalidate(0);
}

void BrowserStdTree::removeAudioCDNodes(unsigned index)
{
    if (index < 2)
        removeTopNode(m_pNodeAudioCD[index]);
}

void BrowserStdTree::removeIPodNodes(unsigned index)
{
    // The owner's playlists are dropped only if the node existed, so a second call for the same
    // player does nothing.
    if (index >= 2 || m_pNodeIPod[index] == nullptr)
        return;
    removeTopNode(m_pNodeIPod[index]);
    if (m_pTreeOwner != nullptr)
        m_pTreeOwner->removeIPodPlaylist(index);
}

// Makes the nodes from scratch instead of comparing them with the drives: both slots are emptied
// first, then refilled.
void BrowserStdTree::updateAudioCDNodes()
{
    if (m_pTreeControl == nullptr)
        return;
    removeAudioCDNodes(0);
    removeAudioCDNodes(1);
    RemovableDrives* drives = removableDrives();
    // There are two node slots, so a third drive is left out: with 3 drives count is 2.
    const unsigned count = drives != nullptr ? std::min(drives->getAudioCDDrives(), 2u) : 0u;
    for (unsigned i = 0; i < count; ++i)
    {
        const char* volume = drives->getVolumeAudioCD(i);
        int seconds = 0;
        // A drive without a volume name or readable track information gets no node, and its slot
        // stays null.
        if (volume == nullptr || !CDDAAudioStream::getTrackInfo(volume, 0, &seconds))
            continue;
        String name(L"Audio CD");
        // Counts drives, not discs: with two drives the volume name is shown even if only one of
        // them gets a node.
        if (count > 1)
        {
            name += String(L" (");
            name += String(volume);
            name += String(L")");
        }
        // The second CD follows the first, or the playlists node when the first drive was skipped.
        Node* after = i == 0 ? m_pNodeUserLists : m_pNodeAudioCD[0];
        if (after == nullptr)
            after = m_pNodeUserLists;
        m_pNodeAudioCD[i] = createTreeNode(m_pTreeControl->getRootNode(), after,
                                           TreeNodeInfo(i == 0 ? eBrowserCategoryAudioCD0 : eBrowserCategoryAudioCD1,
                                                        name, 8, 8));
    }
    m_pTreeControl->invalidate(0);
}

// Holds one import at a time. While one is running or waits to be collected by checkIPodWatch,
// another call changes nothing.
void BrowserStdTree::startIPodWatchThread()
{
    if (m_pIPodImportThread)
        return;
    auto* thread = new IPodImportThread(m_pApp, removableDrives(), 0);
    m_pIPodImportThread = thread;
    if (!thread->create())
    {
        // No thread could be started: the import runs now instead, so the nodes still follow.
        thread->doImport();
    }
}

// Called from onUpdate. The tree is changed here and not in doImport, so the import thread itself
// never touches the nodes.
void BrowserStdTree::checkIPodWatch()
{
    IPodImportThread* thread = m_pIPodImportThread.get();
    if (thread == nullptr || !thread->isReady())
        return;
    // It ends right after it says so.
    thread->getHThread().waitTermination();
    // The nodes are made from the thread's own playlists, so this must come before the holder lets
    // go of it.
    updateIPodNodes(*thread);
    m_pIPodImportThread.abort();
}

void BrowserStdTree::stopIPodWatchThread()
{
    if (IPodImportThread* thread = m_pIPodImportThread.get())
        thread->abortImport();
    m_pIPodImportThread.abort();
}

// Blocks until the player has been read. A running import is waited for and its result used;
// without one, a temporary import object does the work on the calling thread.
void BrowserStdTree::updateIPodNodes()
{
    if (IPodImportThread* thread = m_pIPodImportThread.get())
    {
        thread->getHThread().waitTermination();
        checkIPodWatch();
        return;
    }
    IPodImportThread import(m_pApp, removableDrives(), 0);
    import.doImport();
    updateIPodNodes(import);
}

void BrowserStdTree::updateIPodNodes(const IPodImportThread& import)
{
    // Removed even if the import failed, so the node of an unplugged player disappears.
    removeIPodNodes(0);
    if (!import.isImported() || m_pTreeControl == nullptr)
        return;
    if (!import.getPlaylists().empty())
    {
        m_pNodeIPod[0] = createTreeNode(m_pTreeControl->getRootNode(), nullptr,
                                        TreeNodeInfo(eBrowserCategoryIPod, String(L"iPod"), 26, 26));
        if (m_pNodeIPod[0] != nullptr)
            for (const IPodImportThread::IPodPlaylist& playlist : import.getPlaylists())
            {
                Node* node = createTreeNode(m_pNodeIPod[0], nullptr,
                                            TreeNodeInfo(eBrowserCategoryIPod, playlist.m_sName, 0, 0));
                // The node's path is what the owner files the list under, so it can be found again
                // when that node is selected.
                const String path = node != nullptr ? getPathFromNode(node) : String();
                SmartPtr<ContentList> list =
                    m_pTreeOwner != nullptr ? m_pTreeOwner->createIPodContentlist(0, path) : SmartPtr<ContentList>();
                if (!list)
                    continue;
                // Emptied first, so that a list which already has entries does not show them
                // twice.
                list->clear();
                list->addContentList(playlist.m_pList, -1, false, false, false);
            }
    }
    // A player's list that was shown and is there again: its listeners take the new list.
    const String selected = m_sSelectedPath;
    const TreeNodeInfo* record = selected.isEmpty() ? nullptr : getTreeNodeInfoFromPath(selected, false);
    // The path equals m_sSelectedPath, so selectTreeNode takes its short way: it only notifies the
    // listeners, and nothing is deselected or stored.
    if (record != nullptr && record->m_pNode != nullptr && record->m_eCategory == eBrowserCategoryIPod)
        selectTreeNode(selected, false, false, true);
    m_pTreeControl->invalidate(0);
}

} // namespace Base::GUI::Browser
