// The iTunes import (form 5011): reads the music library file, lists its playlists, and writes
// each picked playlist as a playlist file in the "iTunes" folder of the playlists folder while its
// tracks join the collection. A playlist's name becomes a file name only made safe ("/", ":" and
// control characters replaced, "." and ".." refused), and two playlists of one name get two files
// ("Warm Up.qrb", "Warm Up (2).qrb"), numbered in library order so that a later import of the
// same library refills the same files. Main thread.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "collection/ITunesFileImport.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <string>
#include <vector>

class IAppBase;

namespace Base::GUI::Dialogs
{

class ImportITunesDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5011;
    enum : uint32_t
    {
        eOkButton = 1,
        eCancelButton = 2,
        eSelectAllButton = 4,
        eSelectNormalButton = 6,
        eSelectSmartButton = 7,
        ePlaylistList = 10,
        eUpdateSwitch = 26,
        eKeepDatesSwitch = 29,
    };

    explicit ImportITunesDialog(IAppBase* app);
    ~ImportITunesDialog() override;

    // Reads the library and runs the dialog; false when the library cannot be found or read, or
    // the user cancelled.
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // Finds and reads the library file named by the settings; false, with a log line, when none.
    bool readLibrary();
    void updateListPlaylists();
    // Selects the rows of normal playlists when normal, of smart ones when smart, and deselects
    // the others; without playlists the one "All Tracks" row follows normal.
    void selectPlaylists(bool normal, bool smart);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // Imports the selected playlists.
    bool onOk() override;

    // The playlist files' names (with ".qrb") for the playlists, in library order.
    static std::vector<std::string> playlistFileNames(const std::vector<ITUNES::tPlaylist>& playlists);

    QV::KGL::Form& getForm() { return m_form; }

private:
    IAppBase* m_pApp;
    QV::KGL::Form m_form;
    ITunesFileImport m_import;
};

} // namespace Base::GUI::Dialogs
