/*
 * Lets the user pick playlists from an iTunes library and writes each picked one as a playlist
 * file. doDialog reads the library, then fills the list, and only then runs the window, so a
 * library that cannot be read opens none. Button events arrive in onControlEvent, which changes
 * the selection or calls onOk or onCancel. onOk does the import itself, once the base class has
 * left the result at 1. What ties the steps together is each row's user data: it is the index both
 * of the playlist in m_import and of its file name.
 */
#include "Base/GUI/Dialogs/ImportITunesDialog.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/Dialogs/DialogFields.h"
#include "app/api/IAppBase.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "gp/src/FileManager.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"

#include <set>

namespace Base::GUI::Dialogs
{

namespace
{

// The two switches are not listed because onOk reads their state itself. The constructor and the
// destructor both pass this array, so a control added here is attached and detached alike.
constexpr uint32_t kITunesListened[] = {
    ImportITunesDialog::eOkButton,           ImportITunesDialog::eCancelButton,
    ImportITunesDialog::eSelectAllButton,    ImportITunesDialog::eSelectNormalButton,
    ImportITunesDialog::eSelectSmartButton,  ImportITunesDialog::ePlaylistList};
constexpr const char* kAllTracks = "All Tracks";
constexpr const char* kLibraryName = "iTunes Music Library.xml";
// Load now, as a list (not a set), accepting files of newer versions.
constexpr int kLoadAsList = eLoadFromFile | eLoadAsList | eLoadAcceptNewer;

// A missing app, missing settings and a missing entry all give an empty string, which the callers
// treat as "not set".
std::string settingText(IAppBase* app, const char* key)
{
    Settings* settings = app != nullptr ? app->getSettings() : nullptr;
    Value value;
    if (settings == nullptr || !settings->getEntry(String(key), value))
        return std::string();
    return static_cast<const char*>(value.getString());
}

// "Disk:Music" becomes "Disk:Music:", while "Disk:Music:" stays as it is. An empty folder stays
// empty rather than turning into a lone colon.
std::string withSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != ':')
        folder += ':';
    return folder;
}

QV::GP::FileName fileIn(const std::string& folder, const std::string& name)
{
    QV::GP::FileName file;
    file.setFullAsFile(withSeparator(folder) + name);
    return file;
}

void logNotFound()
{
    Log::log(Log::eError, String(UserTexts::text("IDS_COULD_NOT_FIND_ITUNES_LIB",
                                                 "The music library file could not be found.")
                                     .c_str()));
}

} // namespace

ImportITunesDialog::ImportITunesDialog(IAppBase* app) : m_pApp(app)
{
    buildForm(m_form, *getFormManager(), kFormID, kITunesListened, this);
    // Both options start switched off: index 0 is off, and onOk takes only index 1 as on.
    for (uint32_t id : {eUpdateSwitch, eKeepDatesSwitch})
        if (auto* on = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(id)))
            on->setIndex(0);
    if (auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(ePlaylistList)))
    {
        // Any number of playlists are picked; each row keeps its playlist's index as user data.
        list->m_iSelectionMode = 2;
        const char* titles[] = {"Playlist Name", "Tracks", "Kind"};
        const int widths[] = {237, 45, 45};
        // All columns the control has are set, not just the three in use; the rest get no title
        // and a width of 0.
        for (int i = 0; i < QV::KGL::ListControl::kColumns; ++i)
        {
            list->m_columnTitles[size_t(i)] = i < 3 ? titles[i] : "";
            list->m_columnWidths[size_t(i)] = i < 3 ? widths[i] : 0;
        }
    }
}

ImportITunesDialog::~ImportITunesDialog()
{
    // Members are destroyed after this body, so the form is still whole here. Detaching now keeps
    // its controls from holding a listener that is gone.
    listen(m_form, kITunesListened, this, false);
}

bool ImportITunesDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    if (!readLibrary())
        return false;
    updateListPlaylists();
    // The import has already run inside onOk by the time this returns. onOk reports its failures
    // only in the log, so true means that the user confirmed, not that every playlist was written.
    return DisqoraDialogBase::doDialog(data) && getResult() == 1;
}

