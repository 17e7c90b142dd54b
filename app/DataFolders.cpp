/*
 * Settles at start-up which folders the program works with and keeps them in the settings, where
 * the folder getters read them back. A path, stored or derived, is turned into an existing folder:
 * defaults are created silently, while a chosen folder that has gone leads to a question and, if
 * need be, a folder chooser. The collection folder comes first because the playlist and recording
 * defaults lie inside it, and the mixes folder follows from the playlists. Only a cancelled
 * collection question makes the check fail.
 */
#include "app/DataFolders.h"

#include "Base/GUI/Browser/SelectDirectoryDlg.h"
#include "Base/GUI/MessageBox/DialogManager.h"

#include "app/DisqoraApp.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/Message.h"
#include "platform/filedialog/FileDialog.h"

#include <vector>

namespace
{

constexpr char kSep = QV::GP::FileName::cDIR_SEPERATOR;
constexpr const char* kSelectDirectoryTitle = "Select Directory...";
constexpr const char* kPromptCollection =
    "Disqora is not properly installed. Please select database-directory (collection).";
constexpr const char* kPromptPlaylists = "Disqora is not properly installed. Please select playlist-directory.";
constexpr const char* kPromptRecordings = "Disqora is not properly installed. Please select recording-directory.";
constexpr const char* kPromptMusic = "Disqora is not properly installed. Please select music-directory.";
constexpr const char* kPromptTrackstore = "Disqora is not properly installed. Please select trackstore-directory.";

std::string withSeparator(std::string path)
{
    // An empty path stays empty, so that "not set" does not turn into a lone separator.
    if (!path.empty() && path.back() != kSep)
        path += kSep;
    return path;
}

QV::GP::FileName folderFromPath(const std::string& path)
{
    QV::GP::FileName folder;
    if (!path.empty())
        folder.setPath(withSeparator(path));
    return folder;
}

std::string readText(const Settings& settings, const char* key)
{
    Value value;
    // A missing entry and an empty one both come back empty, so callers cannot tell them apart.
    if (!settings.getEntry(String(key), value))
        return std::string();
    return std::string(static_cast<const char*>(value.getString()));
}

void writeFolder(Settings& settings, const char* key, const QV::GP::FileName& folder)
{
    settings.setEntry(String(key), Value(String(folder.getFull().c_str())), true);
}

// The parent level of a folder path ("Vol:a:b:" -> "Vol:a:"); empty at the volume.
std::string parentLevel(const std::string& path)
{
    // Without its trailing separator "Vol:a:b" has its last one at index 5, and the first six
    // characters are the parent "Vol:a:". "Vol:" loses its only separator and gives empty.
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == kSep)
        trimmed.pop_back();
    const std::size_t cut = trimmed.rfind(kSep);
    if (cut == std::string::npos)
        return std::string();
    return trimmed.substr(0, cut + 1);
}

} // namespace

// Climbs from the target until a level can be created, then starts again at the target. For
// "Vol:a:b:c:" with only "Vol:a:" there, a failed creation of c leads to b, and once b is made the
// next round tries c again. The loop ends when the target exists, so a target that is there
// already succeeds without any creation.
bool createDirectoryWithParents(const QV::GP::FileName& folder)
{
    const QV::GP::FileName target = folderFromPath(folder.getPath());
    const std::string volume = withSeparator(folder.getVolume());
    std::string level = target.getFull();
    while (!QV::GP::FileManager::existsDir(target))
    {
        if (level.empty() || level == volume)
            return false;
        const QV::GP::FileName current = folderFromPath(level);
        if (QV::GP::FileManager::createDir(current))
        {
            level = target.getFull();
            continue;
        }
        const std::string parent = parentLevel(level);
        // A level whose parent exists and still cannot be made (no permission, a file in its
        // place) ends the attempt.
        if (parent.empty() || QV::GP::FileManager::existsDir(folderFromPath(parent)))
            return false;
        level = parent;
    }
    return true;
}

bool verifyDirectory(QV::GP::FileName& folder)
{
    // Unless its mode is eMODE_NONE, folder gets its trailing separator before the first test, in
    // the caller's object too and whatever the outcome.
    if (folder.getMode() != QV::GP::FileName::eMODE_NONE)
        folder.setFull(withSeparator(folder.getFull()));
    if (QV::GP::FileManager::existsDir(folder))
        return true;
    if (folder.getFull().empty())
        return false;
    const std::string question =
        UserTexts::format("IDSF_DIRECTORY_DOES_NOT_EXIST", "The folder %1% does not exist. Create it?",
                          folder.getSystemPath(false));
    // A refusal and a failed creation both return false, which makes the dialog loops ask for
    // another folder.
    if (Base::GUI::MessageBox::DialogManager::doMessageBox(String(question.c_str()), QV::GP::Message::eTypeYesNo) !=
        QV::GP::Message::eBtnYes)
        return false;
    if (createDirectoryWithParents(folder))
        return true;
    Log::logf(Log::eWarning, String("Cannot create the folder %s."), folder.getSystemPath(false).c_str());
    return false;
}

