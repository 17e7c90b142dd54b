/*
 * Finds the cached playlists that contain the browser's selected tracks and shows the one the user
 * double-clicks. doDialog runs findLists, then updateListPlaylists, then the dialog itself;
 * findLists fills m_foundLists and m_pSelectedTracks, which the row filling and select read later.
 * A row number is an index into m_foundLists, so whoever changes that vector must fill the rows
 * again. The browser is reached only through the owner interface, and without an owner or an
 * application the dialog simply has no rows.
 */
#include "Base/GUI/Dialogs/SearchInPlaylistsDialog.h"

#include "Base/GUI/Dialogs/DialogFields.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListManager.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"

namespace Base::GUI::Dialogs
{

namespace
{

constexpr uint32_t kSearchListened[] = {SearchInPlaylistsDialog::eCloseButton, SearchInPlaylistsDialog::eFoundList};

// Whether the list holds every entry of the selection, each as that very entry.
bool holdsAll(const SmartPtr<ContentList>& list, const SmartPtr<ContentList>& selection)
{
    // The collection can be null, in which case the first entry already fails. A selection without
    // entries never enters the loop and gives true.
    SmartPtr<ContentCollection>& held = list->getContentCollection();
    for (int i = 0; i < selection->getEntryCount(); ++i)
        if (!held || !held->findEntry(selection->getEntry(i)))
            return false;
    return true;
}

} // namespace

SearchInPlaylistsDialog::SearchInPlaylistsDialog(IAppBase* app, PlaylistSearchOwner* owner)
    : m_pApp(app), m_pBrowser(owner)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    buildForm(m_form, *getFormManager(), kFormID, kSearchListened, this);
    if (auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(eFoundList)))
        for (int i = 0; i < QV::KGL::ListControl::kColumns; ++i)
        {
            list->m_columnTitles[size_t(i)] = i == 0 ? "Playlist Name" : "";
            list->m_columnWidths[size_t(i)] = i == 0 ? 348 : 0;
        }
}

SearchInPlaylistsDialog::~SearchInPlaylistsDialog()
{
    // Takes back the registration made by buildForm, with the same control array, before the
    // listener is gone.
    listen(m_form, kSearchListened, this, false);
}

bool SearchInPlaylistsDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    findLists();
    updateListPlaylists();
    return DisqoraDialogBase::doDialog(data) && getResult() == 1;
}

void SearchInPlaylistsDialog::findLists()
{
    // Cleared ahead of the checks, so an early return leaves no lists from a previous search.
    m_foundLists.clear();
    if (m_pBrowser == nullptr || m_pApp == nullptr)
        return;
    // Must come before the search, which looks only at cached lists. The result is not used: after
    // a cancelled load the search runs over whatever is cached.
    m_pBrowser->loadAllUserLists();
    SmartPtr<ContentList> shown = m_pBrowser->getCurrContentList();
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentCollectionManager> manager = m_pApp->getContentCollectionManager();
    m_pSelectedTracks = shown ? shown->copy(true) : ContentList::create(m_pApp, eContentListTypeList, manager, none);
    if (!m_pSelectedTracks)
        return;
    m_pSelectedTracks->selectAll();
    SmartPtr<ContentListManager> lists = m_pApp->getContentListManager();
    if (!lists)
        return;
    for (const SmartPtr<ContentList>& list : lists->getCachedContentLists())
        if (list && holdsAll(list, m_pSelectedTracks))
            m_foundLists.push_back(list);
}

void SearchInPlaylistsDialog::updateListPlaylists()
{
    auto* rows = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(eFoundList));
    if (rows == nullptr)
        return;
    rows->clear();
    rows->resize(int(m_foundLists.size()));
    for (size_t row = 0; row < m_foundLists.size(); ++row)
        rows->setString(int(row), 0, m_foundLists[row]->getFileName().getName().c_str());
    rows->invalidate(0);
}

void SearchInPlaylistsDialog::select(int32_t row)
{
    if (row < 0 || size_t(row) >= m_foundLists.size() || !m_pSelectedTracks || m_pBrowser == nullptr)
        return;
    SmartPtr<ContentList> list = m_foundLists[size_t(row)];
    // The old selection goes first, so only the wanted tracks end up selected. The loops compare
    // each wanted track with each place: 3 tracks against 500 entries make 1500 comparisons.
    list->clearSelection();
    for (int i = 0; i < m_pSelectedTracks->getEntryCount(); ++i)
    {
        const SmartPtr<ContentEntry> wanted = m_pSelectedTracks->getEntry(i);
        // Every place the track stands in the list, by the entry itself.
        for (int at = 0; at < list->getEntryCount(); ++at)
            if (list->getEntry(at).get() == wanted.get())
                list->setSelection(at, true);
    }
    // Comes last, so the list already carries its new selection when the browser shows it.
    m_pBrowser->selectContentList(list);
}

bool SearchInPlaylistsDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == eFoundList)
    {
        // A negative row means there is nothing to open, so other events of the list pass without
        // effect.
        const int row = doubleClickedRow(eventID, data);
        if (row >= 0)
            select(row);
    }
    else if (controlID == eCloseButton && eventID == QV::KGL::kControlEventValueChanged)
        onOk();
    return true;
}

} // namespace Base::GUI::Dialogs
