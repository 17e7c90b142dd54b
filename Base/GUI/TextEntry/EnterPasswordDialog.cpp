/*
 * Asks for a password in a masked field, with an option switch and a way to replace the password.
 * onOk closes the dialog with result 1 whatever was typed; whether the text matches is a separate
 * question that isPasswordOk answers from the field. changePassword demands the old password in
 * that field, then asks for the new one twice and keeps it in m_sPassword.
 */
#include "Base/GUI/TextEntry/EnterPasswordDialog.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/TextEntry/EnterStringDialog.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"

namespace Base::GUI::TextEntry
{

using Base::GUI::MessageBox::DialogManager;
using QV::GP::Message;

namespace
{


void tell(const char* stringId)
{
    DialogManager::doMessageBox(stringId, Message::eTypeOK, Message::eBtnOK, -1, false, nullptr);
}

} // namespace

EnterPasswordDialog::EnterPasswordDialog(const String& prompt, const String& password)
    : m_sPrompt(prompt), m_sPassword(password)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    if (app::DisqoraDialogBaseStatic::getResourceManager())
        m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    // The password field is listened to as well as the buttons, because Return and Escape typed in
    // it have to confirm or cancel.
    for (uint32_t id : {uint32_t(eChangeButton), uint32_t(eOkButton), uint32_t(eCancelButton), uint32_t(ePasswordEdit)})
        if (QV::KGL::Control* button = m_form.getControl(id))
            button->addEventListener(this);
}

EnterPasswordDialog::~EnterPasswordDialog()
{
    // The typed password leaves no copy in the field's text once the dialog is gone.
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(ePasswordEdit)))
        edit->setText(std::string());
}

bool EnterPasswordDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(ePasswordEdit)))
        edit->setPasswordMode(true);
    if (auto* prompt = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(ePromptLabel)))
        prompt->setText(static_cast<const char*>(m_sPrompt));
    auto* option = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eOptionSwitch));
    // The switch starts from m_bOption, so a value set before doDialog is what the user sees.
    if (option)
        option->setIndex(m_bOption ? 1 : 0);
    const bool ran = DisqoraDialogBase::doDialog(data);
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(ePasswordEdit)))
        edit->leaveEditMode();
    // The switch is read back only after OK. A cancelled dialog leaves m_bOption as it was.
    if (getResult() == 1 && option)
        m_bOption = option->getIndex() != 0;
    return ran;
}

bool EnterPasswordDialog::isPasswordOk() const
{
    // A form without the field counts as a wrong password.
    auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(ePasswordEdit));
    // The match is exact, in case and in length: "abc" does not pass for "Abc" or "abcd".
    return edit != nullptr && edit->getText() == static_cast<const char*>(m_sPassword) &&
           edit->getText().size() == std::string(static_cast<const char*>(m_sPassword)).size();
}

bool EnterPasswordDialog::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base handles the event first, and its answer is returned unchanged; starting to edit the
    // field does not count as handling it.
    const bool handled = DisqoraDialogBase::onEvent(id, data);
    startEditingOnCreate(id, m_form, ePasswordEdit);
    return handled;
}

bool EnterPasswordDialog::onOk()
{
    // The result is set before the dialog ends, since doDialog and its caller tell OK from cancel
    // by it.
    m_iResult = 1;
    endDialog();
    return true;
}

bool EnterPasswordDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // Escape is tested before the filter on value changes, which would drop it if it came as
    // another event.
    if (controlID == ePasswordEdit && m_bCancelOnEscape && isEscapeInField(eventID, data))
    {
        onCancel();
        return true;
    }
    if (eventID != QV::KGL::kControlEventValueChanged)
        return false;
    if (controlID == ePasswordEdit)
    {
        // Value changes in the field other than Return are left unhandled, so ordinary typing does
        // not close the dialog.
        if (!isReturnInField(eventID, data))
            return false;
        onOk();
    }
    else if (controlID == eCancelButton)
        onCancel();
    else if (controlID == eOkButton)
        onOk();
    else if (controlID == eChangeButton)
        changePassword();
    return true;
}

void EnterPasswordDialog::changePassword()
{
    // The old password must stand in the main field before a new one can be chosen.
    if (!isPasswordOk())
    {
        tell("IDS_PASSWORD_ENTER_OLD");
        return;
    }
    EnterStringDialog first(String("Please enter new password:"), String(""));
    // Leaving either of the two dialogs without OK ends the change silently, with the old password
    // still in force.
    if (!first.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Enter New Password")}) ||
        first.getResult() != 1)
        return;
    EnterStringDialog second(String("Please confirm new password:"), String(""));
    if (!second.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Confirm New Password")}) ||
        second.getResult() != 1)
        return;
    const std::string typed = static_cast<const char*>(first.getText());
    const std::string confirmed = static_cast<const char*>(second.getText());
    // The password is replaced only if both entries agree; after a mismatch the user has to start
    // the change again.
    if (typed == confirmed)
    {
        // From here on isPasswordOk compares with the new password, so the old text still in the
        // field stops matching unless the two are equal. The new password is kept in this object
        // only; storing it elsewhere is left to the caller.
        m_sPassword = first.getText();
        tell("IDS_PASSWORD_CHANGED_SUCCESS");
    }
    else
        tell("IDS_PASSWORD_CHANGED_FAILURE");
}

} // namespace Base::GUI::TextEntry
