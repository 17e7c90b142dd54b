/*
 * Shows a dialog with a prompt and a folder path, and lets the user replace the folder through the
 * system's chooser. The constructor builds the form and listens to its three buttons, doDialog
 * fills the fields before the dialog runs, and onControlEvent leads each button to its action.
 * m_folder holds the current choice throughout, and showFolder copies it to the path field.
 */
#include "Base/GUI/Browser/SelectDirectoryDlg.h"

#include "gp/src/FileManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/FileDialog.h"

namespace Base::GUI::Browser
{

SelectDirectoryDlg::SelectDirectoryDlg(const QV::GP::FileName& folder, const std::string& prompt)
    : m_folder(folder), m_strPrompt(prompt)
{
    // The form gets its resource manager before create, which is skipped when there is none.
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    if (app::DisqoraDialogBaseStatic::getResourceManager())
        m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    for (uint32_t id : {uint32_t(eChooseButton), uint32_t(eOkButton), uint32_t(eCancelButton)})
        if (QV::KGL::Control* control = m_form.getControl(id))
            control->addEventListener(this);
}

SelectDirectoryDlg::~SelectDirectoryDlg()
{
    // Mirrors the constructor's registration, so that no control keeps a pointer to the destroyed
    // dialog.
    for (uint32_t id : {uint32_t(eChooseButton), uint32_t(eOkButton), uint32_t(eCancelButton)})
        if (QV::KGL::Control* control = m_form.getControl(id))
            control->removeEventListener(this);
}

void SelectDirectoryDlg::showFolder()
{
    if (auto* field = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(ePathField)))
        field->setText(m_folder.getSystemPath(false));
}

bool SelectDirectoryDlg::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    // The path is for display only; the folder changes through the chooser.
    if (QV::KGL::Control* field = m_form.getControl(ePathField))
        field->setEnable(false);
    showFolder();
    if (auto* prompt = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(ePromptLabel)))
        prompt->setText(m_strPrompt);
    return DisqoraDialogBase::doDialog(data);
}

void SelectDirectoryDlg::chooseFolder()
{
    QV::UIA::FileDialog chooser;
    chooser.setCaption(m_strPrompt.c_str());
    // A folder that has gone would only confuse the chooser: it then opens at its own place.
    if (!m_folder.getFull().empty() && QV::GP::FileManager::existsDir(m_folder))
        chooser.setInitialFileOrDirectory(m_folder);
    // Leaving the chooser without a choice keeps the former folder and its text.
    if (!chooser.doModal(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, nullptr))
        return;
    m_folder = chooser.getFileName();
    showFolder();
}

bool SelectDirectoryDlg::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    // Other events are reported as not handled.
    if (eventID != QV::KGL::kControlEventValueChanged)
        return false;
    if (controlID == eOkButton)
        onOk();
    else if (controlID == eCancelButton)
        onCancel();
    else if (controlID == eChooseButton)
        chooseFolder();
    return true;
}

} // namespace Base::GUI::Browser
