/*
 * Runs the window that asks where a mix export goes and whether to cut it into tracks. The
 * constructor builds the form and listens to its three buttons. doDialog copies the members into
 * the controls, runs the base dialog and reads the switch back; button events reach onControlEvent
 * during that run. The edit control only displays m_fileName, and its text is not read back.
 */
#include "Base/GUI/MixExport/MixExportDialog.h"

#include "app/api/IAppBase.h"
#include "gp/src/ShownPath.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"

namespace Base::GUI::MixExport
{

MixExportDialog::MixExportDialog()
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    // Without a resource manager create is not called and m_bBuilt stays false, so check isBuilt
    // before doDialog.
    m_bBuilt = app::DisqoraDialogBaseStatic::getResourceManager() != nullptr && m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    for (uint32_t id : {uint32_t(eOkButton), uint32_t(eCancelButton), uint32_t(eBrowseButton)})
        if (QV::KGL::Control* control = m_form.getControl(id))
            control->addEventListener(this);
}

void MixExportDialog::showFileName()
{
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(eFileNameEdit)))
        edit->setText(QV::GP::shownPath(m_fileName));
}

bool MixExportDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    showFileName();
    // If the switch is missing, m_bCutIntoTracks keeps the value the caller set.
    auto* cut = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eCutTracksSwitch));
    if (cut)
        cut->setIndex(m_bCutIntoTracks ? 1 : 0);
    const bool ran = DisqoraDialogBase::doDialog(data);
    if (cut)
        m_bCutIntoTracks = cut->getIndex() != 0;
    return ran;
}

bool MixExportDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    if (controlID == eOkButton)
        onOk();
    else if (controlID == eCancelButton)
        onCancel();
    else if (controlID == eBrowseButton && getApp())
    {
        // The file dialog works on a copy, so cancelling it leaves m_fileName as it was.
        QV::GP::FileName chosen = m_fileName;
        if (getApp()->doFileDialog(QV::UIA::FileDialog::eFA_SAVE, chosen, nullptr))
        {
            // The export writes WAV only: a name chosen with another extension gets ".wav", so
            // the file says what it holds.
            if (chosen.getNameExt() != ".wav" && chosen.getNameExt() != ".WAV")
                chosen.setNameExt("wav", false);
            m_fileName = chosen;
            showFileName();
        }
    }
    return true;
}

} // namespace Base::GUI::MixExport