bool DisqoraApp::chooseFolder(const std::string& prompt, QV::GP::FileName& folder)
{
    plat::FileDialog::Request request;
    request.action = plat::FileDialog::Action::ChooseFolder;
    request.title = std::string(kSelectDirectoryTitle) + " " + prompt;
    if (!folder.getFull().empty())
        request.initialFolder = folder.getSystemPath(false);
    plat::FileDialog::Answer answer;
    std::string reason;
    const plat::FileDialog::Result result = plat::FileDialog::run(request, answer, reason);
    // A cancel returns false without a log entry; a chooser that is unavailable or failed is
    // logged, but the caller gets the same false and cannot tell the cases apart.
    if (result != plat::FileDialog::Result::Chosen)
    {
        if (result == plat::FileDialog::Result::Unavailable || result == plat::FileDialog::Result::Failed)
            Log::logf(Log::eWarning, String("No folder could be asked for (%s): %s"), prompt.c_str(),
                      reason.c_str());
        return false;
    }
    QV::GP::FileName chosen;
    if (!chosen.setFullFromSystemPath(answer.path + "/", false))
        return false;
    folder = chosen;
    return true;
}

// The select-folder dialog once the dialogs have their skin (the main window is there); before
// that, the desktop's folder chooser alone.
bool DisqoraApp::askFolderOnce(const std::string& prompt, QV::GP::FileName& folder)
{
    if (app::DisqoraDialogBaseStatic::getResourceManager() == nullptr)
        return chooseFolder(prompt, folder);
    Base::GUI::Browser::SelectDirectoryDlg dialog(folder, prompt);
    if (!dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(kSelectDirectoryTitle)}) ||
        dialog.getResult() != 1)
        return false;
    folder = dialog.getFolder();
    return true;
}

bool DisqoraApp::doSelectDirectoryDialog(const std::string& prompt, QV::GP::FileName& folder,
                                         QV::KGL::ManagerContainer*, bool verify)
{
    // current is the dialog's start and folder the result: after a choice fails the check, the
    // next dialog starts from it. A cancel then returns false with folder still holding the failed
    // choice; a cancel of the first dialog leaves folder untouched.
    QV::GP::FileName current = folder;
    for (;;)
    {
        if (!askFolderOnce(prompt, current))
            return false;
        folder = current;
        if (!verify || verifyDirectory(folder))
            return true;
        current = folder;
    }
}

// A folder the start-up derives itself: made, with its missing parents, without asking.
bool makeDefaultFolder(const QV::GP::FileName& folder)
{
    if (folder.getFull().empty())
        return false;
    if (QV::GP::FileManager::existsDir(folder))
        return true;
    if (!createDirectoryWithParents(folder))
        return false;
    Log::logf(Log::eInfo, String("Created the folder %s."), folder.getSystemPath(false).c_str());
    return true;
}

QV::GP::FileName DisqoraApp::settleFolder(const std::string& prompt, const std::string& stored,
                                          const std::string& derived)
{
    // A default folder is made silently, so a first start asks nothing; a folder the user chose
    // that has gone is asked for, and so is a default that cannot be made.
    const QV::GP::FileName defaultFolder = folderFromPath(derived);
    QV::GP::FileName folder = folderFromPath(stored.empty() ? derived : stored);
    // Both sides went through folderFromPath, so a stored path equal to the default counts as the
    // default with or without its trailing separator, and is made again silently if it has gone.
    if (folder.getFull() == defaultFolder.getFull() && makeDefaultFolder(folder))
        return folder;
    return askForFolder(prompt, folder);
}

QV::GP::FileName DisqoraApp::askForFolder(const std::string& prompt, QV::GP::FileName folder)
{
    // After a successful dialog the folder exists, so the repeated check passes without another
    // question. A cancel breaks out and hands back folder as it stands, possibly empty, so the
    // result is not guaranteed to exist.
    while (folder.getFull().empty() || !verifyDirectory(folder))
        if (!doSelectDirectoryDialog(prompt, folder, nullptr, true))
            break;
    return folder;
}

