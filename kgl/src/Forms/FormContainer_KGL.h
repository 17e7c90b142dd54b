// Holds up to 128 forms, each with its rectangle in the container's own coordinates: stacks them,
// keeps each rectangle in step with its form's size, routes frame ticks, mouse, key, drag and hint
// events to the right form, and remembers which form holds the mouse capture, lies under the mouse
// and set the cursor. Forms call back into it for capture, cursor, key focus and change notices.
// The base of the per-window form manager and of the sub-form controls.
//
// User-interface thread only; no locks. A form called out to may remove forms (its own included):
// every walk works on a copy of the table and asks again whether a form is still held before it
// touches it, and references to a form are dropped when it leaves the table.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/CursorManager.h"
#include "uia/src/events/EventData.h"

#include <array>
#include <cstdint>

namespace QV::UIA
{
struct MouseEventData;
}

namespace QV::KGL
{

class Form;
class Control;
class ManagerContainer;

class FormContainer
{
public:
    static constexpr uint32_t kMaxForms = 128;

    struct FormLayout
    {
        Form* m_pForm = nullptr;
        QV::GP::Rect m_rect;
    };

    FormContainer() = default;
    // Does what resetForms does.
    virtual ~FormContainer();
    FormContainer(const FormContainer&) = delete;
    FormContainer& operator=(const FormContainer&) = delete;

    virtual void setParent(FormContainer* parent) { m_pParent = parent; }
    virtual bool sendEvent(uint32_t id, QV::UIA::EventData* data) { return onEvent(id, data); }
    // Stacks the form under the visible ones. Both return the form count; a full table refuses
    // the form and returns the count unchanged.
    virtual uint32_t addForm(Form* form, bool visible);
    virtual uint32_t addForm(Form* form, const QV::GP::Rect& rect, bool visible);
    virtual uint32_t createAndAddForm(Form* form, uint32_t resourceID, bool visible);
    virtual uint32_t createAndAddForm(Form* form, uint32_t resourceID, const QV::GP::Rect& rect,
                                      bool visible);
    virtual void removeForm(Form* form);
    virtual void resetForms();
    virtual void doLayout(Form* form);
    virtual void setVisible(Form* form, bool visible);
    virtual void swapVisibility(Form* hide, Form* show);
    virtual void resizeForm(Form* form, int32_t width, int32_t height);
    virtual void onControlEnableChanged(const Control& control) = 0;
    virtual void onControlVisibleChanged(const Control& control) = 0;
    virtual void onControlSelected(Form& form, const Control& control, bool selected) = 0;
    virtual void onControlKeyFocusChanged(const Control& control, bool focus) = 0;
    virtual void onChildOptDataDirty(Form&) {}
    // False when that form holds the capture already.
    virtual bool setMouseCapture(Form& form);
    // False when no form held the capture.
    virtual bool releaseMouseCapture();
    virtual void setCursor(Form& form, QV::UIA::HCursor cursor);
    virtual void resetCursor() { m_pCursorForm = nullptr; }
    virtual void resetKeyFocusControl();
    virtual void onFormChanged(Form& form);
    // Invalidates every form whole; derived containers place their forms here.
    virtual void onLayout(Form* form);
    virtual void onFrameTimer(QV::UIA::EventData* data);
    virtual void translateRectFormToContainer(const Form& form, QV::GP::Rect& rect);
    virtual void translatePointFormToContainer(const Form& form, QV::GP::Point& point);
    virtual void translatePointContainerToForm(const Form& form, QV::GP::Point& point);
    virtual void translateRectFormToScreen(const Form& form, QV::GP::Rect& rect) = 0;
    virtual void translateRectFormToWindow(const Form& form, QV::GP::Rect& rect) = 0;
    virtual void translatePointFormToScreen(const Form& form, QV::GP::Point& point) = 0;
    virtual void translatePointFormToWindow(const Form& form, QV::GP::Point& point) = 0;
    virtual ManagerContainer* getManagerContainer();
    virtual Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID);
    virtual Control* getControlWithAutomationID(int id);
    virtual bool onEvent(uint32_t id, QV::UIA::EventData* data);
    virtual bool onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data);

    // Gives the form the manager container's resource manager when it has none.
    void setFormResourceManager(Form& form);
    void setFormPosition(Form* form, QV::GP::Point point);
    Form* getFormAtIndex(uint32_t index) const { return m_forms[index].m_pForm; }
    uint32_t getFormCount() const { return m_uFormCount; }
    const FormLayout* getFormLayout(const Form* form) const;
    bool containsForm(const Form* form) const { return getFormLayout(form) != nullptr; }
    // The greatest right and bottom edges of the visible forms, each at least 0.
    QV::GP::Point getSize() const;
    Form* getFormFromPoint(QV::GP::Point point) const;
    // Sends the event to the visible forms in table order; true when any handled it.
    bool notifyForms(uint32_t id, QV::UIA::EventData* data, bool stopAtFirst);
    int32_t& getRedrawGuard() { return m_iRedrawGuard; }
    FormContainer* getParent() const { return m_pParent; }
    Form* getMouseCaptureForm() const { return m_pMouseCaptureForm; }
    Form* getMouseOverForm() const { return m_pMouseOverForm; }
    Form* getCursorForm() const { return m_pCursorForm; }

protected:
    // Calls fn for each visible form of the table as it stands, skipping those that left it
    // meanwhile; stops when fn returns true and stopAtTrue is set. True when fn returned true.
    template <class Fn> bool forVisibleForms(Fn&& fn, bool stopAtTrue);
    FormLayout* findLayout(const Form* form);

    FormContainer* m_pParent = nullptr;
    std::array<FormLayout, kMaxForms> m_forms{};
    uint32_t m_uFormCount = 0;
    bool m_bOwnsForms = false;
    int32_t m_iFrameTimerGuard = 0;
    int32_t m_iRedrawGuard = 0;
    Form* m_pMouseCaptureForm = nullptr;
    Form* m_pMouseOverForm = nullptr;
    Form* m_pCursorForm = nullptr;
};

} // namespace QV::KGL
