// Binding helpers the mixer forms share: toolkit controls by id and class, and the accessor
// patterns of the forms' tables (a button with toggle and hold, a bound knob).
#pragma once

#include "controls/Control.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Mixer
{

template <class T> T* controlOf(const QV::KGL::Form& form, uint32_t id)
{
    return dynamic_cast<T*>(form.getControl(id));
}

// Fills the menu with the names (user data 0, 1, ...) under the control id 5555 the forms' menus
// report with, and opens it at the left and bottom edges of the form's button; nothing without
// the button.
void popupMenuBelow(QV::KGL::PopupMenu& menu, QV::KGL::Form& form, uint32_t buttonID, const char* const* names,
                    int count);

// Logs a control the form's resource must have and lacks; false then.
bool requireControl(const QV::KGL::Form& form, uint32_t id, const char* what);

// Toggle on the left button, hold on the right, and the control's state shown on the button.
void bindToggleHold(mapping::ControlAccessorManagerGUI& accessors, Control* control, int channel,
                    QV::KGL::Control* button);
// Direct on value changes and the control's value shown on the knob.
void bindKnob(mapping::ControlAccessorManagerGUI& accessors, Control* control, int channel, QV::KGL::Control* knob);

// The master tempo knob: the control's whole range, one step per value, moved directly, reset,
// stepped by its buttons and the wheel.
void bindTempoKnob(mapping::ControlAccessorManagerGUI& accessors, Control* tempo, QV::KGL::SliderControl* knob);
// The master clock's phase display (-4096 to 4096, centred): it reports presses, drags, the
// reset, its buttons and the wheel to its listener instead of moving, and shows the monitor.
void bindPhaseDisplay(mapping::ControlAccessorManagerGUI& accessors, Control* monitor, QV::KGL::SliderControl* phase,
                      QV::KGL::ControlListener* listener);

// A small knob's look draws its 20-pixel knob a fixed way into its rectangle, its label left of it
// in the space before; this puts the knob at the rectangle's right edge and the label at its left
// edge instead, so a form gives a longer label its room with a wider rectangle.
void placeSmallKnobRight(QV::KGL::SliderControl* knob);

// The mouse-button event a control event carries; none for any other cause.
const QV::UIA::MouseButtonEventData* mouseButtonOf(const QV::KGL::ControlEventData* data);

// Writes the value on the channel the way the user interface does (unchanged values untouched).
void setControlValue(Control* control, int channel, int value);

} // namespace Base::GUI::Mixer