bool DisqoraApp::checkDirectories(bool recordings)
{
    Settings& settings = m_settings;

    // Collection folder: the stored one, else the per-user data folder, else the user's choice.
    QV::GP::FileName collection = folderFromPath(readText(settings, "Browser.Dir.Collection"));
    if (collection.getMode() != QV::GP::FileName::eMODE_DIR || !QV::GP::FileManager::existsDir(collection))
    {
        if (QV::GP::FileManager::existsDir(m_userDataDir))
            collection = m_userDataDir;
        else
        {
            // Asking again after a cancel would never end where no folder can be chosen: a
            // cancel ends the start-up instead.
            while (collection.getFull().empty() || !verifyDirectory(collection))
                if (!doSelectDirectoryDialog(kPromptCollection, collection, nullptr, true))
                {
                    reportStartupFailure("no collection folder: the question was cancelled");
                    return false;
                }
        }
        writeFolder(settings, "Browser.Dir.Collection", collection);
    }

    // Playlists folder, and the mixes folder inside it.
    const QV::GP::FileName playlists = settleFolder(kPromptPlaylists, readText(settings, "Browser.Dir.Playlists"),
                                                    withSeparator(collection.getFull()) + "Playlists");
    writeFolder(settings, "Browser.Dir.Playlists", playlists);

    // The mixes folder is derived from the playlists folder at each start, so a stored path of its
    // own is overwritten and it moves with the playlists.
    QV::GP::FileName mixes;
    mixes.setPath(playlists.getPath() + "Mixes");
    if (!QV::GP::FileManager::existsDir(mixes))
        QV::GP::FileManager::createDir(mixes);
    writeFolder(settings, "Browser.Dir.Mixes", mixes);

    if (recordings)
        writeFolder(settings, "Browser.Dir.Recordings",
                    settleFolder(kPromptRecordings, readText(settings, "Browser.Dir.Recordings"),
                                 withSeparator(collection.getFull()) + "Recordings"));

    // Music folders: an empty entry becomes the user's music folder, or the collection's volume
    // when that cannot be made. Before the first run's scan an empty list is the music folder.
    Value musicValue;
    std::vector<String> music;
    if (settings.getEntry(String("Browser.Dir.Music"), musicValue))
        musicValue.getStringArray(music);
    // When m_bScanInitial is false, an empty list stays empty and its setting is not written.
    if (music.empty() && m_bScanInitial)
        music.emplace_back();
    if (!music.empty())
    {
        const std::string userMusic = getUserMusicPath().getFull();
        for (String& entry : music)
        {
            std::string path = static_cast<const char*>(entry);
            // An empty entry becomes userMusic, which settleFolder then accepts as its default, or
            // the volume, which it checks like a chosen folder. A stored folder that has gone
            // keeps its path here and is asked about in settleFolder.
            if (path.empty())
                path = makeDefaultFolder(folderFromPath(userMusic)) ? userMusic : collection.getVolume();
            const QV::GP::FileName folder = settleFolder(kPromptMusic, path, userMusic);
            entry = String(folder.getFull().c_str());
        }
        settings.setEntry(String("Browser.Dir.Music"), Value(music), true);
    }

    // This path is only recorded when none is stored: it is neither created nor checked here.
    if (readText(settings, "Browser.Dir.ITunesMusic").empty())
        writeFolder(settings, "Browser.Dir.ITunesMusic", folderFromPath(getDefaultITunesMusicPath().getFull()));

    const std::string storeDefault = getDefaultTrackstoreMusicPath().getFull();
    const std::string storePath = readText(settings, "Browser.Dir.Trackstore");
    QV::GP::FileName store = folderFromPath(storePath.empty() ? storeDefault : storePath);
    // As in settleFolder, only the default is made silently; another stored path that has gone
    // leads to a question first and the chooser after it. A cancel still lets the start-up go on.
    const bool madeDefault = store.getFull() == folderFromPath(storeDefault).getFull() && makeDefaultFolder(store);
    if (!madeDefault && (store.getFull().empty() || !verifyDirectory(store)))
        doSelectDirectoryDialog(kPromptTrackstore, store, nullptr, true);
    writeFolder(settings, "Browser.Dir.Trackstore", store);
    return true;
}

QV::GP::FileName DisqoraApp::folderSetting(const char* key)
{
    // Read from the settings at each call, so a changed folder is seen at once; empty when the
    // entry is not set.
    return folderFromPath(readText(*getSettings(), key));
}

QV::GP::FileName DisqoraApp::getCollectionDir()
{
    return folderSetting("Browser.Dir.Collection");
}

QV::GP::FileName DisqoraApp::getPlaylistDir()
{
    return folderSetting("Browser.Dir.Playlists");
}

QV::GP::FileName DisqoraApp::getMixesDir()
{
    return folderSetting("Browser.Dir.Mixes");
}

QV::GP::FileName DisqoraApp::getRecordingsDir()
{
    return folderSetting("Browser.Dir.Recordings");
}

// Removes repeated music folders and nothing else; whether a folder exists is not looked at. An
// entry goes when an equal one follows, so the last of the equals stays: A, B, A becomes B, A.
void DisqoraApp::checkForInvalidMusicFolders()
{
    Settings& settings = *getSettings();
    Value value;
    if (!settings.getEntry(String("Browser.Dir.Music"), value))
        return;
    std::vector<String> music;
    value.getStringArray(music);
    bool removed = false;
    for (std::size_t i = 0; i < music.size();)
    {
        bool later = false;
        for (std::size_t j = i + 1; j < music.size() && !later; ++j)
            later = music[i].isEqual(music[j], false);
        if (later)
        {
            // i stays put, because the erase moved the next entry into its place.
            music.erase(music.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
        else
            ++i;
    }
    if (!removed)
        return;
    value.setStringArray(music);
    settings.setEntry(String("Browser.Dir.Music"), value, true);
}
