// The modal box behind the message-box service: a text, one to three buttons chosen by a button
// set, an optional do-not-show-again switch and an optional automatic close. Built from form 5012,
// which carries the layout and the looks; the dialog sets only texts, visibility and the switch.
// Main thread only; other threads go through DialogManager.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "gp/src/Message.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "uia/src/events/EventData.h"

namespace Base::GUI::MessageBox
{

class MessageDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5012;
    static constexpr int kAutoCloseMS = 6000;
    enum : uint32_t
    {
        eTextControl = 7,
        eSecondButton = 8,
        eFirstButton = 9,
        eThirdButton = 10,
        eDoNotShowAgainSwitch = 4,
        // The switch's label beside it (the switch itself is the box).
        eDoNotShowAgainLabel = 41
    };

    MessageDialog(const String& text, QV::GP::Message::eType type);

    // Before doDialog.
    void enableAutoClose(QV::GP::Message::eButton result);
    // Shows the switch when target is set, starting in *target's state; after the dialog the
    // switch's state is written there.
    void enableDoNotShowAgainCheckBox(bool* target, const char* label);

    // False when the form could not be built (no dialog resources): the box cannot be shown.
    bool isBuilt() const { return m_bBuilt; }
    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // The answer. A box closed in a way no button covers (the window's own close) answers none.
    QV::GP::Message::eButton getResultButton() const { return m_eResult; }
    QV::KGL::Form& getForm() { return m_form; }
    QV::UIA::HEventTimer getAutoCloseTimer() const { return m_hTimer; }

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onOk() override;
    bool onCancel() override;

    // The label and answer of a button in a set; empty label: the button is hidden. Sets outside
    // 0 to 5 have no entries.
    struct ButtonEntry
    {
        const char* label;
        QV::GP::Message::eButton result;
    };
    static const ButtonEntry* buttonEntry(QV::GP::Message::eType type, uint32_t controlID);
    static QV::GP::Message::eButton returnResult(QV::GP::Message::eType type);
    static QV::GP::Message::eButton escapeResult(QV::GP::Message::eType type);

private:
    QV::KGL::Form m_form;
    String m_sText;
    QV::GP::Message::eType m_eType;
    QV::GP::Message::eButton m_eResult = QV::GP::Message::eBtnDefault;
    QV::GP::Message::eButton m_eAutoCloseResult = QV::GP::Message::eBtnDefault;
    bool m_bAutoClose = false;
    bool m_bBuilt = false;
    bool* m_pDoNotShowAgain = nullptr;
    QV::UIA::HEventTimer m_hTimer = nullptr;
};

} // namespace Base::GUI::MessageBox
