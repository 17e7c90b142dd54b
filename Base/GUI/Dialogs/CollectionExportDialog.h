// The export dialog (form 5003): the playlist's file name, the folder the list is exported into
// and whether the tracks' data is written into the copies' tags. The caller sets the three fields,
// runs the dialog and reads them back. Main thread.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "gp/src/FileName.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <string>

namespace Base::GUI::Dialogs
{

class CollectionExportDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5003;
    enum : uint32_t
    {
        eOkButton = 1,
        eCancelButton = 2,
        eChooseButton = 3,
        eFolderField = 4,
        eNameField = 5,
        eTagsSwitch = 26,
    };

    CollectionExportDialog();
    ~CollectionExportDialog() override;

    // Shows the fields, runs the dialog and reads the fields back whatever the answer; true for OK.
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    QV::KGL::Form& getForm() { return m_form; }

    bool m_bWriteTags = true;
    QV::GP::FileName m_targetFolder;
    std::string m_strPlaylistName = "Playlist.qrb";

private:
    QV::KGL::Form m_form;
};

} // namespace Base::GUI::Dialogs
