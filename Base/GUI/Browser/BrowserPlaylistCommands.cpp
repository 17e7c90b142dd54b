// The commands that change playlists and the shown list: create, rename, delete and lock a
// playlist, clear a list, insert one list into another and remove tracks.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/ListFileNames.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/TextEntry/EnterStringDialog.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryDir.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/ShownPath.h"
#include "recording/AudioRecorder.h"

#include <cwctype>

namespace Base::GUI::Browser
{

using MessageBox::DialogManager;

const char* BrowserFormBase::deleteTracksQuestion(EBrowserCategory category)
{
    switch (category)
    {
    case eBrowserCategoryRecorder: return "IDS_REALLY_DELETE_TRACK_FROM_RECORDINGS";
    // The sorted collection views show the collection list itself: their tracks leave the
    // collection too, and the question says so.
    case eBrowserCategorySearch:
    case eBrowserCategoryCollection:
    case eBrowserCategoryArtists:
    case eBrowserCategoryArtist:
    case eBrowserCategoryReleases:
    case eBrowserCategoryRelease:
    case eBrowserCategoryLabels:
    case eBrowserCategoryLabel:
    case eBrowserCategoryGenres:
    case eBrowserCategoryGenre: return "IDS_REALLY_DELETE_TRACK_FROM_COLLECTION";
    default: return "IDS_REALLY_DELETE_TRACK";
    }
}

bool BrowserFormBase::doEnterStringDialog(const String& prompt, String& text)
{
    const std::string shown = UserTexts::text(static_cast<const char*>(prompt), static_cast<const char*>(prompt));
    TextEntry::EnterStringDialog dialog(String(shown.c_str()), text);
    if (!dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(shown.c_str())}) || dialog.getResult() != 1)
        return false;
    text = dialog.getText();
    return true;
}

bool BrowserFormBase::createUserContentList(const QV::GP::FileName* name, SmartPtr<ContentList>& out)
{
    if (m_pApp == nullptr || !m_spListManager)
        return false;
    // The new list's file appears on the disk whole, through the list manager's safe store (a
    // hidden file renamed into place), never as an empty file that its entries follow: a reader,
    // or a crash in between, never meets a file that is not a list.
    // False when no list could be made; true with a null list when its file could not be written.
    auto storeNew = [this](const QV::GP::FileName& file, SmartPtr<ContentList>& list) -> bool
    {
        list = m_spListManager->createContentList(eContentListTypeList, file);
        if (!list)
            return false;
        list->setDirty(EContentListDirtyState(1));
        if (m_spListManager->storeContentList(file, false))
            return true;
        m_spListManager->removeContentList(list);
        list = SmartPtr<ContentList>();
        return true;
    };
    QV::GP::FileName file = name != nullptr ? QV::GP::FileName(name->getPath()) : m_pApp->getPlaylistDir();
    SmartPtr<ContentList> list;
    bool replacing = false;
    for (;;)
    {
        if (!file.getNameBody().empty())
        {
            if (QV::GP::FileManager::existsFile(file))
            {
                const std::string question =
                    UserTexts::format("IDSF_OVERWRITE_REQUEST", "%1% exists. Replace it?", file.getName());
                const QV::GP::Message::eButton answer =
                    DialogManager::doMessageBox(String(question.c_str()), QV::GP::Message::eTypeYesNoCancel);
                if (answer == QV::GP::Message::eBtnCancel)
                    return false;
                if (answer == QV::GP::Message::eBtnYes)
                {
                    // The old file stays until the new list is renamed over it: a store that
                    // fails leaves the playlist the user had.
                    m_spListManager->dropContentList(file);
                    replacing = true;
                    break;
                }
            }
            else
            {
                if (DisqoraFileTypes* types = m_pApp->getFileTypes())
                    file.setType(types->m_hTypeQRB);
                // A name whose file cannot be written (a folder that is not writable) is asked again.
                if (!storeNew(file, list) || list)
                    break;
            }
        }
        String typed;
        if (!doEnterStringDialog(String("IDS_ENTER_LIST_NAME"), typed))
            return false;
        // A name that is no single file in the folder ("", "..", "a/b", "a:b") is asked again.
        if (const std::optional<std::string> fileName = playlistFileName(static_cast<const char*>(typed)))
        {
            QV::GP::FileName named(file.getPath());
            named.setName(*fileName);
            file = named;
        }
        else
            Log::logf(Log::eWarning, String("\"%s\" is no playlist name."), static_cast<const char*>(typed));
    }
    if (replacing)
        storeNew(file, list);
    if (!list)
    {
        DialogManager::doMessageBox("IDS_CANNOT_CREATE_LIST", DialogManager::eNotice);
        return false;
    }
    if (m_pTree != nullptr)
        m_pTree->updatePlaylistsNode();
    out = list;
    return true;
}

