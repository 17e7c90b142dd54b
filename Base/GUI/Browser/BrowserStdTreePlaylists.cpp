// The playlists branch of the category tree: the playlists folder on disk mirrored one level at a
// time (folders, playlist files, mix files), node paths mapped to files and back, and the lock
// icons of playlist nodes.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "app/api/IAppBase.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileSearch.h"
#include "gp/src/FileTypeManager.h"

#include <algorithm>

namespace Base::GUI::Browser
{

namespace
{

constexpr int kListsIconFolderOpen = 10;
constexpr int kListsIconFolderClosed = 9;
constexpr int kIconEmptyFolder = 3;
constexpr int kIconPlaylist = 0;
constexpr int kIconLockedPlaylist = 24;
constexpr int kListsIconMix = 22;
// "$USERLISTS" and its separator.
constexpr int kUserListsPrefixLength = 11;

const String kListsSeparator(L"\x07");

// Splits at the tree separator.
std::vector<String> components(const String& path)
{
    std::vector<String> parts;
    // Yields at least one part, an empty one for an empty path. A separator at the very end adds
    // an empty last part.
    int start = 0;
    for (;;)
    {
        const int at = path.find(kListsSeparator, start);
        if (at < 0)
        {
            parts.push_back(path.mid(start, path.getLength() - start));
            return parts;
        }
        parts.push_back(path.mid(start, at - start));
        start = at + 1;
    }
}

bool folderExists(const std::string& text)
{
    // An empty text is turned away before it is parsed, and a name that parses as a file does not
    // count as a folder even if something exists there.
    QV::GP::FileName folder;
    return !text.empty() && folder.trySetFull(text) && folder.getMode() != QV::GP::FileName::eMODE_FILE &&
           QV::GP::FileManager::existsDir(folder);
}

} // namespace

std::string BrowserStdTree::text8(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

// Gives the last part of a folder's path. Trailing separators are cut first, as the search from
// the end would otherwise find nothing behind them: with "/" for the separator, "a/b/" becomes
// "a/b" and then "b".
std::string BrowserStdTree::folderName(const QV::GP::FileName& folder)
{
    std::string path = folder.getPath();
    while (!path.empty() && path.back() == QV::GP::FileName::cDIR_SEPERATOR)
        path.pop_back();
    const size_t colon = path.rfind(QV::GP::FileName::cDIR_SEPERATOR);
    return colon == std::string::npos ? path : path.substr(colon + 1);
}

void BrowserStdTree::convertTreeSeparatorToFileSeparator(String& text)
{
    // One character is swapped for another, so length and positions stay the same, and the
    // opposite function undoes it.
    std::wstring chars = text.getBuffer();
    std::replace(chars.begin(), chars.end(), kTreeSeparator, wchar_t(QV::GP::FileName::cDIR_SEPERATOR));
    text = String(chars.c_str());
}

void BrowserStdTree::convertFileSeparatorToTreeSeparator(String& text)
{
    std::wstring chars = text.getBuffer();
    std::replace(chars.begin(), chars.end(), wchar_t(QV::GP::FileName::cDIR_SEPERATOR), kTreeSeparator);
    text = String(chars.c_str());
}

// Ends with a separator unless it is empty, so callers append a relative path directly. Empty
// means there is no application or no folder set, and callers have to test for it.
std::string BrowserStdTree::playlistsFolderText() const
{
    std::string folder = m_pApp != nullptr ? m_pApp->getPlaylistDir().getFull() : std::string();
    if (!folder.empty() && folder.back() != QV::GP::FileName::cDIR_SEPERATOR)
        folder += QV::GP::FileName::cDIR_SEPERATOR;
    return folder;
}

bool BrowserStdTree::isPlaylistFile(const QV::GP::FileName& file) const
{
    // The type handle is tested for null before the comparison, so that a type that was never
    // registered cannot match a file that has no type either.
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    return types != nullptr && file.getMode() == QV::GP::FileName::eMODE_FILE && types->m_hTypeQRB != nullptr &&
           file.getType() == types->m_hTypeQRB;
}

bool BrowserStdTree::isMixFile(const QV::GP::FileName& file) const
{
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    return types != nullptr && file.getMode() == QV::GP::FileName::eMODE_FILE && types->m_hTypeQRW != nullptr &&
           file.getType() == types->m_hTypeQRW;
}

// Decides between the filled and the empty folder icon. It stops at the first hit, and a subfolder
// is enough, whatever that subfolder holds. Mix files count only while mixes are shown, so the
// icon agrees with what expanding the folder would list.
bool BrowserStdTree::holdsListsOrFolders(const QV::GP::FileName& folder) const
{
    QV::GP::FileSearch items(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN), folder, 0);
    QV::GP::FileName item;
    while (items.findNext(item))
        if (item.getMode() != QV::GP::FileName::eMODE_FILE || isPlaylistFile(item) ||
            (m_bShowMixes && isMixFile(item)))
            return true;
    return false;
}

// Makes sure that the folders leading to relativePath are listed, then lists that folder itself.
// For "A" and "B" joined by the separator, it looks up A and lists the root if A is unknown, looks
// up B and lists A if B is unknown, and finally lists B. Returns false only when a listing fails;
// a folder that still has no record after its parent was listed ends the work with true.
bool BrowserStdTree::buildPlaylistsNode(const String& relativePath, Node* root)
{
    TreeNodeInfo* previous = nullptr;
    const std::vector<String> parts = relativePath.isEmpty() ? std::vector<String>{String()} : components(relativePath);
    String prefix;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            prefix += kListsSeparator;
        prefix += parts[i];
        String path(L"$USERLISTS");
        if (!prefix.isEmpty())
        {
            path += kListsSeparator;
            path += prefix;
        }
        TreeNodeInfo* record = getTreeNodeInfoFromPath(path, true);
        if (record == nullptr)
        {
            // Turns the parent's full path back into a relative one: "$USERLISTS", separator, "A"
            // has 12 characters, so mid(11, 1) gives "A". For "$USERLISTS" alone the length would
            // be -1, which max raises to 0. The first part has no parent record and lists the root
            // node instead.
            const bool built =
                previous != nullptr
                    ? buildPlaylistsNodeRecursive(
                          previous->m_sPath.mid(kUserListsPrefixLength,
                                                std::max(0, previous->m_sPath.getLength() - kUserListsPrefixLength)),
                          previous->m_pNode)
                    : buildPlaylistsNodeRecursive(String(), root);
            if (!built)
                return false;
            // Looked up again, because the listing just made creates the records of the parent's
            // children.
            record = getTreeNodeInfoFromPath(path, true);
        }
        // An empty relativePath arrives here at once with the path "$USERLISTS", so the top node
        // is simply listed anew.
        if (i + 1 == parts.size())
            return record == nullptr || buildPlaylistsNodeRecursive(relativePath, record->m_pNode);
        if (record == nullptr)
            return true;
        previous = record;
    }
    return true;
}

