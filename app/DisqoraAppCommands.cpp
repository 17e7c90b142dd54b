// The commands the application hands on to the main window (browser, favorites bar, layouts) and
// those of the Help menu, which start the desktop's browser or document viewer.
#include "app/api/BrowserFormBase.h"
#include "app/api/BrowserShortCutsForm.h"
#include "app/DisqoraApp.h"
#include "app/api/FrameWindowBase.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "foundation/Log.h"
#include "uia/src/AppModule.h"

#include <filesystem>

namespace
{

// The browser panel's operations by command; 13009 and 13010 (relocate) take an argument and are
// handled on their own.
struct BrowserCommand
{
    int command;
    void (BrowserFormBase::*operation)();
};

constexpr BrowserCommand kBrowserCommands[] = {
    {13004, &BrowserFormBase::importDirectoryDialog}, {13005, &BrowserFormBase::importMusicFolders},
    {13006, &BrowserFormBase::treeExport},            {13007, &BrowserFormBase::printList},
    {13008, &BrowserFormBase::checkConsistency},      {13011, &BrowserFormBase::importITunes},
    {13012, &BrowserFormBase::createPlaylist},        {13014, &BrowserFormBase::renamePlaylist},
    {13015, &BrowserFormBase::importCollection},      {13016, &BrowserFormBase::deleteTracks},
    {13017, &BrowserFormBase::clearList},             {13018, &BrowserFormBase::deletePlaylist},
    {13033, &BrowserFormBase::searchInPlaylists},     {13034, &BrowserFormBase::showInExplorer},
    {13035, &BrowserFormBase::exportTrackList},
};

constexpr int kCommandRelocateSelected = 13009;
constexpr int kCommandRelocateList = 13010;

const char* const kBrowserStartFailed = "Problems starting the Internet browser.";

} // namespace

bool DisqoraApp::handleWindowCommand(uint32_t command)
{
    const int id = int(command);
    const bool layout = id >= kCommandLayoutFirst && id <= kCommandLayoutLast;
    const bool layoutPanel = id >= kCommandLayoutPanelFirst && id <= kCommandLayoutPanelLast;
    const bool favorite = id >= kCommandFavoritesFirst && id <= kCommandFavoritesLast;
    const BrowserCommand* browserCommand = nullptr;
    for (const BrowserCommand& entry : kBrowserCommands)
        if (entry.command == id)
            browserCommand = &entry;
    const bool relocate = id == kCommandRelocateSelected || id == kCommandRelocateList;
    if (!layout && !layoutPanel && !favorite && !browserCommand && !relocate)
        return false;

    // A program without a main window (or a window without its browser) has no one to carry the
    // command out; it is the application's all the same.
    if (!m_pMainWindow)
        return true;
    if (layout)
    {
        m_pMainWindow->handleScreenSetMenu(id);
        return true;
    }
    if (layoutPanel)
    {
        m_pMainWindow->handleScreenSetPanelMenu(id);
        return true;
    }
    BrowserFormBase* browser = m_pMainWindow->getBrowserForm();
    if (!browser)
        return true;
    if (favorite)
    {
        if (BrowserShortCutsForm* favorites = browser->getShortCuts())
            favorites->addSelectionToSlot(id - kCommandFavoritesFirst);
    }
    else if (relocate)
        browser->relocate(id == kCommandRelocateSelected);
    else
        (browser->*browserCommand->operation)();
    return true;
}

namespace
{

// Terminal mode keeps the user inside the program: no browser or viewer is started.
bool refusedInTerminalMode(DisqoraApp& app)
{
    if (!app.getTerminalMode())
        return false;
    app.doMessageBox(String(UserTexts::text("IDS_MSG_TERMINAL_MODE_NOT_ALLOWED",
                                            "This is not available in Terminal Mode.")
                                .c_str()),
                     QV::GP::Message::eTypeOK);
    return true;
}

} // namespace

void DisqoraApp::OnWebLink(const char* stringId, bool local, bool)
{
    if (refusedInTerminalMode(*this))
        return;
    const std::string text = stringId ? UserTexts::text(stringId, "") : std::string();
    bool opened = false;
    if (local)
    {
        // A page of the application's own folder is a local document: the desktop's opener gets
        // its path, so that only web addresses go out as URLs.
        QV::UIA::AppModule* module = getAppModule();
        const std::string folder = getAppPath().getSystemPath(false);
        opened = module && !text.empty() && !folder.empty() &&
                 module->openDoc((std::filesystem::path(folder) / text).string().c_str());
    }
    else
        opened = openURL(String(("http://" + text).c_str()));
    if (!opened)
        doMessageBox(String(kBrowserStartFailed), QV::GP::Message::eTypeOK);
}

void DisqoraApp::doMessageTagWriteError(bool filesLocked, bool typesWithoutTags)
{
    std::string text = "Not all ID3 tag(s) have been written.\n";
    if (typesWithoutTags)
        text += "- Not all audio file types support ID3 Tags\n";
    if (filesLocked)
        text += "- Please make sure that the files are not write-protected or in use\n";
    doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
}

void DisqoraApp::visitWebPage()
{
    if (refusedInTerminalMode(*this))
        return;
    if (!openURL(String(UserTexts::text("IDS_URL_DISQORA", "").c_str())))
        doMessageBox(String(kBrowserStartFailed), QV::GP::Message::eTypeOK);
}

void DisqoraApp::openManual()
{
    if (refusedInTerminalMode(*this))
        return;
    QV::GP::FileName manual(getAppPath().getFull() + "Documentation" + QV::GP::FileName::cDIR_SEPERATOR);
    manual.setName(UserTexts::text("IDS_DOC_FILENAME", ""));
    const std::string path = manual.getSystemPath(true);
    QV::UIA::AppModule* module = getAppModule();
    if (!module || path.empty() || !module->openDoc(path.c_str()))
        Log::logf(Log::eWarning, String("The manual \"%s\" could not be opened."), path.c_str());
}