bool ImportITunesDialog::readLibrary()
{
    const std::string folder = settingText(m_pApp, "Browser.Dir.ITunesMusic");
    if (folder.empty())
    {
        logNotFound();
        return false;
    }
    // The library lies in the music folder or, in older layouts, in the folder above it.
    QV::GP::FileName file = fileIn(folder, kLibraryName);
    if (!QV::GP::FileManager::existsFile(file))
    {
        QV::GP::FileName music;
        music.setPath(withSeparator(folder));
        QV::GP::FileName parent;
        // The assignment inside the condition leaves file naming the one in the parent folder,
        // which is then the file that importXML reads.
        if (!music.getParent(parent) || !QV::GP::FileManager::existsFile(file = fileIn(parent.getFull(), kLibraryName)))
        {
            logNotFound();
            return false;
        }
    }
    return m_import.importXML(file, m_pApp, true);
}

void ImportITunesDialog::updateListPlaylists()
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(ePlaylistList));
    if (list == nullptr)
        return;
    const std::vector<ITUNES::tPlaylist>& playlists = m_import.getPlaylists();
    list->clear();
    // A library without playlists still offers one row that stands for all its tracks. Its user
    // data of 0 fits the single file name that onOk builds for this case.
    if (playlists.empty())
    {
        list->resize(1);
        list->setString(0, 0, kAllTracks);
        list->setString(0, 1, std::to_string(m_import.getTracks().size()).c_str());
        list->setString(0, 2, "Normal");
        list->setUserData(0, 0);
    }
    else
    {
        list->resize(int(playlists.size()));
        for (size_t row = 0; row < playlists.size(); ++row)
        {
            list->setString(int(row), 0, static_cast<const char*>(playlists[row].m_name));
            list->setString(int(row), 1, std::to_string(playlists[row].m_trackIDs.size()).c_str());
            list->setString(int(row), 2, playlists[row].m_bSmart ? "Smart" : "Normal");
            // selectPlaylists and onOk find the playlist through this index and not through the
            // row number, so the two need not agree.
            list->setUserData(int(row), int(row));
        }
    }
    // No row is picked at first, and an OK given in that state writes no playlist, although onOk
    // still makes sure that the folder exists.
    for (int row = 0; row < list->getNumEntries(); ++row)
        list->setSelection(row, false, false, false);
    list->invalidate(0);
}

void ImportITunesDialog::selectPlaylists(bool normal, bool smart)
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(ePlaylistList));
    if (list == nullptr)
        return;
    const std::vector<ITUNES::tPlaylist>& playlists = m_import.getPlaylists();
    for (int row = 0; row < list->getNumEntries(); ++row)
    {
        const size_t index = size_t(list->getEntry(row)->m_iUserData);
        // Without playlists the single row has index 0, and 0 < 0 is false, so it counts as
        // normal. The size test must come before the access for the same reason.
        const bool isSmart = index < playlists.size() && playlists[index].m_bSmart;
        list->setSelection(row, isSmart ? smart : normal, false, false);
    }
    list->invalidate(0);
}

bool ImportITunesDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    switch (controlID)
    {
    case eOkButton:
        onOk();
        break;
    case eCancelButton:
        onCancel();
        break;
    case eSelectAllButton:
        selectPlaylists(true, true);
        break;
    case eSelectNormalButton:
        selectPlaylists(true, false);
        break;
    case eSelectSmartButton:
        selectPlaylists(false, true);
        break;
    default:
        break;
    }
    return true;
}

// The result runs parallel to the playlists: name i belongs to playlist i. It needs the whole
// library and not only the picked rows, or the numbers would shift with the selection.
std::vector<std::string> ImportITunesDialog::playlistFileNames(const std::vector<ITUNES::tPlaylist>& playlists)
{
    std::vector<std::string> names;
    // The list manager and the collection key files by their lower-case path.
    std::set<std::string> taken;
    for (const ITUNES::tPlaylist& playlist : playlists)
    {
        const std::string body = safeFileName(static_cast<const char*>(playlist.m_name), "Playlist");
        std::string name = body + ".qrb";
        // The insert is both the test and the claim of a name. Playlists "Mix", "mix" and "Mix"
        // give "Mix.qrb", "mix (2).qrb" and "Mix (3).qrb": the third finds "mix.qrb" and "mix
        // (2).qrb" taken.
        for (int n = 2; !taken.insert(lowerCase(name)).second; ++n)
            name = body + " (" + std::to_string(n) + ").qrb";
        names.push_back(name);
    }
    return names;
}

