/*
 * Wires toolkit controls of the mixer forms to application controls and holds small helpers those
 * forms share. The binding works in two directions: accessors carry what the user does to the
 * application control, and a GUI handler carries its value back to the screen. Elements a form
 * lacks arrive as null and are skipped, so callers can pass lookups straight in.
 */
#include "Base/GUI/Mixer/FormBinding.h"

#include "foundation/String.h"

#include <cstdio>

namespace Base::GUI::Mixer
{

void popupMenuBelow(QV::KGL::PopupMenu& menu, QV::KGL::Form& form, uint32_t buttonID, const char* const* names,
                    int count)
{
    QV::KGL::Control* button = form.getControl(buttonID);
    if (button == nullptr)
        return;
    menu.setID(5555);
    menu.clear();
    menu.deleteSubMenus(false);
    // The position in names becomes the entry's user data, which FXFormBase writes to the selector
    // as the effect number; names needs at least count entries.
    for (int i = 0; i < count; ++i)
        menu.addEntry(names[i], "", i);
    menu.popup(QV::GP::Point(button->getRect().left(), button->getRect().bottom()), &form, true, true);
}

bool requireControl(const QV::KGL::Form& form, uint32_t id, const char* what)
{
    if (form.getControl(id) != nullptr)
        return true;
    char line[160];
    std::snprintf(line, sizeof line, "Mixer: form %u lacks its %s (control %u); the form is left out.", form.getID(),
                  what, id);
    Log::log(Log::eError, String(line));
    return false;
}

void bindToggleHold(mapping::ControlAccessorManagerGUI& accessors, Control* control, int channel,
                    QV::KGL::Control* button)
{
    if (control == nullptr || button == nullptr)
        return;
    accessors.createAccessor(control, mapping::ControlAccessorBase::eAccessToggle, channel, button,
                             mapping::ControlAccessorGUI::eGUISwitchLeft);
    accessors.createAccessor(control, mapping::ControlAccessorBase::eAccessHold, channel, button,
                             mapping::ControlAccessorGUI::eGUISwitchRight);
    accessors.addGUIHandler(control, channel, button);
}

void bindKnob(mapping::ControlAccessorManagerGUI& accessors, Control* control, int channel, QV::KGL::Control* knob)
{
    if (control == nullptr || knob == nullptr)
        return;
    accessors.createAccessor(control, mapping::ControlAccessorBase::eAccessDirect, channel, knob,
                             mapping::ControlAccessorGUI::eGUISlider);
    accessors.addGUIHandler(control, channel, knob);
}

void bindTempoKnob(mapping::ControlAccessorManagerGUI& accessors, Control* tempo, QV::KGL::SliderControl* knob)
{
    using Access = mapping::ControlAccessorBase;
    using Kind = mapping::ControlAccessorGUI;
    if (tempo == nullptr || knob == nullptr)
        return;
    knob->setLabelText("Tempo");
    knob->setMinValue(float(tempo->getMinimum()));
    knob->setMaxValue(float(tempo->getMaximum()));
    // Both ends count: a range of 40 to 250 gives 211 steps. No GUI handler is added below,
    // because MixerMainClockForm moves the knob from its own sink callback.
    knob->setSteps(uint32_t(tempo->getMaximum() - tempo->getMinimum() + 1));
    accessors.createAccessor(tempo, Access::eAccessDirect, 0, knob, Kind::eGUISlider);
    accessors.createAccessor(tempo, Access::eAccessReset, 0, knob, Kind::eGUISliderReset);
    accessors.createAccessor(tempo, Access::eAccessIncrement, 0, knob, Kind::eGUISliderIncrement);
    accessors.createAccessor(tempo, Access::eAccessDecrement, 0, knob, Kind::eGUISliderDecrement);
    // The wheel is bound twice, once for stepping up and once for stepping down.
    accessors.createAccessor(tempo, Access::eAccessIncrement, 0, knob, Kind::eGUISliderWheel);
    accessors.createAccessor(tempo, Access::eAccessDecrement, 0, knob, Kind::eGUISliderWheel);
}

void bindPhaseDisplay(mapping::ControlAccessorManagerGUI& accessors, Control* monitor, QV::KGL::SliderControl* phase,
                      QV::KGL::ControlListener* listener)
{
    if (phase == nullptr)
        return;
    phase->enableDefaultAsCenter(true);
    phase->setMinValue(-4096.0f);
    phase->setMaxValue(4096.0f);
    phase->setSteps(8192);
    phase->m_bNotifyDrag = true;
    phase->m_bNotifyDefaultReset = true;
    phase->m_bNotifyIncrement = true;
    phase->m_bNotifyDecrement = true;
    phase->m_bNotifyWheel = true;
    phase->addEventListener(listener);
    // Only the way back to the screen is bound here; with no accessor, a drag changes nothing
    // until the listener acts on it.
    if (monitor != nullptr)
        accessors.addGUIHandler(monitor, 0, phase);
}

void placeSmallKnobRight(QV::KGL::SliderControl* knob)
{
    constexpr int32_t kSmallKnob = 20;
    if (knob == nullptr)
        return;
    // A rectangle 60 wide gives an offset of 40, which leaves the last 20 pixels to the knob; one
    // narrower than 20 gives a negative offset. The width is read once, so call this after the
    // rectangle has its final size.
    knob->setAnimationOffset(QV::GP::Point(knob->getRect().width() - kSmallKnob, knob->getAnimationOffset().y));
    knob->setLabelTextBorderLeft(0);
}

const QV::UIA::MouseButtonEventData* mouseButtonOf(const QV::KGL::ControlEventData* data)
{
    // The event id is checked before the cast below, since it tells what type m_pEventData points
    // to.
    if (data == nullptr || data->m_uEventID != QV::UIA::kEventMouseButton || data->m_pEventData == nullptr)
        return nullptr;
    return static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData);
}

void setControlValue(Control* control, int channel, int value)
{
    // A negative channel is dropped before the cast, which would otherwise turn it into a large
    // unsigned number.
    if (control != nullptr && channel >= 0 && unsigned(channel) < control->getChannels())
        control->setValue(unsigned(channel), value);
}

} // namespace Base::GUI::Mixer
