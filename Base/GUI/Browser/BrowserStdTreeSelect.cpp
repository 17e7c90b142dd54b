// Selecting nodes of the category tree by path, the tree control's events, the up, down and
// expand commands and the periodic update.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "Base/GUI/Browser/BrowserEvents.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/MessageBox/DialogManager.h"

#include "controls/Settings.h"
#include "foundation/Log.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Browser
{

// The one way a selection changes, whether it comes from a click, a key, a drag or a rebuild. In
// order: the old path is reported as left and its playlist stored, the new path is recorded, its
// list opened, the tree control brought in line, and the listeners told. With leaveOld false the
// old selection is neither reported nor stored.
void BrowserStdTree::selectTreeNode(const String& path, bool scroll, bool expand, bool leaveOld)
{
    // Selecting the current path again stores and loads nothing; it only scrolls if asked and
    // tells the listeners again. An empty path does not take this way.
    if (path == m_sSelectedPath && !path.isEmpty())
    {
        if (TreeNodeInfo* record = getTreeNodeInfoFromPath(path, false))
        {
            if (scroll && m_pTreeControl != nullptr && record->m_pNode != nullptr)
                m_pTreeControl->scrollToNode(record->m_pNode, false);
            const EBrowserCategory category = record->m_eCategory;
            notify([&](BrowserStdTreeCallbackSink* sink) { sink->onTreeSelect(path, category); });
        }
        return;
    }
    if (leaveOld && !m_sSelectedPath.isEmpty())
    {
        // Copied, because the member is overwritten below while the old path is still in use.
        const String old = m_sSelectedPath;
        if (TreeNodeInfo* record = getTreeNodeInfoFromPath(old, false))
        {
            const EBrowserCategory category = record->m_eCategory;
            notify([&](BrowserStdTreeCallbackSink* sink) { sink->onTreeDeselect(old, category); });
            QV::GP::FileName file;
            // A mix's list is read off its mix file and shown read-only: there is nothing to store.
            if (category == eBrowserCategoryPlaylist && m_pTreeOwner != nullptr &&
                getContentListFileNameFromPath(old, file))
            {
                // The owner still shows the old list at this point. Storing has to come before
                // selectPlaylistsNode, which makes another list the current one.
                SmartPtr<ContentList> list = m_pTreeOwner->getCurrContentList();
                // Either way the user hears when the edits of the list left behind are not on disk.
                // A list that holds nothing unstored loses nothing, whether or not the list manager
                // still holds it (the quit has stored and released every list before the tree goes).
                if (!list || !list->isLocked())
                {
                    if (!m_pTreeOwner->saveContentList(file, true) && list &&
                        list->getDirtyState() != eContentListDirtyStateTransient)
                        MessageBox::DialogManager::doMessageBox("IDS_CANNOT_SAVE_LIST", MessageBox::DialogManager::eNotice);
                }
                else if (list->getDirtyState() != 0)
                {
                    // Edits of a locked list are not written: the list goes back to its locked
                    // state and the user is told.
                    list->restoreLockedState();
                    MessageBox::DialogManager::doMessageBox("IDS_LOCKED_LIST_CHANGES_DROPPED",
                                                            MessageBox::DialogManager::eNotice);
                }
            }
        }
    }
    m_sSelectedPath = path;
    String selected = path;
    TreeNodeInfo* record = path.isEmpty() ? nullptr : getTreeNodeInfoFromPath(path, false);
    if (record == nullptr)
    {
        // An empty or unknown path shows the playlists node instead. Only the local path is
        // changed here: m_sSelectedPath keeps the one asked for.
        selected = String(L"$USERLISTS");
        record = getTreeNodeInfoFromPath(selected, false);
        if (record == nullptr)
        {
            // Not even the playlists node exists, for instance before the tree is built. Listeners
            // still get a call, with the category for none, so they do not go on showing the old
            // list.
            m_sSelectedPath = String();
            notify([&](BrowserStdTreeCallbackSink* sink) { sink->onTreeSelect(selected, eBrowserCategoryNone); });
            return;
        }
    }
    const EBrowserCategory category = record->m_eCategory;
    // Both tests rely on the order of the enum: playlist folder to mix, and explorer folder to
    // explorer mix, must stay unbroken ranges.
    if (category >= eBrowserCategoryUserLists && category <= eBrowserCategoryMix)
        selectPlaylistsNode(selected);
    else if (category >= eBrowserCategoryExplorerFolder && category <= eBrowserCategoryExplorerMix)
        selectExplorerNode(selected);
    // Looked up again, since opening the list can expand and relist nodes, which makes the earlier
    // record pointer stale.
    record = getTreeNodeInfoFromPath(selected, true);
    if (record != nullptr && record->m_pNode != nullptr && m_pTreeControl != nullptr)
    {
        m_pTreeControl->setSelectedNode(*record->m_pNode);
        if (scroll)
            m_pTreeControl->scrollToNode(record->m_pNode, true);
        if (expand)
            m_pTreeControl->expandNode(*record->m_pNode);
        m_pTreeControl->invalidate(0);
    }
    // Last, so that listeners find the tree control and the current list already changed.
    notify([&](BrowserStdTreeCallbackSink* sink) { sink->onTreeSelect(selected, category); });
}

bool BrowserStdTree::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // The cast to the tree's event type in onBrowserTreeControlEvent depends on this test: other
    // controls send other data.
    if (controlID != kTreeControlID)
        return false;
    return onBrowserTreeControlEvent(controlID, eventID, data);
}

