/*
 * Pushes application control values out to toolkit views. create picks a handler by the toolkit
 * control's class id; the level, slider and clip handlers then set up the view's range from the
 * control in their constructors, and onControlValueChanged later converts each new value to what
 * the view expects. Handlers keep a plain pointer to the view and do not own it, so the view must
 * outlive them. Ranges are taken once, at construction, and are not refreshed with later changes.
 */
#include "mapping/ControlHandlerKGL.h"

#include "controls/Control.h"
#include "foundation/String.h"

#include <algorithm>
#include <cmath>

namespace mapping
{

// The class id alone selects the branch. If the matching cast then fails, the result is null and
// no other family is tried. This matters for meters: a clip meter is also a GUILevel, but needs
// the other handler's setup.
std::unique_ptr<ControlHandlerKGL> ControlHandlerKGL::create(Control* control,
                                                             QV::KGL::Control* toolkitControl)
{
    if (control == nullptr || toolkitControl == nullptr)
        return nullptr;
    const std::string& classID = toolkitControl->getObjectClassID();
    if (isSwitchClass(classID))
    {
        if (auto* view = dynamic_cast<GUISwitch*>(toolkitControl))
            return std::make_unique<ControlHandlerKGLSwitch>(view);
    }
    else if (isSelectorClass(classID))
    {
        if (auto* view = dynamic_cast<GUISelector*>(toolkitControl))
            return std::make_unique<ControlHandlerKGLSelector>(view);
    }
    else if (classID == "LevelMonitor")
    {
        if (auto* view = dynamic_cast<GUILevel*>(toolkitControl))
            return std::make_unique<ControlHandlerKGLLevel>(control, view);
    }
    else if (isSliderClass(classID))
    {
        if (auto* view = dynamic_cast<GUISlider*>(toolkitControl))
            return std::make_unique<ControlHandlerKGLSlider>(control, view);
    }
    else if (classID == "Disqora.LevelMeterClip")
    {
        if (auto* view = dynamic_cast<GUILevelClip*>(toolkitControl))
            return std::make_unique<ControlHandlerKGLLevelClip>(control, view);
    }
    return nullptr;
}

void ControlHandlerKGLSwitch::onControlValueChanged(Control* control, int channel)
{
    m_pView->setIndex(static_cast<unsigned>(control->getValue(static_cast<unsigned>(channel))));
}

// The control's value is used directly as the index. Steps are not set by this handler, so the
// view must already have them.
void ControlHandlerKGLSelector::onControlValueChanged(Control* control, int channel)
{
    m_pView->setIndex(static_cast<unsigned>(control->getValue(static_cast<unsigned>(channel))));
}

ControlHandlerKGLLevel::ControlHandlerKGLLevel(Control* control, GUILevel* view) : m_pView(view)
{
    // The range counts values, both ends included: a control from 0 to 100 gives 101. The lower
    // bound of 0 keeps a negative result from wrapping to a huge unsigned number.
    m_pView->setRange(static_cast<uint32_t>(std::max(control->getMaximum() - control->getMinimum() + 1, 0)));
}

// The value is raised to 0 before the cast; -3 would otherwise become 4294967293.
void ControlHandlerKGLLevel::onControlValueChanged(Control* control, int channel)
{
    // Meters show no level below their floor.
    m_pView->setLevel(static_cast<uint32_t>(std::max(control->getValue(static_cast<unsigned>(channel)), 0)));
}

ControlHandlerKGLSlider::ControlHandlerKGLSlider(Control* control, GUISlider* view) : m_pView(view)
{
    m_pView->setMinValue(static_cast<float>(control->getMinimum()));
    m_pView->setMaxValue(static_cast<float>(control->getMaximum()));
    m_pView->setDefaultValue(static_cast<float>(control->getDefault()));
    // One step per whole value: a control from -50 to 50 gets 100 steps.
    m_pView->setSteps(static_cast<unsigned>(control->getMaximum() - control->getMinimum()));
}

void ControlHandlerKGLSlider::onControlValueChanged(Control* control, int channel)
{
    const unsigned ch = static_cast<unsigned>(channel);
    const int span = control->getMaximum() - control->getMinimum();
    // Position within the range as a fraction; an empty range gives 0 instead of dividing by zero.
    // The cast to double prevents integer division.
    const double x =
        span != 0 ? static_cast<double>(control->getValue(ch) - control->getMinimum()) / span : 0.0;
    // Scales by the view's present step count, not the span. For -50 to 50, value 0 gives 0.5, so
    // index 50 at 100 steps but 100 at 200 steps.
    m_pView->setIndex(static_cast<unsigned>(std::lround(std::max(0.0, x) * m_pView->getSteps())));
    String text;
    control->getValueString(ch, text);
    m_pView->setValueText(static_cast<const char*>(text));
}

ControlHandlerKGLLevelClip::ControlHandlerKGLLevelClip(Control* control, GUILevelClip* view) : m_pView(view)
{
    m_pView->setVertical(true);
    m_pView->setEvenPixels(true);
    // Unlike the plain level meter, this takes the bare difference: 0 to 100 gives a range of 100.
    m_pView->setRange(static_cast<uint32_t>(std::max(control->getMaximum() - control->getMinimum(), 0)));
}

void ControlHandlerKGLLevelClip::onControlValueChanged(Control* control, int channel)
{
    // Meters show no level below their floor.
    m_pView->setLevel(static_cast<uint32_t>(std::max(control->getValue(static_cast<unsigned>(channel)), 0)));
}

} // namespace mapping
