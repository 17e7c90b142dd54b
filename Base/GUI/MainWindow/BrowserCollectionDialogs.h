// The collection dialogs the browser's commands open, as the application has them: export, the
// consistency check with its report, relocation, the print dialog, the iTunes import and the
// search in playlists, which reaches the browser panel through this object.
#pragma once

#include "Base/GUI/Browser/CollectionDialogs.h"
#include "Base/GUI/Dialogs/SearchInPlaylistsDialog.h"

class IAppBase;

namespace Base::GUI::Browser
{
class BrowserFormBase;
}

namespace Base::GUI::MainWindow
{

class BrowserCollectionDialogs final : public Browser::CollectionDialogs, private Dialogs::PlaylistSearchOwner
{
public:
    BrowserCollectionDialogs(IAppBase* app, Browser::BrowserFormBase* panel) : m_pApp(app), m_pPanel(panel) {}

    bool runExportDialog(const String& title, ExportChoice& choice) override;
    bool runListExportJob(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& list,
                          bool writeTags) override;
    bool runPrintDialog(const String& title, PrintChoice& choice) override;
    bool runCheckFilesJob(const String& title, SmartPtr<ContentList>& list, SmartPtr<ContentList>& missing,
                          SmartPtr<ContentList>& toAnalyze) override;
    void runCollectionReport(const String& title, SmartPtr<ContentList>& list, SmartPtr<ContentList>& missing,
                             SmartPtr<ContentList>& toAnalyze) override;
    bool runRelocateJob(const String& title, const QV::GP::FileName& folder, SmartPtr<ContentList>& list) override;
    void runImportITunesDialog(const String& title) override;
    void runSearchInPlaylistsDialog(const String& title) override;

private:
    bool loadAllUserLists() override;
    SmartPtr<ContentList> getCurrContentList() override;
    bool selectContentList(SmartPtr<ContentList>& list) override;

    IAppBase* m_pApp;
    Browser::BrowserFormBase* m_pPanel;
};

} // namespace Base::GUI::MainWindow
