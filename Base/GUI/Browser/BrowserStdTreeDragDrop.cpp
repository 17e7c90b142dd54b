// The category tree as drag source and drop target: a node's tracks, folder or path dragged away,
// and tracks dropped on a node added to its list.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryDir.h"
#include "foundation/Log.h"

namespace Base::GUI::Browser
{

namespace
{

// Compared with a path's whole first component, so the entry for the explorer does not catch
// "$EXPLORERPLAYLIST". A branch with no entry here counts as able to receive files.
const wchar_t* const kRefusingPrefixes[] = {L"$HISTORY", L"$EXPLORER", L"$SEARCH", L"$AUDIOCD0",
                                            L"$AUDIOCD1", L"$IPOD0",   L"$RADIO"};

// Null for a missing event, another format or data of another type, so one null check covers all
// three for the callers. The pointer still refers to the event's data.
const DisqoraDragDropFormat* dragDataOf(const QV::UIA::DragDropRequestEventData* request)
{
    // The format is compared before m_pData is touched, since data of another format need not be
    // an object dynamic_cast can examine.
    if (request == nullptr || request->m_uFormat != DisqoraDragDropFormat::s_hDragDropFormat)
        return nullptr;
    return dynamic_cast<const DisqoraDragDropFormat*>(request->m_pData);
}

} // namespace

// An exact match: the single folders below this node do not count. The name must stay equal to the
// one buildExplorerTree gives the node.
bool BrowserStdTree::isMusicNode(const String& path)
{
    return path.isEqual(String(L"$EXPLORER") + String(std::wstring(1, kTreeSeparator).c_str()) +
                        String(L"Music Folders"));
}

bool BrowserStdTree::canNodeReceiveFiles(const String& path)
{
    int end = 0;
    // For "$HISTORY", a separator and more text, end stops at 8 and the prefix is "$HISTORY",
    // which refuses. A path without a separator is compared whole.
    while (end < path.getLength() && path[end] != kTreeSeparator)
        ++end;
    const String prefix = path.mid(0, end);
    for (const wchar_t* refusing : kRefusingPrefixes)
        if (prefix.isEqual(String(refusing)))
            return false;
    return true;
}

bool BrowserStdTree::onDragTreeControl(QV::KGL::TreeControl::TreeControlEventData*)
{
    if (m_pTreeOwner == nullptr)
        return false;
    SmartPtr<ContentList> list;
    switch (m_pTreeOwner->getCurrCategory())
    {
    // A folder travels as one directory entry in a list of its own, not as its tracks.
    case eBrowserCategoryExplorerFolder:
    {
        SmartPtr<ContentCollectionManager> noManager;
        SmartPtr<ContentCollection> noCollection;
        list = ContentList::create(m_pApp, eContentListTypeSet, noManager, noCollection);
        QV::GP::FileName folder;
        if (!list || !getDirFromExplorerPath(m_sSelectedPath, folder))
            return false;
        SmartPtr<ContentEntry> entry = ContentEntry::create(m_pApp, eContentEntryTypeDir);
        auto* dir = dynamic_cast<ContentEntryDir*>(entry.get());
        if (dir == nullptr)
            return false;
        // File name and primary key change together. The key is the lower-cased path, so spellings
        // that differ only in case give the same key.
        if (dir->getFileName().getFull() != folder.getFull())
        {
            dir->setFileName(folder);
            String key(folder.getFull().c_str());
            key.toLower();
            dir->setPrimaryKey(ContentEntryPrimaryKey(eContentEntryTypeDir, key));
        }
        list->add(entry, -1, false, false, true);
        break;
    }
    // The list stays null and only the path is dragged. For the music folders node that is enough,
    // as the drop side recognises it by its path.
    case eBrowserCategoryUserLists:
    case eBrowserCategoryExplorer:
        break;
    default:
    {
        const SmartPtr<ContentList> shown = m_pTreeOwner->getPageListList();
        if (!shown)
            return false;
        Log::logf(Log::eTrace, String(L"Creating Tree-D'n'D Data (Copying ContentList 0x%08x)."),
                  unsigned(reinterpret_cast<uintptr_t>(shown.get())));
        // A copy, because selectAll below would otherwise change the selection in the list on
        // show.
        list = shown->copy(false);
        if (!list)
            return false;
        break;
    }
    }
    if (list)
        list->selectAll();
    // Kept in a member because getDragData hands it out after this method has returned; the next
    // drag replaces it.
    m_dragData = DisqoraDragDropFormat(list, false, true, m_sSelectedPath);
    m_dragData.startDrag(m_pApp, this);
    return true;
}

bool BrowserStdTree::onDropRequestTreeControl(QV::KGL::TreeControl::TreeControlEventData* event)
{
    const TreeNodeInfo* record = event != nullptr ? getTreeNodeInfoFromNode(event->m_pNode) : nullptr;
    if (record == nullptr)
        return false;
    return onDropRequestTreeControl(String(record->m_sPath),
                                    static_cast<QV::UIA::DragDropRequestEventData*>(event->m_pEventData));
}

bool BrowserStdTree::onDropRequestTreeControl(const String& path, QV::UIA::DragDropRequestEventData* request)
{
    const DisqoraDragDropFormat* data = dragDataOf(request);
    const TreeNodeInfo* target = data != nullptr ? getTreeNodeInfoFromPath(path, false) : nullptr;
    if (target == nullptr || data->m_sTreePath.isEqual(path))
        return false;
    // Returns before the hover is set, so dragging the music folders neither opens nodes nor
    // records the path before the drag.
    if (data->m_bFromTree && isMusicNode(data->m_sTreePath))
        return target->m_eCategory == eBrowserCategoryCollection;
    bool accept = false;
    switch (target->m_eCategory)
    {
    case eBrowserCategoryCurrentPlaylist:
    case eBrowserCategoryCollection:
    case eBrowserCategoryLoopPool:
        accept = true;
        break;
    case eBrowserCategoryPlaylist:
    {
        QV::GP::FileName file;
        accept = getContentListFileNameFromPath(path, file) && !ContentList::isFileLocked(file);
        break;
    }
    default:
        // A playlist folder takes a drop as a new playlist once the playlist commands can make one.
        break;
    }
    // Requests repeat while the drag moves; only the first one finds this empty and stores the
    // selection.
    if (m_sPathBeforeDrag.isEmpty())
        m_sPathBeforeDrag = m_sSelectedPath;
    // Set for refusing targets too, so a closed folder opens under the drag and its children can
    // be reached. Each request starts the 15 updates again.
    setDragHover(path);
    return accept;
}

bool BrowserStdTree::onDropTreeControl(QV::KGL::TreeControl::TreeControlEventData* event)
{
    const TreeNodeInfo* record = event != nullptr ? getTreeNodeInfoFromNode(event->m_pNode) : nullptr;
    if (record == nullptr)
        return false;
    return onDropTreeControl(String(record->m_sPath), static_cast<QV::UIA::DragDropReceiveEventData*>(event->m_pEventData));
}

// Selects the target for a moment so that the owner's page list becomes the target's list, adds
// the tracks to it, then selects the earlier node again.
bool BrowserStdTree::onDropTreeControl(const String& path, QV::UIA::DragDropReceiveEventData* drop)
{
    const DisqoraDragDropFormat* data = dragDataOf(drop);
    if (data == nullptr || getTreeNodeInfoFromPath(path, false) == nullptr || m_pTreeOwner == nullptr)
        return false;
    // The drop may be this tree's own drag data, which selecting a node must not release.
    const DisqoraDragDropFormat dropped = *data;
    // Taken before the selection moves, since m_sSelectedPath changes with it.
    const String before = m_sSelectedPath;
    selectTreeNode(path, false, false, true);
    bool taken = false;
    if (dropped.m_bFromTree && isMusicNode(dropped.m_sTreePath))
    {
        // This drag carries no tracks to add; the owner's import does the work, and the drop
        // counts as taken once it has been called.
        m_pTreeOwner->importMusicFolders();
        taken = true;
    }
    else if (const SmartPtr<ContentList> target = m_pTreeOwner->getPageListList())
    {
        // The tracks were taken when the target holds them now: the answer the favorites bar
        // and the drag source go by.
        if (const SmartPtr<ContentList> dragged = dropped.getContentList())
            taken = target->addContentList(dragged, -1, false, false, true) >= 0;
    }
    selectTreeNode(before, false, false, true);
    return taken;
}

} // namespace Base::GUI::Browser
