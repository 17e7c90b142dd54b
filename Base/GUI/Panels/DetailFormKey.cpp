/*
 * Shows the deck's key as semitones on a slider and a display, next to the key lock switch.
 * onDeckModeChange binds the slider and switch to the deck's controls and registers for their
 * changes, which come back through onControlValueChanged to updateKey or showKeyLock. The key's
 * value runs from 0 to 65536, with 32768 as the unchanged pitch.
 */
#include "Base/GUI/Panels/DetailFormKey.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

#include <cmath>
#include <cstdio>

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormKey::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormKey>(app, area, kFormID);
}

DetailFormKey::~DetailFormKey()
{
    m_accessors.reset(true);
}

std::string DetailFormKey::keyText(int value)
{
    // For example, 16384 gives a ratio of 0.75 and "-4.98", 49152 gives 1.5 and "+7.02", and the
    // two ends give "-12.00" and "+12.00".
    const float n = float(value) * (1.0f / 65536.0f);
    // Linear on each half: 0 is half speed, 32768 unchanged, 65536 double.
    const float ratio = n > 0.5f ? float(value) * (1.0f / 32768.0f) : n + 0.5f;
    // Values outside 0 to 65536 land here: 70000 would give a ratio of about 2.14.
    if (ratio < 0.5f || ratio > 2.0f)
        return "---";
    const float semitones = float(12.0 * std::log(double(ratio)) / std::log(2.0));
    char text[16];
    // Anything under a hundredth of a semitone is printed as a plain zero, which avoids a signed
    // "+0.00" or "-0.00".
    if (int(semitones * 100.0f) != 0)
        std::snprintf(text, sizeof text, "%+4.2f", double(semitones));
    else
        std::snprintf(text, sizeof text, "%4.2f", 0.0);
    return text;
}

void DetailFormKey::reloadForm()
{
    DetailFormBase::reloadForm();
    if (auto* slider = dynamic_cast<QV::KGL::SliderControl*>(getControl(kKeySlider)))
    {
        slider->enableDefaultAsCenter(true);
        slider->setLabelText("Key");
    }
}

void DetailFormKey::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    // Drops the bindings to the previous deck, so that the slider and switch do not drive two
    // decks at once.
    m_accessors.reset(true);
    const int channel = newMode > 0 ? newMode - 1 : -1;
    // Mode 0 is passed on differently: accessors get -1, while sinks need kFocusedChannel. For
    // mode 2 both are channel 1.
    const int sinkChannel = newMode > 0 ? newMode - 1 : Control::kFocusedChannel;
    Control* key = getAppControl(kDeckKey);
    Control* lock = getAppControl(kDeckTimeStretchOn);
    Control* match = getAppControl(kDeckTimeStretchMatch);
    using Access = mapping::ControlAccessorBase::eAccessType;
    using Kind = mapping::ControlAccessorGUI::eGUIAccessor;
    if (key != nullptr)
    {
        key->addCallbackSink(this, 2, sinkChannel);
        if (QV::KGL::Control* slider = getControl(kKeySlider))
        {
            // The slider carries two accessors on the same control, one for its position and one
            // for resetting it.
            m_accessors.createAccessor(key, Access::eAccessDirect, channel, slider, Kind::eGUISlider);
            m_accessors.createAccessor(key, Access::eAccessDirect, channel, slider, Kind::eGUISliderReset);
        }
    }
    if (QV::KGL::Control* lockSwitch = getControl(kKeyLock))
    {
        if (lock != nullptr)
        {
            // One switch serves two controls: the left accessor toggles time stretching and the
            // right one its match mode.
            m_accessors.createAccessor(lock, Access::eAccessToggle, channel, lockSwitch, Kind::eGUISwitchLeft);
            lock->addCallbackSink(this, 2, sinkChannel);
        }
        if (match != nullptr)
            m_accessors.createAccessor(match, Access::eAccessToggle, channel, lockSwitch, Kind::eGUISwitchRight);
    }
    // Binding gives the knob the control's range: show the deck's key on it again.
    if (key != nullptr && m_deck >= 0 && unsigned(m_deck) < key->getChannels())
        updateKey(key->getValue(unsigned(m_deck)));
}

void DetailFormKey::showKeyLock()
{
    const Control* lock = getAppControl(kDeckTimeStretchOn);
    // With no control or no valid deck, the switch shows off.
    if (auto* lockSwitch = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kKeyLock)))
        lockSwitch->setIndex(lock != nullptr && m_deck >= 0 && unsigned(m_deck) < lock->getChannels() &&
                                     lock->getValue(unsigned(m_deck)) != 0
                                 ? 1
                                 : 0);
}

void DetailFormKey::onDeckFocusChange(int, int)
{
    showKeyLock();
}

void DetailFormKey::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control == nullptr)
        return;
    // The lock is read again for the panel's deck, whereas the key is taken from the channel that
    // was reported.
    if (control->getID() == kDeckTimeStretchOn)
        showKeyLock();
    else if (control->getID() == kDeckKey && channel >= 0 && unsigned(channel) < control->getChannels())
        updateKey(control->getValue(unsigned(channel)));
}

void DetailFormKey::updateKey(int value)
{
    const std::string text = keyText(value);
    if (auto* display = dynamic_cast<QV::KGL::LabelControl*>(getControl(kKeyDisplay)))
        display->setText(text);
    auto* slider = dynamic_cast<QV::KGL::SliderControl*>(getControl(kKeySlider));
    if (slider == nullptr)
        return;
    slider->setLabelText(text);
    slider->setValueText(text.c_str());
    // Scales the value to the slider's own steps: 32768 on a slider of 100 steps gives 50. The
    // lower limit keeps a negative value from reaching the unsigned conversion.
    slider->setIndex(uint32_t(std::max(0.0f, float(slider->getSteps()) * float(value) * (1.0f / 65536.0f))));
}

} // namespace Base::GUI::Panels
