// Listeners of an accessor and the application's step rule for controls with a custom step.
#pragma once

class Control;

namespace mapping
{

class ControlAccessor;

class ControlAccessorSink
{
public:
    // Told before the accessor holds the new resolution.
    virtual void onSetResolution(ControlAccessor* accessor, int resolution) {}
    virtual ~ControlAccessorSink() = default;
};

class ControlAccessorTypeHandler
{
public:
    // The new normalised value (0 to 1) of a control with the custom-step flag, one step up or
    // down from value at the accessor's resolution. Audio thread or main thread: no allocation,
    // no lock.
    virtual float onAccessorControlStepAmount(Control* control, float value, bool up, int resolution) = 0;

protected:
    ~ControlAccessorTypeHandler() = default;
};

} // namespace mapping
