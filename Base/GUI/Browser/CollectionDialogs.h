// The dialogs and jobs the collection commands open: export, print, the consistency check with
// its report, relocation, the iTunes import and the search in playlists. The browser panel asks
// for them through this interface; the application gives the panel the real ones, the tests a
// double. Each runs modally on the main thread under the window title it is given.
#pragma once

#include "collection/ContentList.h"
#include "gp/src/FileName.h"

#include <string>
#include <vector>

namespace Base::GUI::Browser
{

class CollectionDialogs
{
public:
    // What the export dialog shows and the user changes.
    struct ExportChoice
    {
        bool writeTags = true;
        QV::GP::FileName folder;
        // The playlist file's name with its extension; empty leaves the dialog's default.
        std::string playlistName;
    };
    // What the print dialog shows and the user changes.
    struct PrintChoice
    {
        QV::GP::FileName folder;
        std::string title;
        bool openInBrowser = true;
        std::vector<EContentListColumns> columns;
    };

    // False when the user cancelled.
    virtual bool runExportDialog(const String& title, ExportChoice& choice) = 0;
    // The export job over the list; its result.
    virtual bool runListExportJob(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& list,
                                  bool writeTags) = 0;
    virtual bool runPrintDialog(const String& title, PrintChoice& choice) = 0;
    // Fills the missing and to-analyze lists; false when cancelled.
    virtual bool runCheckFilesJob(const String& title, SmartPtr<ContentList>& list, SmartPtr<ContentList>& missing,
                                  SmartPtr<ContentList>& toAnalyze) = 0;
    virtual void runCollectionReport(const String& title, SmartPtr<ContentList>& list, SmartPtr<ContentList>& missing,
                                     SmartPtr<ContentList>& toAnalyze) = 0;
    // True when the job found files of the list in the folder.
    virtual bool runRelocateJob(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& list) = 0;
    virtual void runImportITunesDialog(const String& title) = 0;
    virtual void runSearchInPlaylistsDialog(const String& title) = 0;

protected:
    ~CollectionDialogs() = default;
};

} // namespace Base::GUI::Browser
