// Asks for one line of text under a prompt (form 5009); typing starts at once. The caller reads
// the text only after OK: after Cancel it holds what was typed, which the caller's own string
// must not take. Main thread only.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "kgl/src/Controls/Control_KGL.h"

namespace Base::GUI::TextEntry
{

class EnterStringDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5009;
    enum : uint32_t
    {
        ePromptLabel = 40,
        eTextEdit = 2,
        eOkButton = 1,
        eCancelButton = 3
    };

    EnterStringDialog(const String& prompt, const String& text);

    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // The initial text, and after doDialog the text as the user left it.
    const String& getText() const { return m_sText; }
    QV::KGL::Form& getForm() { return m_form; }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    QV::KGL::Form m_form;
    String m_sPrompt;
    String m_sText;
};

// Starts editing in a text field as if the user had clicked its top-left corner, once the dialog's
// window exists; shared by the text entry dialogs.
void startEditingOnCreate(uint32_t eventID, QV::KGL::Form& form, uint32_t textEditID);
// Whether a text field's event is its edit ended by the Return key.
bool isReturnInField(uint32_t eventID, const QV::KGL::ControlEventData* data);
// Whether a text field's event is its edit cancelled by the Escape key: the field keeps the key,
// so the dialog's own Escape would never hear it while the user types.
bool isEscapeInField(uint32_t eventID, const QV::KGL::ControlEventData* data);

} // namespace Base::GUI::TextEntry
