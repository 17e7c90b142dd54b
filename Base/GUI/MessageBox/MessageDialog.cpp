/*
 * Runs a modal box whose button set selects a row in two constant tables: one gives the buttons'
 * labels and answers, the other the answers of Return and Escape. The constructor builds the form
 * and listens to its buttons, the enable calls store the options, and doDialog fills in the texts
 * and runs the loop. A button, a key or the auto-close timer stores its answer in m_eResult before
 * the dialog ends, and the caller reads it after doDialog returns.
 */
#include "Base/GUI/MessageBox/MessageDialog.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"

#include <algorithm>
#include <array>

namespace Base::GUI::MessageBox
{

using QV::GP::Message;

namespace
{

// Per set: controls 9, 8 and 10. Note "OK" for set 0 and "Ok" for set 1, as users know them.
constexpr std::array<std::array<MessageDialog::ButtonEntry, 3>, 6> kButtons = {{
    {{{"OK", Message::eBtnOK}, {"", Message::eBtnDefault}, {"", Message::eBtnDefault}}},
    {{{"Cancel", Message::eBtnCancel}, {"Ok", Message::eBtnOK}, {"", Message::eBtnDefault}}},
    {{{"No", Message::eBtnNo}, {"Yes", Message::eBtnYes}, {"", Message::eBtnDefault}}},
    {{{"Cancel", Message::eBtnCancel}, {"No", Message::eBtnNo}, {"Yes", Message::eBtnYes}}},
    {{{"Cancel", Message::eBtnCancel}, {"Retry", Message::eBtnRetry}, {"", Message::eBtnDefault}}},
    {{{"Ignore", Message::eBtnIgnore}, {"Retry", Message::eBtnRetry}, {"Abort", Message::eBtnAbort}}},
}};

// Return and Escape per set.
constexpr std::array<std::pair<Message::eButton, Message::eButton>, 6> kKeys = {{
    {Message::eBtnOK, Message::eBtnOK},
    {Message::eBtnOK, Message::eBtnCancel},
    {Message::eBtnYes, Message::eBtnNo},
    {Message::eBtnYes, Message::eBtnCancel},
    {Message::eBtnRetry, Message::eBtnCancel},
    {Message::eBtnRetry, Message::eBtnAbort},
}};

// The order must match the columns of kButtons, since buttonEntry uses one index for both.
constexpr std::array<uint32_t, 3> kButtonControls = {MessageDialog::eFirstButton, MessageDialog::eSecondButton,
                                                     MessageDialog::eThirdButton};

bool knownSet(Message::eType type)
{
    // Guards every table lookup, as the type is used directly as an array index.
    return type >= 0 && type < int(kButtons.size());
}

} // namespace

// Null for an unknown set or a control that is not a button. Set 2 with control 8 finds index 1,
// the "Yes" entry.
const MessageDialog::ButtonEntry* MessageDialog::buttonEntry(Message::eType type, uint32_t controlID)
{
    if (!knownSet(type))
        return nullptr;
    for (size_t i = 0; i < kButtonControls.size(); ++i)
        if (kButtonControls[i] == controlID)
            return &kButtons[size_t(type)][i];
    return nullptr;
}

Message::eButton MessageDialog::returnResult(Message::eType type)
{
    return knownSet(type) ? kKeys[size_t(type)].first : Message::eBtnDefault;
}

Message::eButton MessageDialog::escapeResult(Message::eType type)
{
    // Static, so DialogManager can also give this answer for a box it never shows.
    return knownSet(type) ? kKeys[size_t(type)].second : Message::eBtnDefault;
}

MessageDialog::MessageDialog(const String& text, Message::eType type) : m_eType(type)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    // The trailing blank keeps the last glyph clear of the text field's edge.
    m_sText = text;
    m_sText += String(" ");
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    m_bBuilt = app::DisqoraDialogBaseStatic::getResourceManager() != nullptr && m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    // Without this registration a click would not reach onControlEvent; a button the form lacks is
    // skipped.
    for (uint32_t id : kButtonControls)
        if (QV::KGL::Control* button = m_form.getControl(id))
            button->addEventListener(this);
}

void MessageDialog::enableAutoClose(Message::eButton result)
{
    m_bAutoClose = true;
    m_eAutoCloseResult = result;
}

void MessageDialog::enableDoNotShowAgainCheckBox(bool* target, const char* label)
{
    // A null target hides the switch and its label, and doDialog then writes nothing back.
    m_pDoNotShowAgain = target;
    auto* box = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eDoNotShowAgainSwitch));
    if (!box)
        return;
    box->setVisible(target != nullptr);
    m_form.setControlVisible(eDoNotShowAgainLabel, target != nullptr);
    if (target)
        box->setIndex(*target ? 1 : 0);
    // A null label leaves the form's own text in place.
    if (label)
        if (auto* text = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(eDoNotShowAgainLabel)))
            text->setText(label);
}

bool MessageDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    if (auto* text = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(eTextControl)))
        text->setText(static_cast<const char*>(m_sText));
    // An unknown set leaves the buttons as the form has them, and pressing one answers
    // eBtnDefault.
    if (knownSet(m_eType))
        for (uint32_t id : kButtonControls)
        {
            auto* button = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(id));
            if (!button)
                continue;
            const ButtonEntry* entry = buttonEntry(m_eType, id);
            // The entry cannot be null here: the set is known and the id comes from
            // kButtonControls.
            if (entry->label[0] == '\0')
                button->setVisible(false);
            else
                button->setText(entry->label);
        }
    if (m_bAutoClose)
        m_hTimer = setEventTimer(kAutoCloseMS, 0);
    const bool ran = DisqoraDialogBase::doDialog(data);
    // A box answered by the user before the time is up still has its timer running.
    if (m_bAutoClose)
    {
        killEventTimer(m_hTimer);
        m_hTimer = nullptr;
    }
    // Written however the box was closed, even by Escape; DialogManager decides by the
    // accepted-buttons mask whether the answer is remembered.
    if (m_pDoNotShowAgain)
        if (auto* box = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eDoNotShowAgainSwitch)))
            *m_pDoNotShowAgain = box->getIndex() != 0;
    return ran;
}

bool MessageDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return false;
    if (std::find(kButtonControls.begin(), kButtonControls.end(), controlID) == kButtonControls.end())
        return true;
    const ButtonEntry* entry = buttonEntry(m_eType, controlID);
    m_eResult = entry ? entry->result : Message::eBtnDefault;
    endDialog();
    return true;
}

bool MessageDialog::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // Comparing handles lets other timers pass. The handle is cleared on the first match, so a
    // late second event cannot replace the answer.
    if (m_bAutoClose && id == QV::UIA::kEventTimer && data != nullptr && m_hTimer != nullptr &&
        static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hTimer)
    {
        m_eResult = m_eAutoCloseResult;
        killEventTimer(m_hTimer);
        m_hTimer = nullptr;
        endDialog();
    }
    return DisqoraDialogBase::onEvent(id, data);
}

bool MessageDialog::onOk()
{
    // Return can differ from the first button: set 3 answers Yes here, while its first button is
    // Cancel.
    m_eResult = returnResult(m_eType);
    // A message box stores nothing, so the terminal-mode refusal of a storing OK does not apply:
    // it would put a second, unrelated box over the answer the user just gave.
    m_iResult = 1;
    endDialog();
    return true;
}

bool MessageDialog::onCancel()
{
    // DialogManager's closeOpenBoxes calls this too, so a box closed at program end answers as
    // Escape would.
    m_eResult = escapeResult(m_eType);
    return DisqoraDialogBase::onCancel();
}

} // namespace Base::GUI::MessageBox
