/*
 * Carries the caller's export choices into the form's controls, runs the modal base and carries
 * them back. The constructor builds the form and starts listening; button events then end the run
 * or open the folder chooser.
 */
#include "Base/GUI/Dialogs/CollectionExportDialog.h"

#include "Base/GUI/Dialogs/DialogFields.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"

namespace Base::GUI::Dialogs
{

namespace
{

constexpr uint32_t kExportListened[] = {CollectionExportDialog::eChooseButton, CollectionExportDialog::eOkButton,
                                        CollectionExportDialog::eCancelButton};

} // namespace

CollectionExportDialog::CollectionExportDialog()
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    buildForm(m_form, *getFormManager(), kFormID, kExportListened, this);
}

CollectionExportDialog::~CollectionExportDialog()
{
    // Listening stops while m_form still exists; members are destroyed after this body.
    listen(m_form, kExportListened, this, false);
}

bool CollectionExportDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    auto* tags = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eTagsSwitch));
    if (tags != nullptr)
        tags->setIndex(m_bWriteTags ? 1 : 0);
    setFieldText(m_form, eNameField, m_strPlaylistName);
    setFieldText(m_form, eFolderField, m_targetFolder.getSystemPath(false));
    const bool ran = DisqoraDialogBase::doDialog(data);
    // These reads happen after Cancel too, so the fields can hold edits the user dropped; callers
    // go by the returned flag.
    m_strPlaylistName = fieldText(m_form, eNameField);
    m_targetFolder = fieldFolder(m_form, eFolderField);
    if (tags != nullptr)
        m_bWriteTags = tags->getIndex() == 1;
    // An OK refused in Terminal Mode leaves the result at 0 and so counts as a cancel.
    return ran && getResult() == 1;
}

bool CollectionExportDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    if (controlID == eOkButton)
        onOk();
    else if (controlID == eCancelButton)
        onCancel();
    else if (controlID == eChooseButton)
        chooseFolderInto(m_targetFolder, m_form, eFolderField);
    return true;
}

} // namespace Base::GUI::Dialogs
