// What a form asks of the container that shows it: mouse capture and cursor on its behalf, the
// selection and key focus of the window, coordinate translation, and word of changes that alter
// its layout or what it covers. The container classes implement it.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/CursorManager.h"

namespace QV::KGL
{

class Form;
class Control;

class FormContainer
{
public:
    virtual ~FormContainer() = default;

    virtual void onFormChanged(Form& form) = 0;
    virtual void onChildOptDataDirty(Form& form) = 0;
    virtual void setMouseCapture(Form& form) = 0;
    virtual void releaseMouseCapture() = 0;
    virtual void setCursor(Form& form, QV::UIA::HCursor cursor) = 0;
    virtual void resetCursor() = 0;
    virtual void onControlSelected(Form& form, const Control& control, bool selected) = 0;
    virtual void onControlKeyFocusChanged(const Control& control, bool focus) = 0;
    virtual void onControlEnableChanged(const Control& control) = 0;
    virtual void onControlVisibleChanged(const Control& control) = 0;
    virtual void translatePointFormToScreen(const Form& form, QV::GP::Point& point) = 0;
    virtual void translatePointFormToWindow(const Form& form, QV::GP::Point& point) = 0;
    virtual void translateRectFormToScreen(const Form& form, QV::GP::Rect& rect) = 0;
    virtual void translateRectFormToWindow(const Form& form, QV::GP::Rect& rect) = 0;
    // The automatable control of its forms under the point (container coordinates), or none.
    virtual Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID) = 0;
    virtual Control* getControlWithAutomationID(int id) = 0;
};

} // namespace QV::KGL
