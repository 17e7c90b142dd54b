// The entry points the browser's collection commands call: each runs its dialog modally on the
// main thread and returns when it has closed.
#pragma once

#include "Base/GUI/Dialogs/CollectionReportDialog.h"
#include "Base/GUI/Dialogs/SearchInPlaylistsDialog.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"

#include <string>

class IAppBase;

namespace Base::GUI::Dialogs
{

// The consistency check in two halves under a window title of the caller's: the check of the
// list's files into missing and analyze (false when cancelled), and the report over its results.
bool runCheckFiles(IAppBase* app, const String& title, const SmartPtr<ContentList>& list,
                   const SmartPtr<ContentList>& missing, const SmartPtr<ContentList>& analyze);
void showCollectionReport(const String& title, const CollectionReportDialog::Relocate& relocate,
                          const SmartPtr<ContentList>& list, const SmartPtr<ContentList>& missing,
                          const SmartPtr<ContentList>& analyze);
// Relocates the missing tracks of the list under the folder; the found flag of the job.
bool runRelocate(IAppBase* app, const QV::GP::FileName& folder, const SmartPtr<ContentList>& list,
                 const String& title = String("Relocate Files"));

// The export dialog over the caller's choice: write-tags, the folder and the playlist's file name
// (empty leaves the dialog's default); the choice as the user left it. False when cancelled.
bool runExportDialog(const String& title, bool& writeTags, QV::GP::FileName& folder, std::string& playlistName);
// Copies the list's track files into the folder and writes the playlist there (the list's own
// file name); true when the playlist was written and every track file was copied.
bool runListExport(IAppBase* app, const String& title, const QV::GP::FileName& folder,
                   const SmartPtr<ContentList>& list, bool writeTags);

// The iTunes import: the library's picked playlists into the "iTunes" playlist folder, their
// tracks into the collection. False when there was no library or the user cancelled.
bool runImportITunes(IAppBase* app, const String& title);

// The playlists that hold the browser's selected tracks; a double click shows one in the browser.
void runSearchInPlaylists(IAppBase* app, PlaylistSearchOwner* browser, const String& title);

} // namespace Base::GUI::Dialogs
