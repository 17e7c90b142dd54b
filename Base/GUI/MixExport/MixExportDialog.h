// Where the mix export writes and whether it cuts the mix into one file per track (form 5013).
// The file name changes only through the save dialog behind the browse button. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "gp/src/FileName.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::MixExport
{

class MixExportDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5013;
    enum : uint32_t
    {
        eFileNameEdit = 5,
        eBrowseButton = 6,
        eCutTracksSwitch = 25,
        eOkButton = 1,
        eCancelButton = 2
    };

    MixExportDialog();

    bool isBuilt() const { return m_bBuilt; }
    // Shows the file name and the flag, runs the dialog, reads the flag back whatever the outcome.
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    QV::KGL::Form& getForm() { return m_form; }

    // Set by the caller before doDialog and read after it.
    QV::GP::FileName m_fileName;
    // Starts off: one file for the whole mix unless the user asks for tracks.
    bool m_bCutIntoTracks = false;

private:
    void showFileName();

    QV::KGL::Form m_form;
    bool m_bBuilt = false;
};

} // namespace Base::GUI::MixExport