bool BrowserStdTree::onBrowserTreeControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    auto* tree = static_cast<QV::KGL::TreeControl::TreeControlEventData*>(data);
    Node* node = tree != nullptr ? tree->m_pNode : nullptr;
    // Stays null for events without a node, so each case below tests it before use.
    TreeNodeInfo* record = getTreeNodeInfoFromNode(node);
    switch (eventID)
    {
    case QV::KGL::kTreeEventMouse:
    {
        if (tree == nullptr || tree->m_uEventID != kEventMouseButton || tree->m_pEventData == nullptr)
            return true;
        auto* button = static_cast<QV::UIA::MouseButtonEventData*>(tree->m_pEventData);
        if (button->m_uAction != QV::UIA::kMousePress)
            return true;
        // A triple click selects every entry of the list the browser shows.
        if (button->m_uButton == QV::UIA::kMouseLeft && button->m_uClickCount == 3)
        {
            if (SmartPtr<ContentList> list = m_pTreeOwner != nullptr ? m_pTreeOwner->getCurrContentList()
                                                                     : SmartPtr<ContentList>())
                list->selectAll();
            return true;
        }
        if (button->m_uButton == QV::UIA::kMouseRight && record != nullptr)
        {
            // Selected first, so that the menu opens for the node under the pointer and not for
            // the one selected before.
            selectTreeNode(record->m_sPath, false, false, true);
            return m_pTreeOwner != nullptr &&
                   m_pTreeOwner->showContextMenu(QV::GP::Point(tree->m_iX, tree->m_iY), true, this);
        }
        return true;
    }
    case QV::KGL::kTreeEventDragStart:
        return onDragTreeControl(tree);
    case QV::KGL::kTreeEventDropRequest:
        return onDropRequestTreeControl(tree);
    case QV::KGL::kTreeEventDrop:
        return onDropTreeControl(tree);
    case QV::KGL::kTreeEventDragFinished:
        Log::log(Log::eTrace, String(L"Releasing Tree-D'n'D Data."));
        // Assigning an empty object lets go of what the drag carried.
        m_dragData = DisqoraDragDropFormat();
        return true;
    case QV::KGL::kTreeEventSelected:
        // Passes a copy of the path, because selecting can relist nodes and remove the record it
        // came from.
        if (record != nullptr)
            selectTreeNode(String(record->m_sPath), false, false, true);
        return true;
    case QV::KGL::kTreeEventDeselected:
        // The empty path leads to the playlists node, and the list left behind is stored on the
        // way.
        selectTreeNode(String(), false, false, true);
        return true;
    // Children are read when a node opens, so the tree shows the state of the disk at that moment.
    case QV::KGL::kTreeEventExpanded:
        if (record == nullptr)
            return true;
        if (record->m_eCategory == eBrowserCategoryCollection)
            buildCollectionTree();
        else if (record->m_eCategory == eBrowserCategoryUserLists)
        {
            m_setExpandedPaths.insert(record->m_sPath);
            // A false result means that the folder could not be listed, and the message names the
            // playlists folder.
            if (!buildPlaylistsNode(pathBelow(m_pNodeUserLists, node), node))
            {
                const std::string text = UserTexts::format("IDSF_INVALID_PLAYLISTS_DIR",
                                                           "The playlists folder %1% cannot be read.",
                                                           playlistsFolderText());
                MessageBox::DialogManager::doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
            }
        }
        else if (record->m_eCategory == eBrowserCategoryExplorerFolder)
            buildExplorerNode(pathBelow(m_pNodeExplorer, node), node);
        return true;
    case QV::KGL::kTreeEventCollapsed:
        if (record == nullptr)
            return true;
        // Subfolders lose their children when closed and read them again on the next expansion.
        // The explorer's two top nodes keep theirs.
        if (record->m_eCategory == eBrowserCategoryExplorerFolder && node != m_pNodeExplorer &&
            node != m_pNodeMusicFolders)
            removeTreeSubNodes(node, 1);
        else if (record->m_eCategory == eBrowserCategoryUserLists)
        {
            m_setExpandedPaths.erase(record->m_sPath);
            // The playlists node itself keeps its children when closed, so paths directly below it
            // can still be found.
            if (node != m_pNodeUserLists)
                removeTreeSubNodes(node, 1);
        }
        return true;
    default:
        return true;
    }
}

