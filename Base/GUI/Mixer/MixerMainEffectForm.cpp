/*
 * Builds the master section and keeps its knobs, crossfader and fade buttons in step with the
 * application's controls. createAndInit wires two routes: accessors tie widgets to controls, and
 * subscriptions bring control changes back to onControlValueChanged, which works out the curve
 * levels, dB texts and fade button states. The fade buttons get no accessor here, so
 * onControlEvent turns their mouse actions into values of the automatic fade control; grabbing the
 * crossfader writes to that same control.
 */
#include "Base/GUI/Mixer/MixerMainEffectForm.h"

#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Mixer/MixerControlIds.h"
#include "Base/GUI/Mixer/MixerTexts.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"

namespace Base::GUI::Mixer
{

bool MixerMainEffectForm::createAndInit(uint32_t resourceID, IAppBase* app, int mode)
{
    setIAppBase(app);
    m_iMode = mode;
    if (!createForm(resourceID, app, 0, mode == eDisplayBig ? 0 : 2))
        return false;
    // The crossfader must exist, since its pointer is used below without a null check; a missing
    // volume knob or fade button is merely skipped.
    if (!requireControl(*this, kCrossfader, "crossfader"))
        return false;
    const bool big = mode == eDisplayBig;
    setUpVolumeKnob(kMasterKnob, "Master", ids::kMasterVolume, false);
    setUpVolumeKnob(kMonitorVolumeKnob, big ? "Ph Vol" : "Vol", ids::kMonitorVolume, false);
    setUpVolumeKnob(kMonitorMixKnob, big ? "Ph Mix" : "Mix", ids::kMonitorMix, true);
    if (Control* mix = control(ids::kMonitorMix); mix != nullptr && getControl(kMonitorMixKnob) != nullptr)
        mix->initDisplayValue(0.0f, 100.0f, 0.1f, String(L"%3.0f%%"));

    QV::KGL::Control* crossfader = getControl(kCrossfader);
    DisqoraSlider::init(dynamic_cast<QV::KGL::SliderControl*>(crossfader),
                        big ? DisqoraSlider::eCrossFader : DisqoraSlider::eCrossFaderSmall);
    crossfader->addEventListener(this);
    if (Control* xfader = control(ids::kXFader))
    {
        m_accessors.createAccessor(xfader, mapping::ControlAccessorBase::eAccessDirect, 0, crossfader,
                                   mapping::ControlAccessorGUI::eGUISlider);
        m_accessors.createAccessor(xfader, mapping::ControlAccessorBase::eAccessReset, 0, crossfader,
                                   mapping::ControlAccessorGUI::eGUISliderReset);
        m_accessors.addGUIHandler(xfader, 0, crossfader);
    }
    // Besides the slider's own handler, the form itself listens to the crossfader, because the two
    // curve displays are computed in onControlValueChanged.
    subscribe(control(ids::kXFader), 2, 0);
    bindToggleHold(m_accessors, control(ids::kMasterCueEffect), 0, getControl(kCueEffectButton));
    for (uint32_t id : {uint32_t(kFadeLeftButton), uint32_t(kFadeRightButton)})
        if (QV::KGL::Control* button = getControl(id))
            button->addEventListener(this);
    subscribe(control(ids::kAutoXFade), 2, 0);
    return true;
}

// Does nothing when the knob or its control is absent. The handler flag decides who shows the
// value: true leaves it to the binding, false subscribes the form, so that the update methods
// below can set the index and the dB text together.
void MixerMainEffectForm::setUpVolumeKnob(uint32_t id, const char* label, unsigned controlID, bool handler)
{
    auto* knob = controlOf<QV::KGL::SliderControl>(*this, id);
    Control* target = control(controlID);
    if (knob == nullptr || target == nullptr)
        return;
    DisqoraSlider::init(knob, m_iMode == eDisplayBig ? DisqoraSlider::eMixerKnob : DisqoraSlider::eMixerKnobSmall);
    // "Master" is longer than the small look leaves room for: its knob sits in a wider rectangle.
    if (m_iMode != eDisplayBig && id == kMasterKnob)
        placeSmallKnobRight(knob);
    knob->setLabelText(label);
    knob->enableDefaultAsCenter(true);
    if (handler)
        bindKnob(m_accessors, target, 0, knob);
    else
    {
        // The form shows the value itself, with its dB text.
        m_accessors.createAccessor(target, mapping::ControlAccessorBase::eAccessDirect, 0, knob,
                                   mapping::ControlAccessorGUI::eGUISlider);
        subscribe(target, 2, 0);
    }
}

void MixerMainEffectForm::onControlValueChanged(Control* changed, int channel)
{
    if (changed == nullptr)
        return;
    switch (changed->getID())
    {
    case ids::kXFader:
    {
        // The curve levels come from the value: 64 gives left 255 and right 128, 192 gives left
        // 127 and right 255. The change is then passed on to the base class as well.
        const CrossfaderCurve curve = getCrossfaderCurve(changed->getValue(0));
        if (auto* left = controlOf<QV::KGL::LevelMonitorControl>(*this, kCurveLeft))
            left->setLevel(uint32_t(curve.left));
        if (auto* right = controlOf<QV::KGL::LevelMonitorControl>(*this, kCurveRight))
            right->setLevel(uint32_t(curve.right));
        FXFormBase::onControlValueChanged(changed, channel);
        break;
    }
    case ids::kMasterVolume:
        updateMasterVolume(changed->getValue(0));
        break;
    case ids::kMonitorVolume:
        updateMonitorVolume(changed->getValue(0));
        break;
    case ids::kAutoXFade:
        updateAutoFade(changed->getValue(0));
        break;
    default:
        FXFormBase::onControlValueChanged(changed, channel);
        break;
    }
}

void MixerMainEffectForm::updateMasterVolume(int value)
{
    if (auto* knob = controlOf<QV::KGL::SliderControl>(*this, kMasterKnob))
    {
        // setIndex takes an unsigned number, so a negative value is held at 0 rather than wrapping
        // to a huge index. The text is made from the value as it came: 128 reads "-9.9 dB".
        knob->setIndex(uint32_t(std::max(value, 0)));
        knob->setValueText(getVolumeText(value).c_str());
    }
}

void MixerMainEffectForm::updateMonitorVolume(int value)
{
    if (auto* knob = controlOf<QV::KGL::SliderControl>(*this, kMonitorVolumeKnob))
    {
        knob->setIndex(uint32_t(std::max(value, 0)));
        knob->setValueText(getVolumeText(value).c_str());
    }
}

void MixerMainEffectForm::updateAutoFade(int value)
{
    auto* left = controlOf<QV::KGL::SwitchControl>(*this, kFadeLeftButton);
    auto* right = controlOf<QV::KGL::SwitchControl>(*this, kFadeRightButton);
    // The fade value is 0 for no fade, 1 for left and 2 for right. Any other value, or one missing
    // button, leaves both buttons as they are, so the pair is never half updated.
    if (left == nullptr || right == nullptr || value < 0 || value > 2)
        return;
    left->setIndex(value == 1 ? 1 : 0);
    right->setIndex(value == 2 ? 1 : 0);
}

bool MixerMainEffectForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // Stays null for events other than a value change, which makes both branches below fall
    // through to the base class.
    const QV::UIA::MouseButtonEventData* mouse =
        eventID == QV::KGL::kControlEventValueChanged ? mouseButtonOf(data) : nullptr;
    Control* fade = control(ids::kAutoXFade);
    const int running = fade != nullptr ? fade->getValue(0) : 0;
    if (controlID == kCrossfader && mouse != nullptr && mouse->m_uAction != QV::UIA::kMouseRelease)
    {
        // Grabbing the crossfader ends an automatic fade.
        if (running != 0)
            setControlValue(fade, 0, 0);
    }
    else if ((controlID == kFadeLeftButton || controlID == kFadeRightButton) && mouse != nullptr)
    {
        // These numbers must match the ones updateAutoFade reads, since the button lights up
        // through the control's change and not from here.
        const int direction = controlID == kFadeLeftButton ? 1 : 2;
        const bool release = mouse->m_uAction == QV::UIA::kMouseRelease;
        if (mouse->m_uButton == QV::UIA::kMouseLeft)
        {
            // A left press toggles: with a fade running in either direction it writes 0, so
            // pressing right during a left fade stops it, and a second press starts the right one.
            // The release is ignored, as it would otherwise cancel the fade just started.
            if (!release)
                setControlValue(fade, 0, running != 0 ? 0 : direction);
        }
        else
            // Any other button fades while it is held.
            setControlValue(fade, 0, release ? 0 : direction);
    }
    return FXFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Mixer
