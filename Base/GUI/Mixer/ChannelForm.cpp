/*
 * Builds a deck's channel strip and keeps its level bars, gain text and input label in step with
 * the engine controls. createAndInit checks the needed controls, then binds and subscribes them.
 * Engine changes arrive in onControlValueChanged, which reads the current values through valueOf
 * and redraws the part concerned. An input chosen in the menu goes the other way: onControlEvent
 * writes the engine control, and the label follows from the change. Deck controls use channel
 * m_iDeck, the mix levels channel 0.
 */
#include "Base/GUI/Mixer/ChannelForm.h"

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Mixer/MixerControlIds.h"
#include "Base/GUI/Mixer/MixerTexts.h"
#include "app/api/IAppBase.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"

namespace Base::GUI::Mixer
{

using Controls::LevelMeterClipControl;

// A missing control or a channel out of range reads as 0, so callers need no tests of their own.
// For a control with two channels, channel 2 and channel -1 both give 0.
int ChannelForm::valueOf(unsigned id, int channel) const
{
    const Control* c = control(id);
    return c != nullptr && channel >= 0 && unsigned(channel) < c->getChannels() ? c->getValue(unsigned(channel)) : 0;
}

bool ChannelForm::createAndInit(uint32_t resourceID, IAppBase* app, int mode, int deck)
{
    setIAppBase(app);
    m_iMode = mode;
    m_iDeck = deck;
    if (!create(resourceID))
        return false;
    // The chain stops at the first missing control, so later ones are not checked.
    bool complete = requireControl(*this, kCueButton, "monitor cue button") &&
                    requireControl(*this, kVolumeFader, "volume fader") &&
                    requireControl(*this, kBarLeft, "left level bar") && requireControl(*this, kBarRight, "right level bar");
    // The gain knob, input button and cue-effect button are needed only in the big display; other
    // modes are complete without them.
    if (mode == eDisplayBig)
        complete = complete && requireControl(*this, kGainKnob, "gain knob") &&
                   requireControl(*this, kInputButton, "input button") &&
                   requireControl(*this, kCueEffectButton, "cue-effect button");
    if (!complete)
        return false;

    if (mode == eDisplayBig)
    {
        auto* gain = controlOf<QV::KGL::SliderControl>(*this, kGainKnob);
        DisqoraSlider::init(gain, DisqoraSlider::eChannelGainKnob);
        gain->setLabelText("Gain");
        gain->enableDefaultAsCenter(true);
        // The accessor below links the knob to the gain value. This listener is separate: it lets
        // onControlEvent end automatic gain when the knob is turned.
        gain->addEventListener(this);
        m_accessors.createAccessor(control(ids::kDeckGain), mapping::ControlAccessorBase::eAccessDirect, deck, gain,
                                   mapping::ControlAccessorGUI::eGUISlider);
        // Changes made elsewhere also need to reach the knob's text, which updateGain writes.
        subscribe(control(ids::kDeckGain), 2, deck);
        getControl(kInputButton)->addEventListener(this);
        m_inputMenu.reloadDefaults();
        m_inputMenu.addEventListener(this);
        subscribe(control(ids::kDeckInputSelect), 2, deck);
    }
    // The cue state decides what the level bars show, so a change of it has to redraw them.
    subscribe(control(ids::kDeckMonitorCue), 2, deck);
    bindToggleHold(m_accessors, control(ids::kDeckMonitorCue), deck, getControl(kCueButton));
    if (mode == eDisplayBig)
        bindToggleHold(m_accessors, control(ids::kDeckMonitorCueEffect), deck, getControl(kCueEffectButton));

    QV::KGL::Control* fader = getControl(kVolumeFader);
    DisqoraSlider::init(dynamic_cast<QV::KGL::SliderControl*>(fader),
                        mode == eDisplayBig ? DisqoraSlider::eChannelVolume : DisqoraSlider::eChannelVolumeSmall);
    Control* volume = control(ids::kDeckVolume);
    subscribe(volume, 2, deck);
    // Only the bindings depend on the volume control; without it the strip is still built and
    // valueOf reads the volume as 0.
    if (volume != nullptr)
    {
        m_accessors.createAccessor(volume, mapping::ControlAccessorBase::eAccessDirect, deck, fader,
                                   mapping::ControlAccessorGUI::eGUISlider);
        m_accessors.createAccessor(volume, mapping::ControlAccessorBase::eAccessReset, deck, fader,
                                   mapping::ControlAccessorGUI::eGUISliderReset);
        m_accessors.addGUIHandler(volume, deck, fader);
    }
    // The deck's pre-fader signal, which the main window writes from the engine's meters.
    if (QV::KGL::Control* pfl = getControl(kPFLLeft); pfl != nullptr && control(ids::kMonitorDeckPFLLeft) != nullptr)
        m_accessors.addGUIHandler(control(ids::kMonitorDeckPFLLeft), deck, pfl);
    if (QV::KGL::Control* pfl = getControl(kPFLRight); pfl != nullptr && control(ids::kMonitorDeckPFLRight) != nullptr)
        m_accessors.addGUIHandler(control(ids::kMonitorDeckPFLRight), deck, pfl);
    // These two are on channel 0, so every deck's strip hears them; a strip that is not cued just
    // redraws its own volume.
    subscribe(control(ids::kMonitorMixLevelLeft), 2, 0);
    subscribe(control(ids::kMonitorMixLevelRight), 2, 0);
    for (uint32_t id : {uint32_t(kBarLeft), uint32_t(kBarRight)})
        if (auto* bar = controlOf<LevelMeterClipControl>(*this, id))
        {
            bar->setVertical(true);
            // updateLevelMeter passes control values unscaled, so this range decides which value
            // fills the bar.
            bar->setRange(255.0f);
            // All bits but the lowest are set; masking 37 this way gives 36, an even number.
            bar->setLengthMask(0xFFFFFFFEu);
        }
    return true;
}

void ChannelForm::onControlValueChanged(Control* changed, int)
{
    if (changed == nullptr)
        return;
    switch (changed->getID())
    {
    // The bars depend on all four controls, so a change to any one of them recomputes both bars.
    case ids::kDeckVolume:
    case ids::kDeckMonitorCue:
    case ids::kMonitorMixLevelLeft:
    case ids::kMonitorMixLevelRight:
        updateLevelMeter();
        break;
    case ids::kDeckGain:
        updateGain(valueOf(ids::kDeckGain, m_iDeck));
        break;
    case ids::kDeckInputSelect:
        updateInputSelect(valueOf(ids::kDeckInputSelect, m_iDeck));
        break;
    default:
        break;
    }
}

// A cued deck's bars show the left and right mix levels; otherwise both show the fader's volume.
// With volume 200 and mix levels 90 and 110, the bars get 90 and 110 when cued and 200 each when
// not.
void ChannelForm::updateLevelMeter()
{
    const bool cued = valueOf(ids::kDeckMonitorCue, m_iDeck) != 0;
    const int volume = valueOf(ids::kDeckVolume, m_iDeck);
    if (auto* bar = controlOf<LevelMeterClipControl>(*this, kBarLeft))
        bar->setLevel(float(cued ? valueOf(ids::kMonitorMixLevelLeft, 0) : volume));
    if (auto* bar = controlOf<LevelMeterClipControl>(*this, kBarRight))
        bar->setLevel(float(cued ? valueOf(ids::kMonitorMixLevelRight, 0) : volume));
}

void ChannelForm::updateGain(int value)
{
    auto* gain = controlOf<QV::KGL::SliderControl>(*this, kGainKnob);
    // The small display does not require a gain knob, so its absence is normal here.
    if (gain == nullptr)
        return;
    // Only the index is floored at 0, as a negative value would wrap in the unsigned cast; the
    // text is made from the value as given.
    gain->setIndex(uint32_t(std::max(value, 0)));
    gain->setValueText(getGainText(value).c_str());
}

// Any value other than 0 and 1 leaves text untouched. updateInputSelect passes in a new string, so
// its label then goes blank.
void ChannelForm::getInputSelectString(int value, std::string& text)
{
    if (value == 0)
        text = "Deck";
    else if (value == 1)
        text = "External";
}

void ChannelForm::updateInputSelect(int value)
{
    if (auto* label = controlOf<QV::KGL::LabelControl>(*this, kInputLabel))
    {
        std::string text;
        getInputSelectString(value, text);
        label->setText(text);
    }
}

void ChannelForm::doPopupInputSelect()
{
    // The order has to match getInputSelectString, because onControlEvent writes the chosen
    // position as the input's value: position 1 selects "External".
    static const char* const inputs[] = {"Deck", "External"};
    popupMenuBelow(m_inputMenu, *this, kInputButton, inputs, 2);
}

bool ChannelForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    const bool changed = eventID == QV::KGL::kControlEventValueChanged;
    switch (controlID)
    {
    // Automatic gain is written only while it is on, so further turning of the knob causes no more
    // writes.
    case kGainKnob:
        // Turning the gain by hand ends automatic gain.
        if (changed && valueOf(ids::kDeckGainAuto, m_iDeck) != 0)
            setControlValue(control(ids::kDeckGainAuto), m_iDeck, 0);
        return true;
    case kMenuID:
        if (changed && data != nullptr)
        {
            const int index = static_cast<QV::KGL::PopupMenuEventData*>(data)->index;
            // A negative index is no choice and leaves the input as it is.
            if (index >= 0)
                setControlValue(control(ids::kDeckInputSelect), m_iDeck, index);
        }
        return true;
    // This only opens the menu; the choice arrives later as an event with kMenuID.
    case kInputButton:
        if (changed)
            doPopupInputSelect();
        return true;
    // The fader and the cue buttons end up here too, as they work through m_accessors instead.
    default:
        return false;
    }
}

} // namespace Base::GUI::Mixer
