// Asks for the password of the terminal-mode lock (form 5008, typed text hidden) and lets the
// user change it after giving the current one. OK ends the dialog whether or not the typed
// password is right: the caller checks it with isPasswordOk. The password lives only in this
// object while it is open. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::TextEntry
{

class EnterPasswordDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5008;
    enum : uint32_t
    {
        ePromptLabel = 40,
        ePasswordEdit = 32,
        eOptionSwitch = 24,
        eOkButton = 1,
        eCancelButton = 2,
        eChangeButton = 4
    };

    EnterPasswordDialog(const String& prompt, const String& password);
    ~EnterPasswordDialog() override;

    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // The typed text equals the current password exactly.
    bool isPasswordOk() const;
    // The current password: replaced when the user has changed it.
    const String& getPassword() const { return m_sPassword; }
    bool getOption() const { return m_bOption; }
    void setOption(bool on) { m_bOption = on; }
    QV::KGL::Form& getForm() { return m_form; }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    // Ends with true without the base dialog's storing check: checking is the caller's business.
    bool onOk() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    void changePassword();

    QV::KGL::Form m_form;
    String m_sPrompt;
    String m_sPassword;
    bool m_bOption = true;
};

} // namespace Base::GUI::TextEntry
