// The commands that work on the collection as a whole with a dialog or a job: importing folders
// and the music folders.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/CollectionDialogs.h"
#include "Base/GUI/Browser/ImportProgressDialog.h"
#include "Base/GUI/Browser/ListFileNames.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "Base/GUI/Progress/ProgressDialogEntrySerialize.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "collection/StripeFileStore.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "gp/src/ShownPath.h"

namespace Base::GUI::Browser
{

using MessageBox::DialogManager;

namespace
{

constexpr const char* kImportFolderTitle = "Importing Folder";
// The relocate job's window and the question for the file or folder to search, which comes first.
constexpr const char* kRelocateTitle = "Relocate Files";

// Replaces the first marker and does not scan the inserted text, so a file name that itself
// contains "%1%" is shown as it is. A text without the marker comes back unchanged.
std::string replaceFirst(std::string text, const std::string& marker, const std::string& with)
{
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), with);
    return text;
}

} // namespace

// Returns the dialog's result, which importMusicFolders reads as the number of tracks added, or as
// a cancelled import when it is negative. An empty title falls back to kImportFolderTitle.
int BrowserFormBase::doImportDirectoryDialog(const String& title, const QV::GP::FileName& folder,
                                             SmartPtr<ContentList>& target, int position, bool recursive)
{
    // The inner block destroys the dialog before onOperationCompleted runs, so the result has to
    // be copied out of it first.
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

// Adds what the browser currently shows to the collection: a folder node is imported from disk
// with its subfolders, while for the other categories the shown list is added as a whole.
void BrowserFormBase::importDirectoryDialog()
{
    SmartPtr<ContentList> collection = m_pApp != nullptr ? m_pApp->getCollectionList() : SmartPtr<ContentList>();
    if (!collection)
        return;
    // A folder node ends here even when no directory can be read from its path; it never falls
    // back to adding the shown list.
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
        // Only a negative result counts as cancelled. A folder that brought nothing new returns 0
        // and is logged with 0 tracks added.
        if (added < 0)
            Log::logf(Log::eInfo, String("Music folder %s: import cancelled."), folder.getSystemPath(false).c_str());
        else
            Log::logf(Log::eInfo, String("Music folder %s: %d tracks added."), folder.getSystemPath(false).c_str(),
                      added);
    }
}

// Hands the page's list to the export dialog with the playlists folder as the proposed target.
// Without a list on the page the command does nothing.
void BrowserFormBase::treeExport()
{
    SmartPtr<ContentList> list = getPageListList();
    if (list)
        doExportListDialog(playlistsFolder(), list);
}

// The same path as treeExport, but ending in an HTML page instead of exported files.
void BrowserFormBase::printList()
{
    SmartPtr<ContentList> list = getPageListList();
    if (list)
        doPrintListDialog(playlistsFolder(), list);
}

// Writes the page's list as an .stf track list to a file the user picks. A cancelled file dialog
// ends quietly; a failed write shows a message.
void BrowserFormBase::exportTrackList()
{
    SmartPtr<ContentList> list = getPageListList();
    if (!list || m_pApp == nullptr)
        return;
    // Proposed: the list's name in the playlists folder, where the other exports go.
    QV::GP::FileName file = playlistsFolder();
    // A list named "Warmup" proposes "Warmup.stf"; a list without a file name proposes "Track
    // List.stf".
    const std::string body = list->getFileName().getNameBody();
    file.setName((body.empty() ? std::string("Track List") : body) + ".stf");
    if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_SAVE, file, nullptr))
        return;
    if (list->exportSimplifiedTracklist(file))
    {
        // The extension is set on a copy for the log line, so file stays as the dialog left it.
        QV::GP::FileName written(file);
        written.setNameExt("stf", false);
        Log::logf(Log::eInfo, String("Track list written to %s."), written.getSystemPath(false).c_str());
    }
    else
        DialogManager::doMessageBox("IDS_ERR_EXPORT_TRACK_LIST", DialogManager::eNotice);
}

