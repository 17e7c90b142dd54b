/*
 * Turns the events of a toolkit switch, selector or slider into process(range, value) calls on an
 * application control. The constructor finds the toolkit interface, sets it up for the accessor's
 * kind and offers the accessor to the default store; processControlEvent then decides by the same
 * kind which events count. Resolution changes take a side path: the slider's index is translated
 * and given to setResolution, which tells the store as a sink.
 */
#include "mapping/ControlAccessorGUI.h"

#include "controls/Control.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mapping
{

ControlAccessorGUISerialize* ControlAccessorGUI::m_pDefaultAccessorGUISerialize = nullptr;

ControlAccessorGUI::ControlAccessorGUI(Control* control, eAccessType type, int channel,
                                       QV::KGL::Control* toolkitControl, eFamily family, eGUIAccessor kind)
    : ControlAccessor(control, type, channel), m_pToolkit(toolkitControl), m_eFamily(family), m_eKind(kind)
{
    switch (family)
    {
    case eFamilySwitch:
        m_pSwitch = dynamic_cast<GUISwitch*>(toolkitControl);
        break;
    case eFamilySelector:
        m_pSelector = dynamic_cast<GUISelector*>(toolkitControl);
        if (m_pSelector != nullptr && kind == eGUISelector)
        {
            m_pSelector->setDefaultValue(static_cast<float>(control->getDefault()));
            m_pSelector->setMinValue(static_cast<float>(control->getMinimum()));
            m_pSelector->setMaxValue(static_cast<float>(control->getMaximum()));
            // Both ends count: a control running from 0 to 3 gives 4 steps.
            m_pSelector->setSteps(static_cast<unsigned>(control->getMaximum() - control->getMinimum() + 1));
        }
        break;
    case eFamilySlider:
        m_pSlider = dynamic_cast<GUISlider*>(toolkitControl);
        // The slider also serves as a selector, so the position case of processControlEvent reads
        // both families through m_pSelector. A failed cast leaves both null and skips the setup
        // below.
        m_pSelector = m_pSlider;
        if (m_pSlider == nullptr)
            break;
        switch (kind)
        {
        case eGUISlider:
            m_pSlider->setDefaultValue(static_cast<float>(control->getDefault()));
            m_pSlider->setMinValue(static_cast<float>(control->getMinimum()));
            m_pSlider->setMaxValue(static_cast<float>(control->getMaximum()));
            break;
        case eGUISliderReset:
            m_pSlider->setDelegation(GUISlider::eDelegateReset, true);
            break;
        case eGUISliderIncrement:
            m_pSlider->setDelegation(GUISlider::eDelegateIncrement, true);
            break;
        case eGUISliderDecrement:
            m_pSlider->setDelegation(GUISlider::eDelegateDecrement, true);
            break;
        case eGUISliderWheel:
            m_pSlider->setDelegation(GUISlider::eDelegateWheel, true);
            break;
        default:
            break;
        }
        break;
    }
    // Comes last because the store checks the kind and the slider, and may set a known resolution
    // on this accessor at once.
    registerControlAccessorGUISerialize();
}

ControlAccessorGUI::~ControlAccessorGUI()
{
    // Null when no store took the accessor or the store went first. Without this call the registry
    // would keep a pointer to a dead accessor.
    if (m_pSerialize != nullptr)
        m_pSerialize->removeControlAccessorManagerGUI(this);
}

bool ControlAccessorGUI::registerControlAccessorGUISerialize()
{
    return m_pDefaultAccessorGUISerialize != nullptr &&
           m_pDefaultAccessorGUISerialize->addControlAccessorManagerGUI(this);
}

int ControlAccessorGUI::translateSliderResolution(unsigned index)
{
    // Index 2 and any index above 4 share the default, 0; index 3 gives 64.
    switch (index)
    {
    case 0:
        return -128;
    case 1:
        return -64;
    case 3:
        return 64;
    case 4:
        return 128;
    default:
        return 0;
    }
}

void ControlAccessorGUI::takeSliderResolution()
{
    // The slider must already hold the new index: the store, told through setResolution, reads it
    // from the slider and not from the value passed.
    if (m_pSlider != nullptr)
        setResolution(translateSliderResolution(m_pSlider->getResolution()));
}

bool ControlAccessorGUI::processControlEvent(uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == kSliderEventResolution)
    {
        takeSliderResolution();
        return false;
    }
    switch (m_eKind)
    {
    case eGUISwitchLeft:
    case eGUISwitchRight:
    case eGUISwitchRight2:
    {
        // The mouse event travels inside the switch's own event. Its id is tested before the cast
        // below, since a static_cast checks nothing.
        if (eventID != QV::KGL::kControlEventValueChanged || data == nullptr ||
            data->m_uEventID != QV::UIA::kEventMouseButton || data->m_pEventData == nullptr)
            return false;
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData);
        const uint32_t button = m_eKind == eGUISwitchLeft ? QV::UIA::kMouseLeft : QV::UIA::kMouseRight;
        if (mouse->m_uButton == button)
            process(1, mouse->m_uAction != QV::UIA::kMouseRelease ? 1 : 0);
        return false;
    }
    case eGUISelector:
    case eGUISlider:
    {
        if (eventID != QV::KGL::kControlEventValueChanged || m_pSelector == nullptr)
            return false;
        const unsigned steps = m_pSelector->getSteps();
        // Adding 0.5 makes the cast round to the nearest step: 10 steps at position 0.37 give 4.2,
        // so 4. The bounds come before the cast, as converting NaN or a float outside the unsigned
        // range is undefined.
        const float position = static_cast<float>(steps) * m_pSelector->getPosition() + 0.5f;
        const float max = static_cast<float>(std::numeric_limits<uint32_t>::max());
        const unsigned value = position <= 0.0f || std::isnan(position) ? 0u
                               : position >= max                        ? std::numeric_limits<uint32_t>::max()
                                                                        : static_cast<unsigned>(position);
        process(steps, value);
        return false;
    }
    case eGUISliderReset:
    {
        if (eventID != kSliderEventReset)
            return false;
        process(1, 1);
        // The slider takes the reset value at once: the release of the double click reports the
        // slider's position, which until the control's next refresh would be the old one and
        // undo the reset.
        const Control* control = getControl();
        const int range = control->getMaximum() - control->getMinimum();
        if (m_pSlider != nullptr && range > 0)
        {
            // From -10 to 10, a value of 0 gives x = 0.5, which on a slider of 100 steps is index
            // 50. The test on range keeps the division from a zero.
            const double x =
                std::max(0.0, double(control->getValue(resolveChannel()) - control->getMinimum()) / range);
            m_pSlider->setIndex(static_cast<unsigned>(std::lround(x * m_pSlider->getSteps())));
        }
        return true;
    }
    case eGUISliderIncrement:
    case eGUISliderDecrement:
        if (eventID == (m_eKind == eGUISliderIncrement ? kSliderEventIncrement : kSliderEventDecrement))
        {
            // Taken first, so that the step below already uses the slider's current resolution.
            takeSliderResolution();
            process(1, 1);
        }
        return true;
    case eGUISliderWheel:
        if (eventID == kSliderEventWheel)
        {
            takeSliderResolution();
            const auto* wheel = dynamic_cast<const QV::KGL::SliderControl::SliderControlEventData*>(data);
            const float delta = wheel != nullptr ? wheel->delta : 0.0f;
            // The sign picks the accessor: a delta above 0 steps only an increment, any other only
            // a decrement, so a pair on one slider does not step both ways.
            if ((delta > 0.0f && getAccessType() == eAccessIncrement) ||
                (delta <= 0.0f && getAccessType() == eAccessDecrement))
                process(1, 1);
        }
        return true;
    default:
        return false;
    }
}

} // namespace mapping
