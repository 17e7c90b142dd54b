// Toolkit controls as the GUI accessors see them: real QV::KGL::Controls made by class id from
// the toolkit's registry, with the switch, selector, slider and meter interfaces recorded.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "mapping/GUIToolkit.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace guitest
{

// The listeners are those of the real toolkit control; only the index is recorded. setIndex()
// notifies nobody, so a handler that shows a value cannot set off an accessor.
class SwitchDouble : public QV::KGL::Control, public mapping::GUISwitch
{
public:
    unsigned getIndex() const override { return m_uIndex; }
    void setIndex(unsigned index) override { m_uIndex = index; }
    // A click as the switch reports it: event 100001 caused by a mouse-button event.
    bool click(uint32_t button, uint32_t action)
    {
        // Both event objects live on the stack and are valid only during the notification.
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uButton = button;
        mouse.m_uAction = action;
        QV::KGL::ControlEventData data(QV::UIA::kEventMouseButton, &mouse);
        return notifyListeners(QV::KGL::kControlEventValueChanged, &data, false);
    }
    // The switch's own auto-repeat tick: cause 2, not a mouse button.
    bool repeatTick()
    {
        // There is no event data with this cause, so a listener has to check the cause before it
        // reads the data.
        QV::KGL::ControlEventData data(2, nullptr);
        return notifyListeners(QV::KGL::kControlEventValueChanged, &data, false);
    }
    unsigned m_uIndex = 0;
};

// Stands for selectors and sliders alike. The setters called by accessors and handlers record
// silently, except setResolution(); move() and offer() play the user's part and notify the
// listeners.
class SelectorDouble : public QV::KGL::Control, public mapping::GUISlider
{
public:
    unsigned getSteps() const override { return m_uSteps; }
    float getPosition() const override { return m_fPosition; }
    void setSteps(unsigned steps) override { m_uSteps = steps; }
    void setMinValue(float value) override { m_fMin = value; }
    void setMaxValue(float value) override { m_fMax = value; }
    void setDefaultValue(float value) override { m_fDefault = value; }
    // Shows index / steps, held within 0 to 1: index 128 of 255 gives 0.502. Without steps the
    // position is 0, so the steps must be set first.
    void setIndex(unsigned index) override
    {
        const float position =
            m_uSteps != 0 ? std::clamp(static_cast<float>(index) / m_uSteps, 0.0f, 1.0f) : 0.0f;
        // Ignores differences too small to see. One step of 255 is 0.0039, well above the limit.
        if (std::fabs(position - m_fPosition) >= 0.0001f)
            m_fPosition = position;
    }
    void setValueText(const char* text) override { m_strValueText = text; }
    unsigned getResolution() const override { return m_uResolution; }
    void setResolution(unsigned index) override
    {
        // Setting the same index reports nothing. This is what ends the exchange when the store
        // sets all faders of one control.
        if (index == m_uResolution)
            return;
        // Stored before the listeners are told, so one that reads the index or sets it again in
        // answer already finds the new one.
        m_uResolution = index;
        ++m_iResolutionReports;
        notifyListeners(mapping::kSliderEventResolution, nullptr, false);
    }
    void setDelegation(eDelegation action, bool delegated) override { m_abDelegated[action] = delegated; }

    // The user moves it.
    bool move(float position)
    {
        // The listeners get no event data and read the position from the control, so it has to be
        // set first.
        m_fPosition = position;
        return notifyListeners(QV::KGL::kControlEventValueChanged, nullptr, false);
    }
    // The slider offers an action to its listeners and performs it itself when none took it.
    bool offer(uint32_t eventID, int wheel = 0)
    {
        // The sign of the wheel amount is the direction: 1 is up, -1 is down. Button events pass
        // 0.
        QV::KGL::SliderControl::SliderControlEventData data(QV::UIA::kEventMouseWheel, nullptr, 0, 0.0f,
                                                            static_cast<float>(wheel));
        const bool handled = notifyListeners(eventID, &data, false);
        if (!handled)
            ++m_iOwnActions;
        return handled;
    }

    unsigned m_uSteps = 0;
    float m_fPosition = 0.0f;
    float m_fMin = 0.0f;
    float m_fMax = 0.0f;
    float m_fDefault = 0.0f;
    std::string m_strValueText;
    // Tests that set an index use one other than 2, so theirs is a real change, and 2 means
    // untouched.
    unsigned m_uResolution = 2;
    int m_iResolutionReports = 0;
    int m_iOwnActions = 0;
    bool m_abDelegated[4] = {};
};

// Serves plain meters and the clip meter, as its interface covers the calls for both.
class LevelDouble : public QV::KGL::Control, public mapping::GUILevelClip
{
public:
    void setRange(uint32_t range) override { m_uRange = range; }
    void setLevel(uint32_t level) override { m_iLevel = static_cast<int>(level); }
    void setVertical(bool vertical) override { m_bVertical = vertical; }
    void setEvenPixels(bool even) override { m_bEven = even; }
    uint32_t m_uRange = 0;
    // Tells a meter that was never set from one set to 0.
    int m_iLevel = -1;
    bool m_bVertical = false;
    bool m_bEven = false;
};

// Has none of the mapping interfaces, for the cases where a control must be refused.
class LabelDouble : public QV::KGL::Control
{
};

// Registers the doubles under the toolkit's class ids once per program.
inline void registerDoubles()
{
    // The initializer of a static local runs once, however many doubles are made.
    static const bool s_done = []
    {
        for (const char* id : {"Switch", "switch.dll", "SwitchControlEx"})
            QV::KGL::Control::addControlClass(id, []() -> QV::KGL::Control* { return new SwitchDouble; });
        for (const char* id : {"Selector", "selector.dll", "Slider", "Disqora.PhaseTempo"})
            QV::KGL::Control::addControlClass(id, []() -> QV::KGL::Control* { return new SelectorDouble; });
        for (const char* id : {"LevelMonitor", "levelMonitor.dll", "Disqora.LevelMeterClip"})
            QV::KGL::Control::addControlClass(id, []() -> QV::KGL::Control* { return new LevelDouble; });
        QV::KGL::Control::addControlClass("Label", []() -> QV::KGL::Control* { return new LabelDouble; });
        return true;
    }();
    (void)s_done;
}

// The caller owns the control. T must be the double registered for classID, because the
// static_cast does not check it: a SwitchDouble asked for under "Slider" would be a SelectorDouble
// in truth.
template <class T> std::unique_ptr<T> make(const char* classID, uint32_t id)
{
    registerDoubles();
    std::unique_ptr<T> control(static_cast<T*>(QV::KGL::Control::createObject(classID)));
    control->setID(id);
    return control;
}

} // namespace guitest