bool BrowserStdTree::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id != kEventDragDropFinished)
        return BrowserComponentBase::onEvent(id, data);
    // The base class handles the end of the drag first, then the selection from before it comes
    // back. The base's result is not passed on: the event counts as handled.
    BrowserComponentBase::onEvent(id, data);
    if (!m_sPathBeforeDrag.isEmpty())
    {
        const String path = m_sPathBeforeDrag;
        // Cleared before selecting, so that a second event for the same drag does not select
        // again.
        m_sPathBeforeDrag = String();
        selectTreeNode(path, true, false, true);
    }
    return true;
}

void BrowserStdTree::onTreeSelectDown(bool)
{
    Node* selected = m_pTreeControl != nullptr ? m_pTreeControl->getSelectedNode() : nullptr;
    // At the last node there is no next one and the selection stays. Scrolling is on, as the new
    // node may lie outside the visible part.
    if (Node* next = selected != nullptr ? m_pTreeControl->getNextNode(selected) : nullptr)
        if (TreeNodeInfo* record = getTreeNodeInfoFromNode(next))
            selectTreeNode(String(record->m_sPath), true, false, true);
}

void BrowserStdTree::onTreeSelectUp(bool)
{
    Node* selected = m_pTreeControl != nullptr ? m_pTreeControl->getSelectedNode() : nullptr;
    if (Node* previous = selected != nullptr ? m_pTreeControl->getPrevNode(selected) : nullptr)
        if (TreeNodeInfo* record = getTreeNodeInfoFromNode(previous))
            selectTreeNode(String(record->m_sPath), true, false, true);
}

void BrowserStdTree::onTreeSelectExpand(EExpandMode mode)
{
    Node* selected = m_pTreeControl != nullptr ? m_pTreeControl->getSelectedNode() : nullptr;
    if (selected == nullptr)
        return;
    // Read once, so that a toggle does one thing only: a node just expanded is not collapsed
    // again. Expanding an open node or collapsing a closed one does nothing.
    const bool expanded = selected->m_bExpanded;
    if ((mode == eExpand || mode == eToggle) && !expanded)
        m_pTreeControl->expandNode(*selected);
    else if ((mode == eCollapse || mode == eToggle) && expanded)
        m_pTreeControl->collapseNode(*selected);
}

// The periodic work: a finished player import is collected, the collection nodes are brought up to
// date, and the delay for opening a node under a resting drag is counted down.
void BrowserStdTree::onUpdate(bool redraw)
{
    checkIPodWatch();
    updateTrackstoreNodeVisibility();
    onUpdateCollectionNode();
    if (!m_sDragHoverPath.isEmpty() && m_nDragHoverTicks > 0)
    {
        Node* target = m_pTreeControl != nullptr ? m_pTreeControl->getDropTargetNode() : nullptr;
        if (getPathFromNode(target) == m_sDragHoverPath)
        {
            // Counts updates, not time. With 3 ticks left, the node opens on the third update in a
            // row that finds the drop target unchanged.
            if (--m_nDragHoverTicks == 0)
            {
                const String path = m_sDragHoverPath;
                // Cleared before the node is selected, so the same hover cannot open it a second
                // time.
                m_sDragHoverPath = String();
                // Opened where it stands: scrolled, it would leave the pointer resting on
                // another node, which would then take the drop.
                selectTreeNode(path, false, true, true);
            }
        }
        else
        {
            // The pointer moved to another node, so the countdown is dropped instead of carried
            // over.
            m_nDragHoverTicks = 0;
            m_sDragHoverPath = String();
        }
    }
    if (redraw && m_pTreeControl != nullptr)
        m_pTreeControl->invalidate(0);
}

void BrowserStdTree::onReadSettings(const Settings& settings)
{
    Value value;
    // The value itself is not used; the call only tells whether the entry changed. Each branch is
    // rebuilt for its own folder alone, so a new music folder leaves the playlists as they are.
    if (settings.getModifiedEntry(String(L"Browser.Dir.Music"), value))
        buildExplorerTree();
    if (settings.getModifiedEntry(String(L"Browser.Dir.Playlists"), value))
        buildPlaylistsNode(String(), m_pNodeUserLists);
}

} // namespace Base::GUI::Browser
