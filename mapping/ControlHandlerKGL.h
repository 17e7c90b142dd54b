// Control handlers: show an application control's value on a toolkit switch, knob, fader or
// level meter. Called from the sink passes of class 2 on the main thread.
#pragma once

#include "controls/ControlSink.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "mapping/GUIToolkit.h"

#include <memory>

namespace mapping
{

class ControlHandlerKGL : public ControlSink
{
public:
    virtual ~ControlHandlerKGL() = default;
    // The handler for the toolkit control's class id, set up for the control; null for a
    // toolkit control of another class, or one that lacks its family's interface.
    static std::unique_ptr<ControlHandlerKGL> create(Control* control, QV::KGL::Control* toolkitControl);
};

class ControlHandlerKGLSwitch : public ControlHandlerKGL
{
public:
    explicit ControlHandlerKGLSwitch(GUISwitch* view) : m_pView(view) {}
    void onControlValueChanged(Control* control, int channel) override;

private:
    GUISwitch* m_pView;
};

class ControlHandlerKGLSelector : public ControlHandlerKGL
{
public:
    explicit ControlHandlerKGLSelector(GUISelector* view) : m_pView(view) {}
    void onControlValueChanged(Control* control, int channel) override;

private:
    GUISelector* m_pView;
};

class ControlHandlerKGLLevel : public ControlHandlerKGL
{
public:
    ControlHandlerKGLLevel(Control* control, GUILevel* view);
    void onControlValueChanged(Control* control, int channel) override;

private:
    GUILevel* m_pView;
};

class ControlHandlerKGLSlider : public ControlHandlerKGL
{
public:
    ControlHandlerKGLSlider(Control* control, GUISlider* view);
    void onControlValueChanged(Control* control, int channel) override;

private:
    GUISlider* m_pView;
};

class ControlHandlerKGLLevelClip : public ControlHandlerKGL
{
public:
    ControlHandlerKGLLevelClip(Control* control, GUILevelClip* view);
    void onControlValueChanged(Control* control, int channel) override;

private:
    GUILevelClip* m_pView;
};

} // namespace mapping