bool ImportITunesDialog::onOk()
{
    // The options are read before the base class's onOk handles the confirmation. A switch that
    // the form lacks counts as off.
    auto* update = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eUpdateSwitch));
    auto* keep = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eKeepDatesSwitch));
    const bool updateExisting = update != nullptr && update->getIndex() == 1;
    const bool keepDates = keep != nullptr && keep->getIndex() == 1;
    DisqoraDialogBase::onOk();
    if (getResult() != 1 || m_pApp == nullptr)
        return true;

    // The folder from the settings wins; the app's own playlist folder is used only when that
    // entry is missing or empty. With "Disk:Lists" the target below becomes "Disk:Lists:iTunes:".
    std::string playlists = settingText(m_pApp, "Browser.Dir.Playlists");
    if (playlists.empty())
        playlists = m_pApp->getPlaylistDir().getFull();
    QV::GP::FileName folder;
    folder.setPath(withSeparator(withSeparator(playlists) + "iTunes"));
    // The empty test has to come first: without a playlists folder the path would be just
    // "iTunes:", and the short circuit keeps createDir from being called for it.
    if (playlists.empty() ||
        (!QV::GP::FileManager::existsDir(folder) && !QV::GP::FileManager::createDir(folder)))
    {
        Log::log(Log::eError, String(UserTexts::text("IDS_COULD_NOT_CREATE_ITUNESDIR",
                                                     "The folder for the imported library could not be created.")
                                         .c_str()));
        return true;
    }

    auto* rows = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(ePlaylistList));
    SmartPtr<ContentListManager> manager = m_pApp->getContentListManager();
    SmartPtr<ContentList> collection = m_pApp->getCollectionList();
    if (rows == nullptr || !manager)
        return true;
    // The same condition chose the single row in updateListPlaylists, so names has one element
    // exactly when the list shows "All Tracks".
    const bool whole = m_import.getPlaylists().empty();
    const std::vector<std::string> names =
        whole ? std::vector<std::string>{std::string(kAllTracks) + ".qrb"} : playlistFileNames(m_import.getPlaylists());
    for (int row = 0; row < rows->getNumEntries(); ++row)
    {
        QV::KGL::ListControl::Entry* entry = rows->getEntry(row);
        const int index = entry != nullptr ? entry->m_iUserData : -1;
        // The index is checked against names before it is used, as user data is a plain int that
        // may be negative or too large.
        if (entry == nullptr || !entry->m_bSelected || index < 0 || size_t(index) >= names.size())
            continue;
        const QV::GP::FileName file = fileIn(folder.getFull(), names[size_t(index)]);
        // A new playlist has no file to load yet (asking would log a read error).
        SmartPtr<ContentList> list = QV::GP::FileManager::existsFile(file) || manager->isContentListCached(file)
                                         ? manager->getContentList(file, kLoadAsList, 0)
                                         : SmartPtr<ContentList>();
        // The list is empty here for a new playlist and also when loading gave nothing; both cases
        // start from a fresh list.
        if (!list)
            list = manager->createContentList(eContentListTypeList, file);
        if (!list)
        {
            Log::logf(Log::eError, String("iTunes import: the playlist %s could not be made."),
                      names[size_t(index)].c_str());
            // One playlist that cannot be made does not stop the rows after it.
            continue;
        }
        if (whole)
            m_import.generateTracklist(m_pApp, list, updateExisting, keepDates, false);
        else
            m_import.generatePlaylist(m_pApp, list, index, updateExisting, keepDates, false);
        // A playlist that lists nothing is written too: each picked row gets its file.
        list->setDirty(eContentListDirtyStateEdited);
        manager->storeContentList(file, false);
        // The collection is optional: without one the playlist file is still stored, and only this
        // step is left out.
        if (collection)
            collection->addContentList(list, -1, updateExisting, false, true);
    }
    return true;
}

} // namespace Base::GUI::Dialogs