// Asks for folder, name and options, then runs the export job. False means there were no dialogs
// or no list, the user cancelled, the name was refused, or the job itself reported failure.
bool BrowserFormBase::doExportListDialog(const QV::GP::FileName& folder, SmartPtr<ContentList>& list)
{
    if (m_pCollectionDialogs == nullptr || !list)
        return false;
    // The choice goes into the dialog with proposals and comes back with the user's answers. A
    // list without a file name leaves playlistName at its default.
    CollectionDialogs::ExportChoice choice;
    choice.folder = folder;
    if (!list->getFileName().getFull().empty())
        choice.playlistName = list->getFileName().getName();
    if (!m_pCollectionDialogs->runExportDialog(String("Exporting Tracks"), choice))
        return false;
    // The name the user typed is one file in the chosen folder, never a path out of it.
    if (!isPlainFileName(choice.playlistName))
    {
        Log::logf(Log::eError, String("Export: \"%s\" is no file name; nothing was exported."),
                  choice.playlistName.c_str());
        return false;
    }
    // The job receives the folder and the list but not the typed name, so the list has to carry
    // that name before the job starts. The caller's list keeps the new file name afterwards.
    QV::GP::FileName exported(choice.folder);
    exported.setName(choice.playlistName);
    list->setFileName(exported);
    return m_pCollectionDialogs->runListExportJob(String("Exporting Tracks..."), choice.folder, list,
                                                  choice.writeTags);
}

// Writes the list as an HTML page and opens it on request. False covers a cancelled dialog, a
// refused title and a failed write; a browser that does not open only shows a message, because the
// page already exists by then.
bool BrowserFormBase::doPrintListDialog(const QV::GP::FileName& folder, SmartPtr<ContentList>& list)
{
    if (m_pCollectionDialogs == nullptr || !list)
        return false;
    CollectionDialogs::PrintChoice choice;
    choice.folder = folder;
    choice.title = printTitle(list->getFileName().getNameBody());
    // The order here is the order in which the columns are proposed, and it is not numeric: 22
    // stands between 12 and 14, and 13 between 21 and 23. Columns 18, 19 and 24 are not proposed.
    // A protocol list gets 27 to 29 at the end, which makes 26 columns instead of 23.
    for (int column : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 22, 14, 15, 16, 17, 20, 21, 13, 23, 25, 26})
        choice.columns.push_back(EContentListColumns(column));
    if (list->getContentListType() == eContentListTypeProtocol)
        for (int column : {27, 28, 29})
            choice.columns.push_back(EContentListColumns(column));
    if (!m_pCollectionDialogs->runPrintDialog(String("Print Track List"), choice))
        return false;
    const std::string name = choice.title + ".html";
    // The check is made on the title as typed, before ".html" counts: "Friday" is accepted and
    // becomes "Friday.html".
    if (!isPlainFileName(choice.title))
    {
        Log::logf(Log::eError, String("Print: \"%s\" is no file name; nothing was written."), choice.title.c_str());
        return false;
    }
    QV::GP::FileName html(choice.folder);
    html.setName(name);
    if (!list->writeHTML(html, choice.columns))
        return false;
    if (choice.openInBrowser && (m_pApp == nullptr || !m_pApp->openURL(String(fileURI(html.getSystemPath(false)).c_str()))))
        DialogManager::doMessageBox("IDS_ERR_SPAWN_INTERNET_BROWSER", DialogManager::eNotice);
    return true;
}

// Checks the whole collection and shows the report. A missing application or collection needs no
// test here, since the called method refuses a null list.
void BrowserFormBase::checkConsistency()
{
    SmartPtr<ContentList> collection = m_pApp != nullptr ? m_pApp->getCollectionList() : SmartPtr<ContentList>();
    doCheckConsistencyDialog(collection, true);
}

