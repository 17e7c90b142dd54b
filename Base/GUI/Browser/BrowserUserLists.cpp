// The browser's user lists as a whole: every playlist file loaded into the list manager, and the
// tree node that shows a given list.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "app/api/IAppBase.h"
#include "collection/ContentListManager.h"

#include <filesystem>
#include <strings.h>

namespace Base::GUI::Browser
{

bool BrowserFormBase::loadAllUserLists()
{
    if (m_pApp == nullptr || !m_spListManager)
        return true;
    const std::string folder = m_pApp->getPlaylistDir().getSystemPath(false);
    if (folder.empty())
        return true;
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator it(folder, options, error), end; !error && it != end;
         it.increment(error))
    {
        if (!it->is_regular_file(error) || strcasecmp(it->path().extension().c_str(), ".qrb") != 0)
            continue;
        QV::GP::FileName file;
        file.setFullFromSystemPath(it->path().string(), false);
        // The list stays in the manager's cache; a file that cannot be read is logged there.
        bool cancelled = false;
        loadContentList(file, false, false, false, 0, &cancelled, true, false);
        if (cancelled)
            return false;
    }
    return true;
}

bool BrowserFormBase::selectContentList(const SmartPtr<ContentList>& list)
{
    if (!list || m_pTree == nullptr)
        return false;
    const std::pair<const SmartPtr<ContentList>*, const char*> fixed[] = {
        {&m_spContentListPlaylist, "$CURRENTPLAYLIST"}, {&m_spContentListSearch, "$SEARCH"},
        {&m_spContentListCollection, "$COLLECTION"},    {&m_spContentListRecordings, "$RECORDER"},
        {&m_spMixHistoryList, "$MIXRECORDER"},          {&m_spContentListHistory, "$HISTORY"}};
    std::string path;
    for (const auto& [known, node] : fixed)
        if (known->get() == list.get())
        {
            path = node;
            break;
        }
    SmartPtr<ContentList> previousUser = m_spContentListUser;
    if (path.empty())
    {
        // A playlist file below the playlists folder: its node's path follows its folders.
        const std::string playlists = m_pApp != nullptr ? m_pApp->getPlaylistDir().getFull() : std::string();
        const std::string file = list->getFileName().getPath() + list->getFileName().getNameBody();
        if (playlists.empty() || file.size() < playlists.size() ||
            strncasecmp(file.c_str(), playlists.c_str(), playlists.size()) != 0)
            return false;
        path = "$PLAYLIST" + file.substr(playlists.size() - 1);
        for (char& c : path)
            if (c == ':')
                c = char(kTreeSeparator);
        // The playlist node shows the user list; this one is the list the manager caches.
        m_spContentListUser = list;
    }
    const String node(path.c_str());
    m_pTree->selectTreeNode(node, true, false, true);
    if (m_pTree->getSelectedPath() == node)
        return true;
    m_spContentListUser = previousUser;
    return false;
}

} // namespace Base::GUI::Browser
