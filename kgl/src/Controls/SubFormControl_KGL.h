// A control that shows a whole form inside its owning form. It is both a control of the owning
// form and the container of its one embedded form: the embedded form calls back into it for
// capture, cursors, coordinate translation and change notices, and what it cannot answer itself
// goes on to the owning form. The embedded form is built by registered class name, or is a plain
// form, optionally filled from a form resource; forms nest this way without limit.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"

#include <cstdint>
#include <string>

namespace QV::KGL
{

class SubFormControl : public Control, public FormContainer
{
public:
    SubFormControl();
    // Deletes the embedded form.
    ~SubFormControl() override;

    static const char* getClassID() { return "SubForm"; }
    static Control* createControl() { return new SubFormControl(); }
    static void doRegister();

    bool sendEvent(uint32_t id, QV::UIA::EventData* data) override { return onEvent(id, data); }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void setPosition(const QV::GP::Rect& rect) override;
    bool isTransparent() const override;
    bool getOpaqueRegion(QV::GP::Region& region) const override;
    bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const override;
    void resetInvalidAspects() override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onFormChanged() override;
    using Control::onDraw;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    FormContainer* castToFormContainer() override { return this; }

    // Container side: the callbacks of the embedded form.
    void setCursor(Form& form, QV::UIA::HCursor cursor) override;
    void resetCursor() override;
    void onControlEnableChanged(const Control& control) override;
    void onControlVisibleChanged(const Control& control) override;
    void onControlSelected(Form& form, const Control& control, bool selected) override;
    void onControlKeyFocusChanged(const Control& control, bool focus) override;
    void onChildOptDataDirty(Form& form) override;
    bool setMouseCapture(Form& form) override;
    bool releaseMouseCapture() override;
    Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID) override;
    Control* getControlWithAutomationID(int id) override;
    void translateRectFormToContainer(const Form& form, QV::GP::Rect& rect) override;
    void translatePointFormToContainer(const Form& form, QV::GP::Point& point) override;
    void translatePointContainerToForm(const Form& form, QV::GP::Point& point) override;
    void translateRectFormToScreen(const Form& form, QV::GP::Rect& rect) override;
    void translateRectFormToWindow(const Form& form, QV::GP::Rect& rect) override;
    void translatePointFormToScreen(const Form& form, QV::GP::Point& point) override;
    void translatePointFormToWindow(const Form& form, QV::GP::Point& point) override;

    // Builds the embedded form: none for an empty class, a plain form for an unregistered one.
    virtual Form* onCreateEmbeddedForm();

    // A new id throws the embedded form away and builds the new one at once when the control
    // is initialised.
    void setFormResourceID(uint32_t id);
    uint32_t getFormResourceID() const { return m_uFormResourceID; }
    void setFormClass(const std::string& name) { m_strFormClass = name; }
    const std::string& getFormClass() const { return m_strFormClass; }
    Form* getEmbeddedForm() const { return m_pEmbeddedForm; }
    void updateParent();

    // The names of the control side, hidden by the container side's.
    using Control::setCursor;
    using Control::setMouseCapture;
    using Control::setVisible;
    using FormContainer::setVisible;

protected:
    // Shows a form the control does not build itself; the caller keeps what was shown before.
    void setEmbeddedForm(Form* form) { m_pEmbeddedForm = form; }

private:
    // Runs the form's handling of the event with its point moved into the form, then puts the
    // caller's point back, whatever the form did.
    bool sendMoved(uint32_t id, QV::UIA::EventData* data, int32_t& x, int32_t& y);
    QV::GP::Point offset() const { return getRect().lt; }

    uint32_t m_uFormResourceID = 0;
    Form* m_pEmbeddedForm = nullptr;
    std::string m_strFormClass;
    bool m_bTimerStarted = false;
};

} // namespace QV::KGL
