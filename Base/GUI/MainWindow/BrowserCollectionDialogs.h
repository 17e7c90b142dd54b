// The collection dialogs the browser's commands open, as the application has them: export, the
// consistency check with its report, relocation, the print dialog and the iTunes import. The
// search in playlists has no dialog yet; asking for it says so in the log.
#pragma once

#include "Base/GUI/Browser/CollectionDialogs.h"

class IAppBase;

namespace Base::GUI::Browser
{
class BrowserFormBase;
}

namespace Base::GUI::MainWindow
{

class BrowserCollectionDialogs final : public Browser::CollectionDialogs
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
    IAppBase* m_pApp;
    Browser::BrowserFormBase* m_pPanel;
};

} // namespace Base::GUI::MainWindow
