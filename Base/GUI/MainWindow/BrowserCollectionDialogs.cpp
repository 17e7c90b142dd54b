/*
 * Connects the browser's commands to the dialogs and jobs of the Dialogs namespace, adding the
 * application pointer where they need it. Calls run in both directions: the browser calls the
 * public methods, while the playlist search calls back through the private overrides, which pass
 * on to the panel. The panel pointer is used without a null check, so it has to be valid for as
 * long as this object is used.
 */
#include "Base/GUI/MainWindow/BrowserCollectionDialogs.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Dialogs/CollectionJobs.h"
#include "Base/GUI/Dialogs/CollectionPrintDialog.h"

namespace Base::GUI::MainWindow
{

bool BrowserCollectionDialogs::runExportDialog(const String& title, ExportChoice& choice)
{
    // The Dialogs qualifier is needed: the bare name would find this member first.
    return Dialogs::runExportDialog(title, choice.writeTags, choice.folder, choice.playlistName);
}

bool BrowserCollectionDialogs::runListExportJob(const String& title, const QV::GP::FileName& folder,
                                                SmartPtr<ContentList>& list, bool writeTags)
{
    return Dialogs::runListExport(m_pApp, title, folder, list, writeTags);
}

bool BrowserCollectionDialogs::runPrintDialog(const String& title, PrintChoice& choice)
{
    Dialogs::CollectionPrintDialog dialog(m_pApp);
    dialog.m_targetFolder = choice.folder;
    dialog.m_strTitle = choice.title;
    dialog.m_bOpenInBrowser = choice.openInBrowser;
    dialog.setColumns(choice.columns);
    if (!dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title}))
        return false;
    // Reached only when doDialog returned true, so a cancelled dialog leaves the caller's choice
    // untouched.
    choice.folder = dialog.m_targetFolder;
    choice.title = dialog.m_strTitle;
    choice.openInBrowser = dialog.m_bOpenInBrowser;
    dialog.getColumns(choice.columns);
    return true;
}

bool BrowserCollectionDialogs::runCheckFilesJob(const String& title, SmartPtr<ContentList>& list,
                                                SmartPtr<ContentList>& missing, SmartPtr<ContentList>& toAnalyze)
{
    return Dialogs::runCheckFiles(m_pApp, title, list, missing, toAnalyze);
}

void BrowserCollectionDialogs::runCollectionReport(const String& title, SmartPtr<ContentList>& list,
                                                   SmartPtr<ContentList>& missing, SmartPtr<ContentList>& toAnalyze)
{
    // The callback captures the panel pointer and not this object, so it is the panel that must be
    // alive whenever the report calls back.
    Browser::BrowserFormBase* panel = m_pPanel;
    Dialogs::showCollectionReport(
        title, [panel](SmartPtr<ContentList>& tracks) { panel->doRelocateDialog(tracks, false); }, list, missing,
        toAnalyze);
}

bool BrowserCollectionDialogs::runRelocateJob(const String& title, const QV::GP::FileName& folder,
                                              SmartPtr<ContentList>& list)
{
    return Dialogs::runRelocate(m_pApp, folder, list, title);
}

void BrowserCollectionDialogs::runImportITunesDialog(const String& title)
{
    Dialogs::runImportITunes(m_pApp, title);
}

void BrowserCollectionDialogs::runSearchInPlaylistsDialog(const String& title)
{
    // The conversion of this to PlaylistSearchOwner works only inside the class, as that base is
    // private.
    Dialogs::runSearchInPlaylists(m_pApp, this, title);
}

bool BrowserCollectionDialogs::loadAllUserLists()
{
    return m_pPanel->loadAllUserLists();
}

SmartPtr<ContentList> BrowserCollectionDialogs::getCurrContentList()
{
    return m_pPanel->getCurrContentList();
}

bool BrowserCollectionDialogs::selectContentList(SmartPtr<ContentList>& list)
{
    return m_pPanel->selectContentList(list);
}

} // namespace Base::GUI::MainWindow