void BrowserFormBase::createPlaylist()
{
    QV::GP::FileName file;
    SmartPtr<ContentList> created;
    if (m_pTree != nullptr && m_pTree->getContentListFileNameFromPath(m_pTree->getSelectedPath(), file))
        createUserContentList(&file, created);
}

void BrowserFormBase::deletePlaylist()
{
    QV::GP::FileName file;
    // Only a list file goes: a playlist folder's node names its folder, which is never deleted.
    if (m_pTree == nullptr || !m_spListManager ||
        !m_pTree->getContentListFileNameFromPath(m_pTree->getSelectedPath(), file) ||
        file.getMode() != QV::GP::FileName::eMODE_FILE)
        return;
    if (ContentList::isFileLocked(file))
    {
        DialogManager::doMessageBox("IDS_CANNOT_DELETE_LOCKED_LIST", DialogManager::eNotice);
        return;
    }
    if (!DialogManager::doMessageBox("IDS_REALLY_DELETE_LIST", DialogManager::eQuestion))
        return;
    const String path = m_pTree->getSelectedPath();
    m_pTree->selectTreeNode(String(L"$USERLISTS"), true, false, true);
    m_spListManager->removeContentList(file, true);
    m_pTree->updatePlaylistsNode();
    m_pTree->notifyPlaylistRename(path, String());
}

String BrowserFormBase::renamedTreePath(const String& path, const std::string& oldBody, const std::string& newBody)
{
    std::wstring text = path.getBuffer();
    const std::wstring old = String(oldBody.c_str()).getBuffer();
    std::wstring lower = text;
    std::wstring oldLower = old;
    for (auto* s : {&lower, &oldLower})
        for (wchar_t& c : *s)
            c = wchar_t(std::towlower(c));
    const size_t at = old.empty() ? std::wstring::npos : lower.rfind(oldLower);
    if (at == std::wstring::npos)
        return path;
    return String((text.substr(0, at) + String(newBody.c_str()).getBuffer()).c_str());
}

void BrowserFormBase::renamePlaylist()
{
    SmartPtr<ContentList> list = getPageListList();
    QV::GP::FileName file;
    if (!list || m_pTree == nullptr || !m_spListManager ||
        !m_pTree->getContentListFileNameFromPath(m_pTree->getSelectedPath(), file))
        return;
    String text(file.getNameBody().c_str());
    if (!doEnterStringDialog(String("IDS_RENAME_LIST_NAME"), text))
        return;
    const std::string body = static_cast<const char*>(text);
    // The new name stays one file beside the old one.
    QV::GP::FileName renamed(file);
    if (!isPlainFileName(body) || !renamed.setNameBody(body) ||
        !m_spListManager->renameContentList(list->getFileName(), renamed, true, true))
    {
        DialogManager::doMessageBox("IDS_CANNOT_RENAME_LIST", DialogManager::eNotice);
        return;
    }
    const String oldPath = m_pTree->getSelectedPath();
    const String newPath = renamedTreePath(oldPath, file.getNameBody(), body);
    m_pTree->updatePlaylistsNode();
    m_pTree->notifyPlaylistRename(oldPath, newPath);
    m_pTree->selectTreeNode(newPath, true, false, true);
}

