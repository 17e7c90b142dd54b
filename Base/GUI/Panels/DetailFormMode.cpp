/*
 * Keeps three buttons and one application control showing the same mode. A click writes the
 * button's offset from the first button to the control, and updateButtons then reads the control
 * back and lights the button with that offset. Since update compares the control with m_lastMode,
 * a change made elsewhere reaches the buttons at the next update.
 */
#include "Base/GUI/Panels/DetailFormMode.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Panels
{

namespace
{

constexpr uint32_t kModes = 3;

} // namespace

DetailFormBase* DetailFormMode::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormMode>(app, area, kFormID);
}

int DetailFormMode::currentMode() const
{
    const Control* mode = getAppControl(kWindowDeckModeSelect);
    // With no such control the mode reads as 0, which lights the first button.
    return mode != nullptr ? mode->getValue(0) : 0;
}

void DetailFormMode::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t m = 0; m < kModes; ++m)
        if (QV::KGL::Control* button = getControl(kFirstModeButton + m))
            button->addEventListener(this);
    updateButtons();
}

void DetailFormMode::updateButtons()
{
    // Stored before lighting, so update stays idle until the control changes again.
    m_lastMode = currentMode();
    for (uint32_t m = 0; m < kModes; ++m)
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kFirstModeButton + m)))
            button->setIndex(int(m) == m_lastMode ? 1 : 0);
}

void DetailFormMode::update(bool)
{
    // A key, a MIDI control or the main window's triggers may have changed the mode.
    if (currentMode() != m_lastMode)
        updateButtons();
}

bool DetailFormMode::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged && controlID >= kFirstModeButton &&
        controlID < kFirstModeButton + kModes)
    {
        // Button 32, for example, writes 32 - 30 = 2.
        writeControl(getAppControl(kWindowDeckModeSelect), 0, int(controlID - kFirstModeButton));
        updateButtons();
        return true;
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Panels
