/*
 * Runs the master clock panel: createAndInit binds the buttons, the tempo knob and the phase
 * display, and two callbacks do what plain accessors cannot. onControlEvent turns clicks, drags
 * and typed tempos into writes to application controls or to the application's master tempo;
 * onControlValueChanged brings the tempo and the master selection back to the screen. The
 * application must be set before any control is looked up, and an element the form lacks is left
 * unbound without failing the setup.
 */
#include "Base/GUI/Mixer/MixerMainClockForm.h"

#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Mixer/MixerControlIds.h"
#include "app/api/IAppBase.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Base::GUI::Mixer
{

bool MixerMainClockForm::createAndInit(uint32_t resourceID, IAppBase* app, int mode)
{
    using Access = mapping::ControlAccessorBase;
    using Kind = mapping::ControlAccessorGUI;
    setIAppBase(app);
    m_iMode = mode;
    if (!create(resourceID))
        return false;

    Control* tempo = control(ids::kMasterTempo);
    // The BPM field is set up together with the knob because the tempo subscription made here is
    // also what refreshes its text.
    if (auto* knob = controlOf<QV::KGL::SliderControl>(*this, kTempoKnob); knob != nullptr && tempo != nullptr)
    {
        DisqoraSlider::init(knob, DisqoraSlider::eMixerKnob);
        bindTempoKnob(m_accessors, tempo, knob);
        subscribe(tempo, 2, 0);
        if (auto* field = controlOf<QV::KGL::ValueEditControl>(*this, kBPMField))
        {
            if (mode == eDisplayBig)
                field->setValueFormat("%6.2f");
            // The field takes any tempo a user types, so that one outside the clock's range
            // reaches the refusal below instead of being cut to the nearest end.
            field->setValueMin(QV::KGL::Value(0.0f));
            field->setValueMax(QV::KGL::Value(kMaxTypedBPM));
            field->addEventListener(this);
        }
    }
    // The display reports what the mouse does and the form bends or syncs the tempo.
    bindPhaseDisplay(m_accessors, control(ids::kMasterTempoPhaseMonitor), controlOf<QV::KGL::SliderControl>(*this, kPhaseDisplay),
                     this);
    if (QV::KGL::Control* send = getControl(kClockSendButton); send != nullptr && control(ids::kMasterTempoClockSend))
    {
        m_accessors.createAccessor(control(ids::kMasterTempoClockSend), Access::eAccessToggle, -1, send,
                                   Kind::eGUISwitchLeft);
        m_accessors.addGUIHandler(control(ids::kMasterTempoClockSend), 0, send);
    }
    if (QV::KGL::Control* master = getControl(kTempoMasterButton))
    {
        // This button has no accessor: a press must alternate between two values, which
        // onControlEvent works out, and the subscription shows the result.
        master->addEventListener(this);
        subscribe(control(ids::kMasterTempoSelect), 1, 0);
    }
    bindToggleHold(m_accessors, control(ids::kMasterTempoSlave), 0, getControl(kSlaveButton));
    if (QV::KGL::Control* tap = getControl(kTapButton); tap != nullptr && control(ids::kMasterTempoBeatTap))
    {
        m_accessors.createAccessor(control(ids::kMasterTempoBeatTap), Access::eAccessTrigger, 0, tap,
                                   Kind::eGUISwitchLeft);
        // The button triggers one control but shows the state of another.
        if (Control* engaged = control(ids::kMasterTempoBeatTapEngaged))
            m_accessors.addGUIHandler(engaged, 0, tap);
    }
    bindToggleHold(m_accessors, control(ids::kMasterTempoTick), 0, getControl(kTickButton));
    return true;
}

void MixerMainClockForm::showMasterTempo()
{
    // The number shown comes from the application, not from the tempo control's integer value.
    if (auto* field = controlOf<QV::KGL::ValueEditControl>(*this, kBPMField); field != nullptr && getIAppBase() != nullptr)
        field->setValue(QV::KGL::Value(getIAppBase()->getMasterTempo()), false, 0, nullptr, true);
}

void MixerMainClockForm::onControlValueChanged(Control* changed, int)
{
    if (changed == nullptr)
        return;
    if (changed->getID() == ids::kMasterTempo)
    {
        if (auto* knob = controlOf<QV::KGL::SliderControl>(*this, kTempoKnob))
        {
            // The index counts from the control's minimum: with a minimum of 40, value 60 gives
            // index 20. The floor at 0 keeps a lower value from wrapping to a huge unsigned index.
            knob->setIndex(uint32_t(std::max(changed->getValue(0) - changed->getMinimum(), 0)));
            knob->setValueText("Tempo");
        }
        showMasterTempo();
    }
    else if (changed->getID() == ids::kMasterTempoSelect)
    {
        if (auto* button = controlOf<QV::KGL::SwitchControl>(*this, kTempoMasterButton))
            button->setIndex(changed->getValue(0) == -1 ? 1 : 0);
    }
}

bool MixerMainClockForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    case kTempoMasterButton:
        // Only the press counts; acting on the release as well would switch the value straight
        // back.
        if (const QV::UIA::MouseButtonEventData* mouse =
                eventID == QV::KGL::kControlEventValueChanged ? mouseButtonOf(data) : nullptr;
            mouse != nullptr && mouse->m_uAction != QV::UIA::kMouseRelease)
        {
            Control* select = control(ids::kMasterTempoSelect);
            // -1 becomes -2 and every other value becomes -1, so a press at 0 or at -2 selects -1.
            if (select != nullptr)
                setControlValue(select, 0, select->getValue(0) == -1 ? -2 : -1);
        }
        return true;
    case kPhaseDisplay:
        if (eventID == QV::KGL::SliderControl::kEventDrag && data != nullptr)
        {
            Control* bend = control(ids::kMasterTempoBend);
            const float amount = static_cast<QV::KGL::SliderControl::SliderControlEventData*>(data)->delta;
            // Drags add up on the bend's current value with the sign reversed: from 0, a delta of
            // 0.5 gives -8, and from -125 the same drag stops at -128. A delta under 1/16
            // truncates to 0 and leaves the bend as it is.
            if (bend != nullptr)
                setControlValue(bend, 0, std::clamp(bend->getValue(0) - int(16.0f * amount), -128, 128));
        }
        else if (eventID == QV::KGL::SliderControl::kEventDefaultReset)
            setControlValue(control(ids::kMasterTempoSync), 0, 1);
        // The display's own events are claimed by an id range, which relies on the numbering from
        // kEventDrag to kEventWheel holding no other event.
        return eventID >= QV::KGL::SliderControl::kEventDrag && eventID <= QV::KGL::SliderControl::kEventWheel;
    case kBPMField:
        // While the field is being typed into, the keys are its own and fire no key assignment.
        if (getIAppBase() != nullptr &&
            (eventID == QV::KGL::kControlEventSelectionChanged || eventID == QV::KGL::kControlEventEditEnded))
            getIAppBase()->enableKeyboardCharFilter(eventID == QV::KGL::kControlEventSelectionChanged && data != nullptr &&
                                                    data->m_bSelected);
        if (eventID == QV::KGL::kControlEventValueChanged && getIAppBase() != nullptr)
        {
            auto* field = controlOf<QV::KGL::ValueEditControl>(*this, kBPMField);
            float bpm = field != nullptr ? field->getValue().getFloat() : 0.0f;
            // The field clamps to its own range: the check and the refusal go by what was typed.
            const auto* edit = dynamic_cast<const QV::KGL::ValueEditEventData*>(data);
            const std::string typed = edit != nullptr ? edit->m_strTyped : std::string();
            // Typed text wins over the field's value. For text that is no number strtof gives 0,
            // which the range test refuses; being a negated in-range test, it refuses NaN too,
            // which separate checks for too low and too high would let through.
            if (!typed.empty())
                bpm = std::strtof(typed.c_str(), nullptr);
            // The master clock runs between 40 and 250 BPM: anything else is refused, never
            // passed on, and the field shows the tempo that stays.
            if (!(bpm >= kMinBPM && bpm <= kMaxBPM))
            {
                // The typed text is cut to 40 characters, so that the message with its fixed words
                // fits into the 160 bytes.
                char line[160];
                if (typed.empty())
                    std::snprintf(line, sizeof line,
                                  "Mixer: a master tempo of %.2f BPM is outside 40 to 250 BPM and is refused.", double(bpm));
                else
                    std::snprintf(line, sizeof line,
                                  "Mixer: a master tempo of %.40s BPM is outside 40 to 250 BPM and is refused.", typed.c_str());
                Log::log(Log::eWarning, String(line));
                showMasterTempo();
            }
            else
                getIAppBase()->setMasterTempo(bpm);
            // This runs after a refusal as well as after a change, so the keys go back to their
            // assignments either way.
            getIAppBase()->enableKeyboardCharFilter(false);
        }
        return false;
    default:
        return false;
    }
}

} // namespace Base::GUI::Mixer