// Lists one folder level below node: subfolders first, then playlist and mix files. Deeper levels
// are not read until their own node is expanded. Returns false if there is no node, or if neither
// the folder nor its parent exists.
bool BrowserStdTree::buildPlaylistsNodeRecursive(const String& relativePath, Node* node)
{
    if (node == nullptr)
        return false;
    // The old children go before the disk is looked at, so a failed listing leaves the node empty
    // instead of showing stale entries.
    removeTreeSubNodes(node, 1);
    String relative = relativePath;
    convertTreeSeparatorToFileSeparator(relative);
    std::string text = playlistsFolderText() + text8(relative);
    if (!folderExists(text))
    {
        // A folder that went away: its parent is listed in its place.
        if (text.empty() || text.back() == QV::GP::FileName::cDIR_SEPERATOR)
            return false;
        const size_t colon = text.rfind(QV::GP::FileName::cDIR_SEPERATOR);
        // The parent keeps its separator: with "/" for it, "P/A/B" is cut back to "P/A/".
        text = colon == std::string::npos ? std::string() : text.substr(0, colon + 1);
        if (!folderExists(text))
            return false;
    }
    if (text.back() != QV::GP::FileName::cDIR_SEPERATOR)
        text += QV::GP::FileName::cDIR_SEPERATOR;
    const QV::GP::FileName folder(text);

    std::vector<TreeNodeInfo> folders;
    QV::GP::FileSearch subFolders(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_DIRECTORY), folder, 0);
    QV::GP::FileName item;
    while (subFolders.findNext(item))
    {
        // Looks one level ahead for the icon only. An empty folder gets the same icon for open and
        // closed, a filled one a different icon for each state.
        const bool filled = holdsListsOrFolders(item);
        folders.emplace_back(eBrowserCategoryUserLists, String(folderName(item).c_str()),
                             filled ? kListsIconFolderOpen : kIconEmptyFolder, filled ? kListsIconFolderClosed : kIconEmptyFolder);
    }
    sortAndCreateTreeNodes(node, folders, true, true);

    std::vector<TreeNodeInfo> files;
    QV::GP::FileSearch items(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN), folder, 0);
    while (items.findNext(item))
    {
        // The node shows the name without its extension. The category keeps the kind of file, and
        // getContentListFileNameFromPath puts the matching extension back by it.
        if (isPlaylistFile(item))
            files.emplace_back(eBrowserCategoryPlaylist, String(item.getNameBody().c_str()), getPlaylistIcon(item), -1);
        else if (m_bShowMixes && isMixFile(item))
            files.emplace_back(eBrowserCategoryMix, String(item.getNameBody().c_str()), kListsIconMix, -1);
    }
    // The history's lists are named by their date: the newest comes first.
    sortAndCreateTreeNodes(node, files, false, relativePath != String(L"History"));
    if (m_pTreeControl != nullptr)
        m_pTreeControl->invalidate(0);
    return true;
}