void BrowserFormBase::toggleContentListLock()
{
    SmartPtr<ContentList> list = getPageListList();
    if (m_pTree == nullptr || !list)
        return;
    list->setLocked(!list->isLocked(), true);
    m_pTree->updatePlaylistIcon(list);
    onTreeSelect(m_pTree->getSelectedPath(), m_eCurrCategory);
}

void BrowserFormBase::clearList()
{
    SmartPtr<ContentList> list = getPageListList();
    if (list && DialogManager::doMessageBox("IDS_REALLY_CLEAR_LIST", DialogManager::eQuestion))
    {
        list->clear();
        onOperationCompleted();
    }
}

bool BrowserFormBase::addContentList(SmartPtr<ContentList>& target, SmartPtr<ContentList>& source, int position,
                                     bool overwrite, bool selectedOnly, bool newImport)
{
    if (!target || !source)
        return false;
    std::vector<QV::GP::FileName> folders;
    for (int i = 0; i < source->getEntryCount(); ++i)
    {
        if (selectedOnly && !source->getSelection(i))
            continue;
        SmartPtr<ContentEntry> entry = source->getEntry(i);
        if (!entry)
            continue;
        if (entry->getEntryType() == eContentEntryTypeTrack)
        {
            if (target->add(entry, position, overwrite, newImport, true) >= 0 && position >= 0)
                ++position;
        }
        else if (entry->getEntryType() == eContentEntryTypeDir)
            folders.push_back(static_cast<ContentEntryDir*>(entry.get())->getFileName());
    }
    for (const QV::GP::FileName& folder : folders)
    {
        const int added = doImportDirectoryDialog(String(), folder, target, position, true);
        if (added < 0)
            break;
        if (position >= 0)
            position += added;
    }
    onOperationCompleted();
    return true;
}

void BrowserFormBase::deleteTracks()
{
    SmartPtr<ContentList> list = getPageListList();
    if (!list)
        return;
    const EBrowserCategory category = m_eCurrCategory;
    bool refused = false;
    for (int i = list->getTopSelection(); i >= 0; i = list->getNextSelection(i))
        if (m_pApp != nullptr && m_pApp->isContentEntryInUse(list->getEntry(i)))
        {
            list->setSelection(i, false);
            refused = true;
        }
    if (refused)
        DialogManager::doMessageBox("IDS_CANNOT_DELETE_LOADED_TRACK", DialogManager::eNotice);
    if (list->getTopSelection() < 0 || !DialogManager::doMessageBox(deleteTracksQuestion(category), DialogManager::eQuestion))
        return;
    const bool copyOfCollection = category == eBrowserCategorySearch || isSubsetEntry(category);
    if (copyOfCollection && m_spContentListCollection)
        if (SmartPtr<ContentCollection> collection = m_spContentListCollection->getContentCollection())
        {
            SmartPtr<ContentList> selected = list->copy(true);
            for (int i = 0; i < selected->getEntryCount(); ++i)
                collection->remove(selected->getEntry(i), true);
        }
    // The recordings list shows the recordings folder: its tracks go from the disk too, as the
    // question said; a file the recorder is still writing stays.
    SmartPtr<ContentList> removed = category == eBrowserCategoryRecorder ? list->copy(true) : SmartPtr<ContentList>();
    list->removeSelected();
    recording::AudioRecorder* recorder = m_pApp != nullptr ? m_pApp->getAudioRecorder() : nullptr;
    for (int i = 0; removed && i < removed->getEntryCount(); ++i)
        if (auto* track = dynamic_cast<ContentEntryTrack*>(removed->getEntry(i).get()))
        {
            const QV::GP::FileName file = track->getFileName();
            if (recorder != nullptr && recorder->isRecordingFile(file))
                continue;
            if (!QV::GP::FileManager::deleteFile(file))
                Log::logf(Log::eWarning, String("The recording \"%s\" could not be deleted."),
                          QV::GP::shownPath(file).c_str());
        }
    onOperationCompleted();
}

} // namespace Base::GUI::Browser
