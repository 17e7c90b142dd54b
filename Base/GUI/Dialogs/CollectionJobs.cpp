/*
 * Wraps each collection dialog in one function: build the dialog as a local, run it modally, and
 * take any answer from it before it is destroyed. Content lists and folders go in through the
 * constructors, except for the export dialog, whose fields are set and read directly. No dialog
 * survives its call; results come back as the return value or through the caller's own arguments.
 */
#include "Base/GUI/Dialogs/CollectionJobs.h"

#include "Base/GUI/Dialogs/CollectionExportDialog.h"
#include "Base/GUI/Dialogs/ConsistencyCheck.h"
#include "Base/GUI/Dialogs/ImportITunesDialog.h"
#include "Base/GUI/Dialogs/ListExportJob.h"
#include "Base/GUI/Dialogs/RelocateJob.h"

namespace Base::GUI::Dialogs
{

bool runCheckFiles(IAppBase* app, const String& title, const SmartPtr<ContentList>& list,
                   const SmartPtr<ContentList>& missing, const SmartPtr<ContentList>& analyze)
{
    // The answer is the check's own getResult, so the return value of doDialog is not looked at.
    CheckFilesProgressDialog check(app, list, missing, analyze);
    check.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
    return check.getResult();
}

void showCollectionReport(const String& title, const CollectionReportDialog::Relocate& relocate,
                          const SmartPtr<ContentList>& list, const SmartPtr<ContentList>& missing,
                          const SmartPtr<ContentList>& analyze)
{
    CollectionReportDialog dialog(relocate, list, missing, analyze);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
}

bool runRelocate(IAppBase* app, const QV::GP::FileName& folder, const SmartPtr<ContentList>& list,
                 const String& title)
{
    RelocateProgressDialog dialog(app, folder, list);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
    return dialog.getFound();
}

// The three references are written only after OK. On Cancel the caller's values stay as they were,
// even though the dialog has read its edited fields back into itself.
bool runExportDialog(const String& title, bool& writeTags, QV::GP::FileName& folder, std::string& playlistName)
{
    CollectionExportDialog dialog;
    dialog.m_bWriteTags = writeTags;
    dialog.m_targetFolder = folder;
    if (!playlistName.empty())
        dialog.m_strPlaylistName = playlistName;
    if (!dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title}))
        return false;
    writeTags = dialog.m_bWriteTags;
    folder = dialog.m_targetFolder;
    playlistName = dialog.m_strPlaylistName;
    return true;
}

bool runListExport(IAppBase* app, const String& title, const QV::GP::FileName& folder,
                   const SmartPtr<ContentList>& list, bool writeTags)
{
    ListExportProgressDialog dialog(app, folder, list, writeTags);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
    return dialog.getExported();
}

// Unlike the progress jobs above, doDialog itself gives the answer here.
bool runImportITunes(IAppBase* app, const String& title)
{
    ImportITunesDialog dialog(app);
    return dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
}

void runSearchInPlaylists(IAppBase* app, PlaylistSearchOwner* browser, const String& title)
{
    SearchInPlaylistsDialog dialog(app, browser);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{title});
}

} // namespace Base::GUI::Dialogs
