/*
 * Runs a one-line text prompt and supplies helpers that tell what a text field's event means for
 * the dialog around it. The constructor builds the form and subscribes to its controls; doDialog
 * puts the strings into the controls, lets the base dialog run and reads the text back. While it
 * runs, window events come through onEvent and button or field events through onControlEvent,
 * which turns them into onOk or onCancel.
 */
#include "Base/GUI/TextEntry/EnterStringDialog.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/events/EventData.h"

namespace Base::GUI::TextEntry
{

namespace
{

// The framework's key code of Escape.
constexpr uint32_t kEscapeKey = 1;

} // namespace

void startEditingOnCreate(uint32_t eventID, QV::KGL::Form& form, uint32_t textEditID)
{
    if (eventID != QV::UIA::kEventWindowCreated)
        return;
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(form.getControl(textEditID)))
    {
        const QV::GP::Rect& r = edit->getRect();
        edit->startEditMode(QV::GP::Point(r.left(), r.top()));
    }
}

EnterStringDialog::EnterStringDialog(const String& prompt, const String& text) : m_sPrompt(prompt), m_sText(text)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    // The form is created only when there is a resource manager, so the control lookups here and
    // in doDialog check for null.
    if (app::DisqoraDialogBaseStatic::getResourceManager())
        m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    for (uint32_t id : {uint32_t(eOkButton), uint32_t(eCancelButton), uint32_t(eTextEdit)})
        if (QV::KGL::Control* control = m_form.getControl(id))
            control->addEventListener(this);
}

bool isReturnInField(uint32_t eventID, const QV::KGL::ControlEventData* data)
{
    // The field ends its editing on Return and keeps the key, so Return-means-OK would never hear
    // it while the user types: the field's key-ended edit stands for it.
    return eventID == QV::KGL::kControlEventValueChanged && data != nullptr &&
           data->m_uEventID == QV::UIA::kEventKeyDown;
}

bool isEscapeInField(uint32_t eventID, const QV::KGL::ControlEventData* data)
{
    // The key-down test is what makes the cast below valid, so it has to come first, together with
    // the null checks.
    if (eventID != QV::KGL::kControlEventEditEnded || data == nullptr || data->m_uEventID != QV::UIA::kEventKeyDown ||
        data->m_pEventData == nullptr)
        return false;
    // Only the low 16 bits count: 0x10001 is taken as Escape just like 1.
    return (static_cast<const QV::UIA::KeyEventData*>(data->m_pEventData)->m_uKey & 0xFFFF) == kEscapeKey;
}

bool EnterStringDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(m_form.getControl(eTextEdit));
    if (edit)
        edit->setText(static_cast<const char*>(m_sText));
    if (auto* prompt = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(ePromptLabel)))
        prompt->setText(static_cast<const char*>(m_sPrompt));
    const bool ran = DisqoraDialogBase::doDialog(data);
    if (edit)
    {
        // Edit mode is left before the text is read. This runs after Cancel as well as OK.
        edit->leaveEditMode();
        m_sText = String(edit->getText().c_str());
    }
    return ran;
}

bool EnterStringDialog::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base dialog sees the event first, and its answer alone is returned.
    const bool handled = DisqoraDialogBase::onEvent(id, data);
    startEditingOnCreate(id, m_form, eTextEdit);
    return handled;
}

bool EnterStringDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // Escape while typing cancels the dialog, as it does when the field is not being typed into.
    if (controlID == eTextEdit && m_bCancelOnEscape && isEscapeInField(eventID, data))
    {
        onCancel();
        return true;
    }
    if (eventID != QV::KGL::kControlEventValueChanged)
        return false;
    if (controlID == eTextEdit)
    {
        // A value change that Return did not cause leaves the dialog open.
        if (!isReturnInField(eventID, data) || !m_bOkOnEnter)
            return false;
        onOk();
    }
    else if (controlID == eOkButton)
        onOk();
    else if (controlID == eCancelButton)
        onCancel();
    return true;
}

} // namespace Base::GUI::TextEntry
