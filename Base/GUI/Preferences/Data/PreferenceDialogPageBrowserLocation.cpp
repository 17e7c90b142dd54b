/*
 * Lets the user pick the folders the program works with and stores them under settings keys. Pages
 * with a single folder per key show it in a text field, and a button opens the chooser; the field
 * is refreshed only if a folder was taken. The music folder page edits a list instead, with
 * m_folders as its working copy. Each edit there changes m_folders, stores it and then refreshes,
 * and the refresh reads the key back and rebuilds the rows.
 */
#include "Base/GUI/Preferences/Data/PreferenceDialogPageBrowserLocation.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/Preferences/Data/PreferenceDialogPageRecording.h"
#include "app/api/IAppBase.h"
#include "kgl/src/Detail/ShownPath_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"

#include <cwctype>

namespace Base::GUI::Preferences
{

// The three variants use the same two control IDs and differ only in their key, so one page class
// serves them all.
const PreferenceDialogPageBrowserLocation2::PreferenceLocationTrait PreferenceDialogPageBrowserLocation2::s_Recordings{
    2, 11, "Browser.Dir.Recordings"};
const PreferenceDialogPageBrowserLocation2::PreferenceLocationTrait PreferenceDialogPageBrowserLocation2::s_ITunes{
    2, 11, "Browser.Dir.ITunesMusic"};
const PreferenceDialogPageBrowserLocation2::PreferenceLocationTrait PreferenceDialogPageBrowserLocation2::s_Trackstore{
    2, 11, "Browser.Dir.Trackstore"};

bool PreferenceDialogPageBrowserLocation1::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eChooseCollection, eChoosePlaylists});
    return true;
}

void PreferenceDialogPageBrowserLocation1::onUpdateControls()
{
    updateFolderText("Browser.Dir.Collection", eCollection);
    updateFolderText("Browser.Dir.Playlists", ePlaylists);
}

bool PreferenceDialogPageBrowserLocation1::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                          QV::KGL::ControlEventData*)
{
    if (controlID != eChooseCollection && controlID != eChoosePlaylists)
        return false;
    // Other events from the two buttons count as handled but do not open the chooser.
    if (eventID != kEventValueChanged)
        return true;
    const bool collection = controlID == eChooseCollection;
    const char* key = collection ? "Browser.Dir.Collection" : "Browser.Dir.Playlists";
    // The chooser starts at the folder the field names now, which the user may have typed.
    if (chooseFolderInto(*this, m_pApp, folderFieldValue(key, collection ? eCollection : ePlaylists), key))
        onUpdateControls();
    return true;
}

bool PreferenceDialogPageBrowserLocation2::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({uint32_t(m_trait.m_iButtonID)});
    return true;
}

void PreferenceDialogPageBrowserLocation2::onUpdateControls()
{
    updateFolderText(m_trait.m_szKey, uint32_t(m_trait.m_iTextID));
}

// The variant is recognised by the address of its trait, not by its key, so m_trait has to refer
// to the static object itself; a copy with equal contents would not match.
void PreferenceDialogPageBrowserLocation2::onSelectPage()
{
    // The recording page edits the same folder.
    if (&m_trait == &s_Recordings)
        onUpdateControls();
}

bool PreferenceDialogPageBrowserLocation2::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                          QV::KGL::ControlEventData*)
{
    if (controlID != uint32_t(m_trait.m_iButtonID))
        return false;
    // The event is tested first, so the chooser opens only for a changed value, and the text is
    // refreshed only when a folder was stored.
    if (eventID == kEventValueChanged &&
        chooseFolderInto(*this, m_pApp, folderFieldValue(m_trait.m_szKey, uint32_t(m_trait.m_iTextID)), m_trait.m_szKey))
        onUpdateControls();
    return true;
}

bool PreferenceDialogPageBrowserLocation3::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eList, eAdd, eRemove, eChange});
    return true;
}