void BrowserStdTree::updatePlaylistsNode()
{
    // A collapsed playlists node is skipped, as expanding it reads the folder anyway.
    if (m_pNodeUserLists != nullptr && m_pNodeUserLists->m_bExpanded)
        buildPlaylistsNode(String(), m_pNodeUserLists);
}

// Opens the list behind a playlist or mix node in the owner. Folders and unknown paths are
// ignored, so selectTreeNode can call it for the whole range of playlist categories.
void BrowserStdTree::selectPlaylistsNode(const String& path)
{
    TreeNodeInfo* record = getTreeNodeInfoFromPath(path, false);
    if (record == nullptr ||
        (record->m_eCategory != eBrowserCategoryPlaylist && record->m_eCategory != eBrowserCategoryMix))
        return;
    QV::GP::FileName file;
    if (!getContentListFileNameFromPath(path, file))
        return;
    // The record is not used from here on: expanding the top node can list it anew and replace the
    // records.
    if (m_pTreeControl != nullptr && m_pNodeUserLists != nullptr)
        m_pTreeControl->expandNode(*m_pNodeUserLists);
    if (m_pTreeOwner != nullptr)
        m_pTreeOwner->selectContentList(file, false);
}

// Turns a node's path into the file or folder on disk it stands for; file is meaningful only when
// this returns true. With "/" as file separator, the playlist "Jazz" in the folder "Sets" becomes
// "Sets/Jazz.qrb" behind the playlists folder, and the folder "Sets" becomes "Sets/".
bool BrowserStdTree::getContentListFileNameFromPath(const String& path, QV::GP::FileName& file)
{
    TreeNodeInfo* record = getTreeNodeInfoFromPath(path, false);
    if (record == nullptr || record->m_pNode == nullptr)
        return false;
    switch (record->m_eCategory)
    {
    case eBrowserCategoryUserLists:
    case eBrowserCategoryPlaylist:
    case eBrowserCategoryMix:
    {
        // The top node has nothing below itself to name, so it stands for the playlists folder.
        String relative = record->m_pNode == m_pNodeUserLists ? String() : pathBelow(m_pNodeUserLists, record->m_pNode);
        if (record->m_eCategory == eBrowserCategoryPlaylist)
            relative += String(".qrb");
        else if (record->m_eCategory == eBrowserCategoryMix)
            relative += String(".qrw");
        else if (!relative.isEmpty())
            relative += kListsSeparator;
        convertTreeSeparatorToFileSeparator(relative);
        const std::string folder = playlistsFolderText();
        // Without a playlists folder the relative part alone would be taken for a full name, so
        // that case fails.
        return !folder.empty() && file.trySetFull(folder + text8(relative));
    }
    // These nodes lie outside the playlists folder, so their names come from their place in the
    // explorer branch.
    case eBrowserCategoryExplorerPlaylist:
    case eBrowserCategoryExplorerMix:
    {
        String text;
        return getPathFromExplorerNode(record->m_pNode, text) && file.trySetFull(text8(text));
    }
    default: return false;
    }
}