// Lets the job sort the list's problem entries into two temporary sets, logs the counts and shows
// the report if asked. True means that the job ran through, not that nothing was missing.
bool BrowserFormBase::doCheckConsistencyDialog(SmartPtr<ContentList>& list, bool report)
{
    if (m_pCollectionDialogs == nullptr || !list || m_pApp == nullptr)
        return false;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentCollectionManager> manager = m_pApp->getContentCollectionManager();
    // Both sets are created empty and belong to no collection. The job gets them as its output,
    // and the log line and the report read them afterwards.
    SmartPtr<ContentList> missing = ContentList::create(m_pApp, eContentListTypeSet, manager, none);
    SmartPtr<ContentList> toAnalyze = ContentList::create(m_pApp, eContentListTypeSet, manager, none);
    if (!m_pCollectionDialogs->runCheckFilesJob(String("Checking Consistency"), list, missing, toAnalyze))
        return false;
    Log::logf(Log::eInfo, String("Consistency check: %d entries, %d tracks missing, %d to analyse."),
              list->getEntryCount(), missing->getEntryCount(), toAnalyze->getEntryCount());
    if (report)
        m_pCollectionDialogs->runCollectionReport(String("Consistency Check Report"), list, missing, toAnalyze);
    return true;
}

// Works on a copy of the shown list, cut down to the selection if asked. The second argument tells
// whether the shown list is the collection itself; it is also true when only some of the
// collection's rows were copied.
void BrowserFormBase::relocate(bool selectedOnly)
{
    if (!m_spCurrContentList)
        return;
    SmartPtr<ContentList> copy = m_spCurrContentList->copy(selectedOnly);
    doRelocateDialog(copy, m_spCurrContentList == m_spContentListCollection);
}

// Counts the unreadable entries first and then takes one of three ways: none shows a notice, a
// single one asks for the file itself, and several ask for a folder that a job then searches.
bool BrowserFormBase::doRelocateDialog(SmartPtr<ContentList>& list, bool collection)
{
    if (!list || list->getEntryCount() == 0 || m_pApp == nullptr)
        return false;
    int missing = 0;
    SmartPtr<ContentEntry> first;
    for (int i = 0; i < list->getEntryCount(); ++i)
    {
        SmartPtr<ContentEntry> entry = list->getEntry(i);
        // Null entries are skipped like readable ones. The argument is true just for entries that
        // have not been verified yet.
        if (!entry || entry->isReadable(!entry->isVerified()))
            continue;
        // The old count is compared, so first is set at the first missing entry and stays there
        // while the counting goes on.
        if (missing++ == 0)
            first = entry;
    }
    if (missing == 0)
    {
        DialogManager::doMessageBox("IDS_NOTHING_TO_RELOCATE", DialogManager::eNotice);
        return false;
    }
    // The cast below is valid for tracks only, so the first missing entry's type has to be tested
    // before it. Its file name is also where both file dialogs start.
    if (first->getEntryType() != eContentEntryTypeTrack)
        return false;
    auto* track = static_cast<ContentEntryTrack*>(first.get());
    QV::GP::FileName file = track->getFileName();
    DisqoraFileTypes* types = m_pApp->getFileTypes();
    if (missing == 1)
    {
        if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_OPEN, file, types != nullptr ? &types->m_hGroupTracks : nullptr,
                                  kRelocateTitle))
            return false;
        // The new name must be set before checkFile, so that the check looks at the chosen file
        // and not at the lost one.
        track->setFileName(file);
        track->checkFile(nullptr);
        return true;
    }
    // The folder is asked for before any playlist is loaded, so cancelling here costs no loading
    // time.
    if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, file, nullptr, kRelocateTitle) ||
        m_pCollectionDialogs == nullptr)
        return false;
    // Every playlist loaded first shares the collection's track entries, so the tracks found in
    // the new place are found in all of them.
    if (collection && !loadAllUserLists())
        return false;
    // The job receives the whole list, including the entries that are still readable, and file now
    // holds the chosen folder.
    return m_pCollectionDialogs->runRelocateJob(String(kRelocateTitle), file, list);
}