void PreferenceDialogPageBrowserLocation3::onUpdateControls()
{
    // The key replaces the working copy at every refresh, so a change to m_folders that has not
    // gone through store is lost here.
    m_folders.clear();
    readKey("Browser.Dir.Music").getStringArray(m_folders);
    if (auto* list = control<QV::KGL::ListControl>(eList))
    {
        list->clear();
        list->m_bHeaderHidden = true;
        list->m_columnWidths[0] = 1000;
        list->m_columnTitles[0].clear();
        // Each folder as the system names it, cut in its middle to the list's width; the list of
        // the setting keeps the colon paths.
        const int room = list->getRect().width() - 12;
        // Row n has to stay folder n, because onControlEvent uses the selected row as an index
        // into m_folders. The shown text may be shortened and cannot serve to find the folder
        // again.
        for (const String& folder : m_folders)
            list->setString(list->addEntry(), 0,
                            QV::KGL::fitTextMiddle(QV::KGL::shownPath(static_cast<const char*>(folder)), room,
                                                   list->getListFont())
                                .c_str());
    }
    // The rows were just rebuilt, so the buttons are set again from the selection as it is now.
    updateButtons();
}

int PreferenceDialogPageBrowserLocation3::selectedRow() const
{
    auto* list = control<QV::KGL::ListControl>(eList);
    // A missing list gives -1, the same as no selection, so callers only need to test for a
    // negative row.
    return list != nullptr ? list->getSelectedEntry() : -1;
}

void PreferenceDialogPageBrowserLocation3::updateButtons()
{
    const bool selected = selectedRow() >= 0;
    // Only these two act on a row; adding works without a selection.
    for (uint32_t id : {uint32_t(eRemove), uint32_t(eChange)})
        if (QV::KGL::Control* c = getControl(id))
            c->setEnable(selected);
}

// Compares whole paths without regard to case, so "HD:Music" matches "hd:MUSIC". Nothing else is
// evened out: "HD:Music:" has another length and counts as a different folder. Equal length also
// keeps the index valid for both strings in the loop.
bool PreferenceDialogPageBrowserLocation3::existsMusicDir(const String& path) const
{
    for (const String& folder : m_folders)
    {
        if (folder.getLength() != path.getLength())
            continue;
        bool same = true;
        for (int i = 0; same && i < path.getLength(); ++i)
            same = std::towupper(wint_t(folder[i])) == std::towupper(wint_t(path[i]));
        if (same)
            return true;
    }
    return false;
}

// Writes the complete list under its key even when one row changed, so m_folders must be complete
// and in its final order before the call.
void PreferenceDialogPageBrowserLocation3::store()
{
    ::Value list(std::vector<String>{});
    list.setStringArray(m_folders);
    writeKey("Browser.Dir.Music", list);
}

bool PreferenceDialogPageBrowserLocation3::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                          QV::KGL::ControlEventData*)
{
    if (controlID == eList)
    {
        // Only a change of selection affects the buttons; other list events are taken without
        // effect.
        if (eventID == QV::KGL::kListEventSelected || eventID == QV::KGL::kListEventDeselected)
            updateButtons();
        return true;
    }
    if (controlID != eAdd && controlID != eChange && controlID != eRemove)
        return false;
    // Without the application no edit is made, including a removal, which needs no dialog.
    if (eventID != kEventValueChanged || m_pApp == nullptr)
        return true;
    const int row = selectedRow();
    // Guards the erase and the indexing below: changing and removing need a row that exists in
    // m_folders, while adding ignores the selection.
    if (controlID != eAdd && (row < 0 || size_t(row) >= m_folders.size()))
        return true;
    if (controlID == eRemove)
    {
        // Later folders move up by one place, so the refresh has to follow before a row is used as
        // an index again.
        m_folders.erase(m_folders.begin() + row);
        store();
        onUpdateControls();
        return true;
    }
    QV::GP::FileName folder{controlID == eChange ? std::string(static_cast<const char*>(m_folders[size_t(row)])) : ""};
    // If the dialog returns false, neither m_folders nor the key has been touched.
    if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, folder, nullptr))
        return true;
    const String path(folder.getFull().c_str());
    const bool known = existsMusicDir(path);
    // A folder already in the list brings a notice and leaves m_folders as it was. Otherwise
    // adding appends at the end, and changing overwrites the selected row, which keeps its place.
    if (known)
        MessageBox::DialogManager::doMessageBox("IDS_MUSICFOLDER_ALREADY_EXISTS", MessageBox::DialogManager::eNotice);
    else if (controlID == eAdd)
        m_folders.push_back(path);
    else
        m_folders[size_t(row)] = path;
    // A refused change writes the list unchanged, which leaves the copy unmodified.
    if (!known || controlID == eChange)
        store();
    onUpdateControls();
    return true;
}

} // namespace Base::GUI::Preferences
