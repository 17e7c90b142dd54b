// The search in playlists (form 5084): the playlists that hold every track selected in the
// browser's list, by their file names. A double click on a row shows that list in the browser
// with those tracks selected; the dialog stays open for the next one until it is closed. The
// lists found and the selected tracks are taken when the dialog opens. Main thread.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "collection/ContentList.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <vector>

class IAppBase;

namespace Base::GUI::Dialogs
{

// What the dialog asks of the browser panel.
class PlaylistSearchOwner
{
public:
    // Loads every playlist file below the playlists folder into the list manager; false when the
    // user cancelled.
    virtual bool loadAllUserLists() = 0;
    // The list the browser shows, or null.
    virtual SmartPtr<ContentList> getCurrContentList() = 0;
    // Shows the list in the browser (its tree node); false when no node shows it.
    virtual bool selectContentList(SmartPtr<ContentList>& list) = 0;

protected:
    ~PlaylistSearchOwner() = default;
};

class SearchInPlaylistsDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5084;
    enum : uint32_t
    {
        eFoundList = 1,
        eCloseButton = 3,
    };

    SearchInPlaylistsDialog(IAppBase* app, PlaylistSearchOwner* owner);
    ~SearchInPlaylistsDialog() override;

    // Finds the lists, fills the rows and runs the dialog.
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // The lists of the list manager that hold every selected track of the browser's list.
    void findLists();
    void updateListPlaylists();
    // Shows the found list of the row with the selected tracks selected; other rows do nothing.
    void select(int32_t row);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    const std::vector<SmartPtr<ContentList>>& getFoundLists() const { return m_foundLists; }
    QV::KGL::Form& getForm() { return m_form; }

private:
    std::vector<SmartPtr<ContentList>> m_foundLists;
    IAppBase* m_pApp;
    PlaylistSearchOwner* m_pBrowser;
    QV::KGL::Form m_form;
    SmartPtr<ContentList> m_pSelectedTracks;
};

} // namespace Base::GUI::Dialogs
