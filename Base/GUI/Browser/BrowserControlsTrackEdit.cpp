/*
 * Passes presses on the bar's buttons to the attached track editor. A reload registers the bar as
 * listener on each button the form has, and value changes are then sent on by button id. The
 * editor is a plain pointer that has to be set before presses have an effect.
 */
#include "Base/GUI/Browser/BrowserControlsTrackEdit.h"

#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

namespace Base::GUI::Browser
{

BrowserControlsTrackEdit::BrowserControlsTrackEdit(IAppBase* app)
{
    m_pApp = app;
}

void BrowserControlsTrackEdit::onReloadForm()
{
    // A button that is absent or of another class is skipped, so a form may leave some out.
    for (uint32_t id : {kApply, kOk, kCancel, kShowCopies, kReadTag, kWriteTag})
        if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(id)))
        {
            // The on look only while disabled: a press shows as a press, not as a state.
            button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
            button->addEventListener(this);
        }
}

bool BrowserControlsTrackEdit::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    // Events are still reported as handled when no editor is attached.
    if (m_pAttachedTrackEdit == nullptr || eventID != QV::KGL::kControlEventValueChanged)
        return true;
    switch (controlID)
    {
    case kWriteTag:
        m_pAttachedTrackEdit->onWriteTag();
        break;
    case kReadTag:
        m_pAttachedTrackEdit->onReadTag();
        break;
    case kShowCopies:
        m_pAttachedTrackEdit->setUIFields();
        break;
    case kApply:
        m_pAttachedTrackEdit->onApply();
        break;
    case kOk:
        m_pAttachedTrackEdit->onOk();
        break;
    case kCancel:
        m_pAttachedTrackEdit->onCancel();
        break;
    default:
        break;
    }
    return true;
}

} // namespace Base::GUI::Browser
