// The base of the mixer's panel forms: a panel form (with tooltips) that listens to its toolkit controls and
// to application controls. It keeps the application controls it subscribed to and leaves them when it goes,
// so no control's sink pass reaches a form that is gone. User-interface thread only.
#pragma once

#include "Base/GUI/Panels/TooltipFormBase.h"
#include "controls/Control.h"
#include "controls/ControlSink.h"
#include "kgl/src/Controls/Control_KGL.h"

#include <vector>

class IAppBase;

namespace Base::GUI::Mixer
{

class FormListener : public Panels::TooltipFormBase, public QV::KGL::ControlListener, public ControlSink
{
public:
    // Display styles the main window builds its forms in.
    enum eDisplayMode : int
    {
        eDisplayBig = 1,
        eDisplaySmall = 2,
    };

    FormListener() = default;
    ~FormListener() override;
    FormListener(const FormListener&) = delete;
    FormListener& operator=(const FormListener&) = delete;

    // The application the form serves (and its tooltips); none until the form is set up.
    void setIAppBase(IAppBase* app)
    {
        m_pAppBase = app;
        Panels::TooltipFormBase::setIAppBase(app);
    }
    IAppBase* getIAppBase() const { return m_pAppBase; }

    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }
    void onControlValueChanged(Control*, int) override {}

protected:
    // The application control with that id; none without the application or the control.
    Control* control(unsigned id) const;
    // Registers this form as a sink of the control (none: nothing happens) and remembers it.
    void subscribe(Control* control, uint32_t sinkClass, int channel);
    // Leaves every control subscribed to.
    void unsubscribeAll();

private:
    IAppBase* m_pAppBase = nullptr;
    std::vector<Control*> m_subscribed;
};

} // namespace Base::GUI::Mixer