String BrowserStdTree::getPlaylistPath(const SmartPtr<ContentList>& list) const
{
    // A list that was never given a file has no place in the tree and yields an empty path, which
    // updatePlaylistIcon skips.
    if (!list || list->getFileName().getMode() == QV::GP::FileName::eMODE_NONE)
        return String();
    const std::string base = m_pApp != nullptr ? m_pApp->getPlaylistDir().getFull() : std::string();
    const QV::GP::FileName& name = list->getFileName();
    const std::string file = name.getPath() + name.getNameBody();
    // n ends up at the first character where the list's file name leaves the playlists folder.
    size_t n = 0;
    while (n < base.size() && n < file.size() && base[n] == file[n])
        ++n;
    // Searching back from n itself, and not from n - 1, makes it work whether or not the folder
    // ends with a separator. For the file "P/A", the folder "P/" gives n = 2 and "P" gives n = 1;
    // both find the separator at 1 and leave "A".
    const size_t colon = file.rfind(QV::GP::FileName::cDIR_SEPERATOR, n);
    if (colon == std::string::npos)
        return String();
    String rest(file.substr(colon + 1).c_str());
    convertFileSeparatorToTreeSeparator(rest);
    String path(L"$PLAYLIST");
    path += kListsSeparator;
    path += rest;
    return path;
}

int BrowserStdTree::getPlaylistIcon(const QV::GP::FileName& file)
{
    return ContentList::isFileLocked(file) ? kIconLockedPlaylist : kIconPlaylist;
}

// The record must not be null, but its node may be: the record then keeps the icon by itself. Open
// and closed state get the same icon, since lists have no children.
void BrowserStdTree::setNodeIcon(TreeNodeInfo* record, int icon)
{
    record->m_iIconOpen = record->m_iIconClosed = icon;
    if (record->m_pNode != nullptr)
        record->m_pNode->m_iIconIndex = record->m_pNode->m_iOpenIconIndex = icon;
    if (m_pTreeControl != nullptr)
        m_pTreeControl->invalidate(0);
    // A copy, so the path stays valid for every listener even if one of them causes the records to
    // be made anew.
    const String path = record->m_sPath;
    notify([&](BrowserStdTreeCallbackSink* sink) { sink->onPlaylistIconChange(path, icon); });
}

// One list can show up in the playlists branch and also in the explorer, under several paths
// there. All of them are updated, so the lock icon is the same wherever the list is seen.
void BrowserStdTree::updatePlaylistIcon(const SmartPtr<ContentList>& list)
{
    if (!list)
        return;
    const int icon = getPlaylistIcon(list->getFileName());
    const String path = getPlaylistPath(list);
    if (!path.isEmpty())
        if (TreeNodeInfo* record = getTreeNodeInfoFromPath(path, false))
            setNodeIcon(record, icon);
    for (const String& explorer : getExplorerPlaylistPaths(list))
        if (TreeNodeInfo* record = getTreeNodeInfoFromPath(explorer, true))
            setNodeIcon(record, icon);
}

// Only builds the path text, without looking whether such a node exists, and returns true in every
// case. The separator at the end of the folder path is dropped first, so "a/b/" gives "$EXPLORER",
// "a" and "b" joined by the tree separator, with no empty part behind them.
bool BrowserStdTree::searchTreeNodePathFromFileName(const QV::GP::FileName& folder, String& path) const
{
    std::string text = folder.getPath();
    if (!text.empty())
        text.pop_back();
    String rest(text.c_str());
    convertFileSeparatorToTreeSeparator(rest);
    path = String(L"$EXPLORER");
    path += kListsSeparator;
    path += rest;
    return true;
}

} // namespace Base::GUI::Browser