// Asks for the file, then whether to empty the present collection, then imports the stripes and
// last the collection. Cancelling the file dialog leaves everything untouched, because clearing
// comes after it.
void BrowserFormBase::importCollection()
{
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    if (m_pApp == nullptr || types == nullptr)
        return;
    QV::GP::FileName file(m_pApp->getCollectionDir().getPath());
    file.setName("collection.qrb");
    if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_OPEN, file, &types->m_hGroupQRB))
        return;
    // Without a collection list there is nothing to empty and the question is not asked. After a
    // yes the old entries are gone before the import begins.
    if (m_spContentListCollection &&
        DialogManager::doMessageBox("IDS_CLEAN_COLLECTION_BEFORE_IMPORT", DialogManager::eQuestion))
        m_spContentListCollection->clear();
    // The stripes stored beside that collection come along, so its tracks need no new analysis.
    doImportStripesDialog(QV::GP::FileName(file.getPath() + "Stripes:"), String("Importing Stripes"));
    doImportQRBDialog(file, String("Importing Collection"), m_spContentListCollection);
}

namespace
{

// What the load job of a progress window reads: the file, the list it goes into (none: the
// list only stays cached), the window's text, the loaded list's user value and whether its new
// tracks are queued for analysis (read on the main thread before the job starts).
struct LoadJobRecord
{
    // The job sets the type of this copy before loading, so the caller's file name does not
    // change.
    QV::GP::FileName file;
    SmartPtr<ContentList> target;
    String text;
    unsigned userValue = 0;
    bool autoAnalyze = false;
};

// The job number decides how onProgressDialogRun casts the job data: kJobLoadList goes with a
// LoadJobRecord, kJobImportStripes with a FileName. A dialog started with the wrong pairing would
// read one type as the other.
constexpr int kJobLoadList = 0;
constexpr int kJobImportStripes = 1;

} // namespace

// Loads a collection file and merges it into target. The return value is true in any case, so it
// says nothing about whether the file could be read.
bool BrowserFormBase::doImportQRBDialog(const QV::GP::FileName& file, const String& title,
                                        SmartPtr<ContentList>& target)
{
    LoadJobRecord record;
    record.file = file;
    record.target = target;
    record.text = String(replaceFirst("Importing %1%...", "%1%", file.getName()).c_str());
    Settings* settings = m_pApp != nullptr ? m_pApp->getSettings() : nullptr;
    Value value;
    record.autoAnalyze = settings != nullptr && settings->getEntry(String("BackgroundThread.AutoAnalyze"), value) &&
                         value.getBool();
    // The dialog holds the address of this local record, so the record has to outlive doDialog.
    Progress::ProgressDialog dialog(kJobLoadList, &record);
    dialog.enableProgressBar(300);
    dialog.removeCancelButton();
    // Being a sink is what brings the job to onProgressDialogRun. The sink is removed again before
    // the dialog is destroyed at the end of the method.
    dialog.addSink(this);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title.isEmpty() ? record.text : title});
    dialog.removeSink(this);
    return true;
}

// Loads a list without a target, so it is merged nowhere, and without queueing analysis, since
// autoAnalyze stays false. False means that the user cancelled; true does not prove that the list
// was loaded.
bool BrowserFormBase::doLoadListDialog(const QV::GP::FileName& file, unsigned userValue, bool cancellable)
{
    LoadJobRecord record;
    record.file = file;
    record.text = String(replaceFirst("Loading %1%...", "%1%", file.getName()).c_str());
    record.userValue = userValue;
    Progress::ProgressDialog dialog(kJobLoadList, &record);
    dialog.enableProgressBar(300);
    if (cancellable)
        dialog.enableCancelButton(true);
    else
        dialog.removeCancelButton();
    dialog.addSink(this);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{record.text});
    dialog.removeSink(this);
    return !dialog.isCancelled();
}

