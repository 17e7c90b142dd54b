// The callback side of a Control: sinks hear of changes from the sink passes on the GUI thread.
#pragma once

class Control;

class ControlSink
{
public:
    // The control's current value on that channel; several changes since the last pass arrive
    // as one call.
    virtual void onControlValueChanged(Control* control, int channel) = 0;
    // The control is being destroyed; the sink must not keep it. Its entry is already gone.
    virtual void onControlDestroyed(Control* control) {}

protected:
    // Never deleted through this interface.
    ~ControlSink() = default;
};
