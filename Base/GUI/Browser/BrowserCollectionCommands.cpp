// The commands that work on the collection as a whole with a dialog or a job: importing folders
// and the music folders.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/ImportProgressDialog.h"
#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "foundation/Value.h"

namespace Base::GUI::Browser
{

namespace
{

constexpr const char* kImportFolderTitle = "Importing Folder";

std::string replaceFirst(std::string text, const std::string& marker, const std::string& with)
{
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), with);
    return text;
}

} // namespace

int BrowserFormBase::doImportDirectoryDialog(const String& title, const QV::GP::FileName& folder,
                                             SmartPtr<ContentList>& target, int position, bool recursive)
{
    int result;
    {
        ImportProgressDialog dialog(m_pApp, folder, position, target, recursive);
        const String shown = title.isEmpty() ? String(kImportFolderTitle) : title;
        dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{shown});
        result = dialog.getResult();
    }
    onOperationCompleted();
    return result;
}

void BrowserFormBase::importDirectoryDialog()
{
    SmartPtr<ContentList> collection = m_pApp != nullptr ? m_pApp->getCollectionList() : SmartPtr<ContentList>();
    if (!collection)
        return;
    if (m_eCurrCategory == eBrowserCategoryExplorerFolder)
    {
        QV::GP::FileName folder;
        if (m_pTree != nullptr && m_pTree->getDirFromExplorerPath(m_pTree->getSelectedPath(), folder))
            doImportDirectoryDialog(String(), folder, collection, -1, true);
        return;
    }
    if (m_spCurrContentList)
        collection->addContentList(m_spCurrContentList, -1, false, false, true);
}

void BrowserFormBase::importMusicFolders()
{
    Settings* settings = m_pApp != nullptr ? m_pApp->getSettings() : nullptr;
    Value value;
    std::vector<String> folders;
    if (settings == nullptr || !settings->getEntry(String("Browser.Dir.Music"), value))
        return;
    value.getStringArray(folders);
    for (const String& entry : folders)
    {
        const std::string path = static_cast<const char*>(entry);
        if (path.empty())
            continue;
        QV::GP::FileName folder(path);
        const String title(replaceFirst("Importing Music-Folder %1%", "%1%", folder.getSystemPath(false)).c_str());
        // A cancelled folder leaves the others to import.
        const int added = doImportDirectoryDialog(title, folder, m_spContentListCollection, -1, true);
        if (added < 0)
            Log::logf(Log::eInfo, String("Music folder %s: import cancelled."), folder.getSystemPath(false).c_str());
        else
            Log::logf(Log::eInfo, String("Music folder %s: %d tracks added."), folder.getSystemPath(false).c_str(),
                      added);
    }
}

void BrowserFormBase::onOperationCompleted()
{
}

void BrowserFormBase::treeExport() {}
void BrowserFormBase::printList() {}
void BrowserFormBase::checkConsistency() {}
void BrowserFormBase::relocate(bool) {}
void BrowserFormBase::importITunes() {}
void BrowserFormBase::createPlaylist() {}
void BrowserFormBase::renamePlaylist() {}
void BrowserFormBase::importCollection() {}
void BrowserFormBase::deleteTracks() {}
void BrowserFormBase::clearList() {}
void BrowserFormBase::deletePlaylist() {}
void BrowserFormBase::searchInPlaylists() {}
void BrowserFormBase::showInExplorer() {}

} // namespace Base::GUI::Browser