bool BrowserFormBase::doImportStripesDialog(const QV::GP::FileName& folder, const String& title)
{
    // The job data is passed as a non-const pointer, so the const folder is copied into a local
    // that lives until the dialog has finished.
    QV::GP::FileName source(folder);
    Progress::ProgressDialog dialog(kJobImportStripes, &source);
    dialog.enableProgressBar(300);
    dialog.enableCancelButton(true);
    dialog.addSink(this);
    const String shown =
        title.isEmpty()
            ? String(replaceFirst("Importing Stripes from %1%...", "%1%", QV::GP::shownPath(folder.getPath()))
                         .c_str())
            : title;
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{shown});
    dialog.removeSink(this);
    return true;
}

// Does the work of both progress jobs, chosen by the job number. A load job reads the list through
// the list manager, and merges it into the record's target if there is one.
void BrowserFormBase::onProgressDialogRun(Progress::ProgressDialog* dialog)
{
    if (dialog == nullptr)
        return;
    if (dialog->m_iJobId == kJobImportStripes)
    {
        // Stripes can be imported only when the stripe manager in use is a StripeFileStore; with
        // another one the job ends without doing anything.
        if (auto* store = dynamic_cast<StripeFileStore*>(StripeManager::getInstance()))
            store->importStripeDir(dialog, *static_cast<QV::GP::FileName*>(dialog->m_pJobData));
        return;
    }
    if (dialog->m_iJobId != kJobLoadList || !m_spListManager)
        return;
    auto& record = *static_cast<LoadJobRecord*>(dialog->m_pJobData);
    dialog->setText(static_cast<const char*>(record.text));
    if (DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr)
        record.file.setType(types->m_hTypeQRB);
    Progress::ProgressDialogEntrySerialize progress(dialog);
    // The sink forwards the loading progress to the dialog. It is a local object, so it must be
    // removed again before this method returns.
    m_spListManager->addCallbackSink(&progress);
    // Analysis is queued only if the record asks for it; the other three options apply to both
    // kinds of load.
    const int options = eLoadFromFile | eLoadQueueVerify | eLoadAcceptNewer | (record.autoAnalyze ? eLoadQueueAnalysis : 0);
    SmartPtr<ContentList> list = m_spListManager->getContentList(record.file, options, record.userValue);
    // If the manager hands back the target itself, merging would add the list to itself and then
    // drop it from the manager. Otherwise the loaded list was only a carrier, and it leaves the
    // manager once its entries are in the target.
    if (list && record.target && list.get() != record.target.get())
    {
        record.target->addContentList(list, -1, false, false, true);
        m_spListManager->removeContentList(list);
    }
    m_spListManager->removeCallbackSink(&progress);
}

void BrowserFormBase::importITunes()
{
    if (m_pCollectionDialogs != nullptr)
        m_pCollectionDialogs->runImportITunesDialog(String("Import iTunes"));
}

void BrowserFormBase::searchInPlaylists()
{
    if (m_pCollectionDialogs != nullptr)
        m_pCollectionDialogs->runSearchInPlaylistsDialog(String("Search in Playlists"));
}

// The folder from the settings wins if it is not empty, then the application's own playlist
// folder. Without an application the result is an empty file name.
QV::GP::FileName BrowserFormBase::playlistsFolder() const
{
    Settings* settings = m_pApp != nullptr ? m_pApp->getSettings() : nullptr;
    Value value;
    if (settings != nullptr && settings->getEntry(String("Browser.Dir.Playlists"), value))
    {
        const std::string path = static_cast<const char*>(value.getString());
        if (!path.empty())
            return QV::GP::FileName(path);
    }
    return m_pApp != nullptr ? m_pApp->getPlaylistDir() : QV::GP::FileName();
}

} // namespace Base::GUI::Browser
