// The explorer branch of the category tree: the music folders, the home folder and the mounted
// volumes, each read from disk one level at a time, and the folder or list file of each node.
#include "Base/GUI/Browser/BrowserStdTree.h"

#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "gp/src/VolumeManager.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace Base::GUI::Browser
{

namespace
{

constexpr int kIconMusicFolder = 15;
constexpr int kIconHome = 14;
constexpr int kIconEmptyFolderOpen = 2;
constexpr int kIconEmptyFolderClosed = 3;
// "$EXPLORER" and its separator.
constexpr int kExplorerPrefixLength = 10;

const String kExplorerSeparator(L"\x07");
const wchar_t* const kMusicFoldersName = L"Music Folders";
const wchar_t* const kHomeName = L"Home";

// A node counts as below itself, so callers that mean strictly below must exclude the top
// themselves. A null node or a null top gives false, which lets branch nodes that do not exist be
// passed in.
bool isBelow(const QV::KGL::TreeControl::Node* node, const QV::KGL::TreeControl::Node* top)
{
    for (const QV::KGL::TreeControl::Node* n = node; n != nullptr; n = n->m_pParent)
        if (n == top)
            return true;
    return false;
}

// The icon of a volume by its kind; the home bit only says that the home folder lies on it.
int volumeIcon(uint32_t type)
{
    // With the home bit masked out, a local disk that also holds the home folder still matches
    // eLOCAL_DISK and gets icon 6. Any combination of bits not listed falls to -1.
    switch (type & ~uint32_t(QV::GP::VolumeInfo::eHOME))
    {
    case 0:
    case 4:
    case 8: return 4;
    case QV::GP::VolumeInfo::eLOCAL_DISK: return 6;
    case QV::GP::VolumeInfo::eOPTICAL: return 5;
    case QV::GP::VolumeInfo::eNETWORK_SHARE: return 7;
    default: return -1;
    }
}

// A music folder as a person reads it: the folder's own name, or its whole path where another
// music folder has the same name. A folder on no known volume keeps the last part of its colon path.
std::vector<std::string> readableFolderNames(const std::vector<std::string>& colonPaths)
{
    std::vector<std::string> paths, names;
    for (const std::string& colonPath : colonPaths)
    {
        std::string path = QV::GP::FileName(colonPath).getSystemPath(false);
        // The separator follows the text in use: '/' for a system path, the colon path's own
        // separator when no system path was found.
        const char separator = path.empty() ? QV::GP::FileName::cDIR_SEPERATOR : '/';
        if (path.empty())
            path = colonPath;
        // Trailing separators go first, or the last part would come out empty; a lone "/" is kept
        // and shown as it is.
        while (path.size() > 1 && path.back() == separator)
            path.pop_back();
        const size_t last = path.rfind(separator);
        paths.push_back(path);
        names.push_back(last == std::string::npos || path.size() == 1 ? path : path.substr(last + 1));
    }
    std::vector<std::string> shown = names;
    // For "/Users/dj/Music" and "/Volumes/USB/Music" the name "Music" counts twice, so both show
    // their whole path; a third folder "/Users/dj/Sets" still shows "Sets".
    for (size_t i = 0; i < names.size(); ++i)
        if (std::count(names.begin(), names.end(), names[i]) > 1)
            shown[i] = paths[i];
    return shown;
}

} // namespace

void BrowserStdTree::buildExplorerTree()
{
    // The pointers and both lists are emptied before the nodes go, so nothing here keeps pointing
    // at a removed node, not even on the early return.
    m_pNodeMusicFolders = m_pNodeHome = nullptr;
    m_vecMusicFolderNodes.clear();
    m_vecMusicFolderPaths.clear();
    if (m_pNodeExplorer == nullptr || m_pTreeControl == nullptr)
        return;
    removeTreeSubNodes(m_pNodeExplorer, 1);
    // Seeded with the two fixed names: a volume called "Home" would otherwise get the same tree
    // path as the home node, and paths must be unique.
    std::set<std::string> names{text8(String(kMusicFoldersName)), text8(String(kHomeName))};
    m_pNodeMusicFolders = createTreeNode(m_pNodeExplorer, nullptr,
                                         TreeNodeInfo(eBrowserCategoryExplorer, String(kMusicFoldersName),
                                                      kIconMusicFolder, kIconMusicFolder));
    m_pNodeHome = createTreeNode(m_pNodeExplorer, nullptr,
                                 TreeNodeInfo(eBrowserCategoryExplorerFolder, String(kHomeName), kIconHome, kIconHome));

    Settings* settings = m_pApp != nullptr ? m_pApp->getSettings() : nullptr;
    Value value;
    std::vector<String> folders;
    if (settings != nullptr && settings->getEntry(String("Browser.Dir.Music"), value))
        value.getStringArray(folders);
    for (const String& entry : folders)
    {
        const std::string text = text8(entry);
        if (text.empty() || m_pNodeMusicFolders == nullptr)
            continue;
        const std::string path = QV::GP::FileName(text).getPath();
        // A folder listed twice in the setting gets one node, the first.
        if (path.empty() || !names.insert(path).second)
            continue;
        if (Node* node = createTreeNode(m_pNodeMusicFolders, nullptr,
                                        TreeNodeInfo(eBrowserCategoryExplorerFolder, String(path.c_str()),
                                                     kIconMusicFolder, kIconMusicFolder)))
        {
            // Node and path are added together and only when the node was made. The loops here and
            // resolveMusicFolderPath rely on the same index meaning the same folder in both lists.
            m_vecMusicFolderNodes.push_back(node);
            m_vecMusicFolderPaths.push_back(path);
        }
    }
    // The node's name stays the colon path: the tree paths made of it are stored (favorites,
    // the open nodes); the tree shows the readable name.
    const std::vector<std::string> shown = readableFolderNames(m_vecMusicFolderPaths);
    for (size_t i = 0; i < m_vecMusicFolderNodes.size(); ++i)
        m_vecMusicFolderNodes[i]->m_strDisplayText = shown[i];

    for (unsigned i = 0; i < QV::GP::VolumeManager::getNumVolumes(); ++i)
    {
        QV::GP::VolumeInfo volume;
        // The home entry is the "Home" node; audio CDs have a branch of their own.
        if (!QV::GP::VolumeManager::getVolumeInfo(i, volume) || volume.m_nType == QV::GP::VolumeInfo::eHOME ||
            (volume.m_nType & QV::GP::VolumeInfo::eAUDIO_CD) != 0)
            continue;
        if (volume.m_strName.empty() || !names.insert(volume.m_strName).second)
            continue;
        const int icon = volumeIcon(volume.m_nType);
        createTreeNode(m_pNodeExplorer, nullptr,
                       TreeNodeInfo(eBrowserCategoryExplorerFolder, String(volume.m_strName.c_str()), icon, icon));
    }
    m_pTreeControl->invalidate(0);
}

// Opens the branch down to relativePath, one component at a time. For Home, Sets and Friday it
// looks up the record of Home, then of Home and Sets, then of all three, and reads a parent folder
// from disk only when the child has no record yet.
bool BrowserStdTree::buildExplorerNode(const String& relativePath, Node* root)
{
    Node* previous = nullptr;
    String prefix;
    int start = 0;
    for (;;)
    {
        const int at = relativePath.find(kExplorerSeparator, start);
        const bool last = at < 0;
        if (!prefix.isEmpty())
            prefix += kExplorerSeparator;
        prefix += relativePath.mid(start, (last ? relativePath.getLength() : at) - start);
        String path(L"$EXPLORER");
        path += kExplorerSeparator;
        path += prefix;
        TreeNodeInfo* record = getTreeNodeInfoFromPath(path, true);
        if (record == nullptr)
        {
            const bool built =
                previous != nullptr
                    ? buildExplorerNodeRecursive(getPathFromNode(previous).mid(
                                                     kExplorerPrefixLength,
                                                     std::max(0, getPathFromNode(previous).getLength() - kExplorerPrefixLength)),
                                                 previous)
                    : buildExplorerNodeRecursive(String(), root);
            if (!built)
                return false;
            record = getTreeNodeInfoFromPath(path, true);
        }
        if (last)
        {
            // The node at the end is read again even if it already existed, so its children match
            // the disk.
            if (record != nullptr)
                buildExplorerNodeRecursive(relativePath, record->m_pNode);
            return true;
        }
        // A component still missing after its parent was read, such as a deleted folder, ends the
        // walk without counting as a failure.
        if (record == nullptr)
            return true;
        previous = record->m_pNode;
        start = at + 1;
    }
}

// Turns a node at or below a music folder into its colon path: the stored folder path plus the
// part of the tree path below that folder's node. On false, path is left as it was.
bool BrowserStdTree::resolveMusicFolderPath(Node* node, String& path) const
{
    for (size_t i = 0; i < m_vecMusicFolderNodes.size(); ++i)
    {
        if (!isBelow(node, m_vecMusicFolderNodes[i]))
            continue;
        String text(m_vecMusicFolderPaths[i].c_str());
        text += pathBelow(m_vecMusicFolderNodes[i], node);
        convertTreeSeparatorToFileSeparator(text);
        path = text;
        return true;
    }
    return false;
}

// Only the music folder nodes themselves differ; folders below them keep their stored name. A
// record without a node also gives its stored name.
String BrowserStdTree::getShownName(const TreeNodeInfo& record) const
{
    if (record.m_pNode != nullptr &&
        std::find(m_vecMusicFolderNodes.begin(), m_vecMusicFolderNodes.end(), record.m_pNode) != m_vecMusicFolderNodes.end())
        return String(record.m_pNode->getText().c_str());
    return record.m_sName;
}

bool BrowserStdTree::explorerFolderText(Node* node, String& text) const
{
    // The order matters, because music folders and the home node also lie below the explorer node.
    // Tested last, that general case reads the first component as a volume, which would be wrong
    // for "Home".
    if (resolveMusicFolderPath(node, text))
        return true;
    if (m_pNodeHome != nullptr && isBelow(node, m_pNodeHome))
        text = String(m_sHomeDir.c_str()) + pathBelow(m_pNodeHome, node);
    else if (node != m_pNodeExplorer && m_pNodeExplorer != nullptr && isBelow(node, m_pNodeExplorer))
        text = pathBelow(m_pNodeExplorer, node);
    else
        return false;
    convertTreeSeparatorToFileSeparator(text);
    return true;
}

// Reads a single level, despite its name; deeper levels come from further calls with the child
// nodes. The folder is worked out from the node's place in the tree.
bool BrowserStdTree::buildExplorerNodeRecursive(const String&, Node* node)
{
    if (node == nullptr)
        return false;
    // The old children go before the folder is read, so a second call replaces them instead of
    // adding them twice.
    removeTreeSubNodes(node, 1);
    String text;
    if (!explorerFolderText(node, text))
        return false;
    std::string colonPath = text8(text);
    if (colonPath.empty())
        return true;
    // The final separator marks the last part as a folder, not a file: "Disk:Sets" becomes
    // "Disk:Sets:".
    if (colonPath.back() != QV::GP::FileName::cDIR_SEPERATOR)
        colonPath += QV::GP::FileName::cDIR_SEPERATOR;
    const QV::GP::FileName folder(colonPath);

    fillFolderNode(node, folder,
                   FolderKinds{eBrowserCategoryExplorerFolder, eBrowserCategoryExplorerPlaylist,
                               eBrowserCategoryExplorerMix, kIconEmptyFolderOpen, kIconEmptyFolderClosed, false, true});
    return true;
}

bool BrowserStdTree::getPathFromExplorerNode(Node* node, String& path) const
{
    const TreeNodeInfo* record = getTreeNodeInfoFromNode(node);
    String text;
    if (record == nullptr || !explorerFolderText(node, text))
        return false;
    // List nodes carry names without an ending, so the category decides it: "Disk:Sets:Friday"
    // becomes "Disk:Sets:Friday.qrb" for a playlist and "Disk:Sets:Friday.qrw" for a mix. A folder
    // gets a final colon unless it has one already.
    if (record->m_eCategory == eBrowserCategoryExplorerPlaylist)
        text += String(".qrb");
    else if (record->m_eCategory == eBrowserCategoryExplorerMix)
        text += String(".qrw");
    else if (record->m_eCategory == eBrowserCategoryExplorerFolder &&
             (text.isEmpty() || text[text.getLength() - 1] != wchar_t(QV::GP::FileName::cDIR_SEPERATOR)))
        text += String(":");
    path = text;
    return true;
}

void BrowserStdTree::selectExplorerNode(const String& path)
{
    Node* node = getNodeFromPath(path);
    String text;
    if (node == nullptr || !getPathFromExplorerNode(node, text))
        return;
    QV::GP::FileName name(text8(text));
    // A path without a volume is not passed to the owner.
    if (!name.getVolume().empty() && m_pTreeOwner != nullptr)
        m_pTreeOwner->selectExplorerPath(name);
}

// The node must already exist, as nothing is built here. The last test also gives false when the
// text cannot be set as a file name.
bool BrowserStdTree::getDirFromExplorerPath(const String& path, QV::GP::FileName& folder)
{
    Node* node = getNodeFromPath(path);
    String text;
    return node != nullptr && getPathFromExplorerNode(node, text) && folder.trySetFull(text8(text));
}

// One file can be reached through its volume and through a music folder, so several tree paths are
// returned, the volume's first. A null list gives none.
std::vector<String> BrowserStdTree::getExplorerPlaylistPaths(const SmartPtr<ContentList>& list) const
{
    std::vector<String> paths;
    if (!list)
        return paths;
    const QV::GP::FileName& name = list->getFileName();
    // Taken without the ending, because the list nodes' names have none.
    const std::string file = name.getPath() + name.getNameBody();
    String below(file.c_str());
    convertFileSeparatorToTreeSeparator(below);
    String first(L"$EXPLORERPLAYLIST");
    first += kExplorerSeparator;
    first += below;
    paths.push_back(first);
    for (Node* folder : m_vecMusicFolderNodes)
    {
        String music;
        if (!resolveMusicFolderPath(folder, music))
            continue;
        const std::string m = text8(music);
        // With the music folder "Disk:Music:" and the file "Disk:Music:Sets:A", n stops at 11, the
        // separator found is at 10, and the rest is "Sets:A". Searching back to a separator keeps
        // the rest from starting in the middle of a name.
        size_t n = 0;
        while (n < m.size() && n < file.size() && m[n] == file[n])
            ++n;
        const size_t colon = file.rfind(QV::GP::FileName::cDIR_SEPERATOR, n);
        if (colon == std::string::npos)
            continue;
        String rest(file.substr(colon + 1).c_str());
        convertFileSeparatorToTreeSeparator(rest);
        String path(L"$EXPLORERPLAYLIST");
        path += kExplorerSeparator;
        path += String(kMusicFoldersName);
        path += kExplorerSeparator;
        // The stored colon path, not the readable name on show, since tree paths are made of
        // stored names.
        path += String(folder->m_strName.c_str());
        path += kExplorerSeparator;
        path += rest;
        paths.push_back(path);
    }
    return paths;
}

} // namespace Base::GUI::Browser
