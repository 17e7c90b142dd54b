#include "Base/GUI/Panels/DetailFormClock.h"

#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Mixer/MixerMainClockForm.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cstdio>

namespace Base::GUI::Panels
{

using Mixer::MixerMainClockForm;

DetailFormBase* DetailFormClock::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormClock>(app, area, kFormID);
}

DetailFormClock::~DetailFormClock()
{
    m_accessors.reset(true);
}

void DetailFormClock::reloadForm()
{
    DetailFormBase::reloadForm();
    Control* tempo = getAppControl(kMasterTempo);
    if (auto* knob = dynamic_cast<QV::KGL::SliderControl*>(getControl(kTempo)); knob != nullptr && tempo != nullptr)
    {
        Mixer::bindTempoKnob(m_accessors, tempo, knob);
        tempo->addCallbackSink(this, 2, 0);
        onControlValueChanged(tempo, 0);
    }
    listenTo({kTempoEdit});
    // The phase only shows the clock: the mouse on it nudges or syncs, it never moves it.
    Mixer::bindPhaseDisplay(m_accessors, getAppControl(kMasterTempoPhaseMonitor),
                            dynamic_cast<QV::KGL::SliderControl*>(getControl(kPhase)), this);
    bindSwitch(m_accessors, kMasterTempoClockSend, kClockSend, 0, Access::eAccessToggle, Access::eAccessNone, true);
    if (Control* select = getAppControl(kMasterTempoSelect))
    {
        select->addCallbackSink(this, 1, 0);
        onControlValueChanged(select, 0);
    }
    listenTo({kMaster});
    bindSwitch(m_accessors, kMasterTempoSlave, kSlave, 0, Access::eAccessToggle, Access::eAccessHold, true);
    bindSwitch(m_accessors, kMasterTempoBeatTap, kTap, 0, Access::eAccessTrigger, Access::eAccessNone, false);
    bindSwitch(m_accessors, kMasterTempoBeatTapEngaged, kTap, 0, Access::eAccessNone, Access::eAccessNone, true);
    bindSwitch(m_accessors, kMasterTempoTick, kTick, 0, Access::eAccessToggle, Access::eAccessHold, true);
}

void DetailFormClock::showMasterTempo()
{
    if (auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(kTempoEdit)); edit != nullptr && m_app != nullptr)
        edit->setValue(QV::KGL::Value(m_app->getMasterTempo()), false, 0, nullptr, true);
}

void DetailFormClock::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control == nullptr)
        return;
    if (control->getID() == kMasterTempo)
    {
        if (auto* knob = dynamic_cast<QV::KGL::SliderControl*>(getControl(kTempo)))
        {
            knob->setIndex(uint32_t(std::max(control->getValue(0) - control->getMinimum(), 0)));
            knob->setValueText("Tempo");
        }
        showMasterTempo();
    }
    else if (control->getID() == kMasterTempoSelect)
        setLit(kMaster, control->getValue(0) == -1);
}

bool DetailFormClock::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == kMaster)
    {
        const QV::UIA::MouseButtonEventData* mouse =
            eventID == QV::KGL::kControlEventValueChanged ? Mixer::mouseButtonOf(data) : nullptr;
        if (Control* select = getAppControl(kMasterTempoSelect); select != nullptr && mouse != nullptr &&
                                                                 mouse->m_uAction != QV::UIA::kMouseRelease)
            writeControl(select, 0, select->getValue(0) == -1 ? -2 : -1);
        return true;
    }
    if (controlID == kPhase && eventID >= QV::KGL::SliderControl::kEventDrag && eventID <= QV::KGL::SliderControl::kEventWheel)
    {
        if (eventID == QV::KGL::SliderControl::kEventDrag && data != nullptr)
        {
            Control* bend = getAppControl(kMasterTempoBend);
            const float amount = static_cast<QV::KGL::SliderControl::SliderControlEventData*>(data)->delta;
            if (bend != nullptr)
                writeControl(bend, 0, std::clamp(int(float(bend->getValue(0)) - 16.0f * amount), -128, 128));
        }
        else if (eventID == QV::KGL::SliderControl::kEventDefaultReset)
            writeControl(getAppControl(kMasterTempoSync), 0, 1);
        return true;
    }
    if (controlID == kTempoEdit && m_app != nullptr)
    {
        if (eventID == QV::KGL::kControlEventSelectionChanged && data != nullptr)
            m_app->enableKeyboardCharFilter(data->m_bSelected);
        else if (eventID == QV::KGL::kControlEventEditEnded)
            m_app->enableKeyboardCharFilter(false);
        else if (eventID == QV::KGL::kControlEventValueChanged)
        {
            const auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(kTempoEdit));
            const float bpm = edit != nullptr ? edit->getValue().getFloat() : 0.0f;
            // The clock runs between 40 and 250 BPM: anything else is refused and the edit shows
            // the tempo that stays.
            if (bpm >= MixerMainClockForm::kMinBPM && bpm <= MixerMainClockForm::kMaxBPM)
                m_app->setMasterTempo(bpm);
            else
            {
                char line[96];
                std::snprintf(line, sizeof line, "Clock: a master tempo of %.2f BPM is outside 40 to 250 BPM and is refused.",
                              double(bpm));
                Log::log(Log::eWarning, String(line));
                showMasterTempo();
            }
            m_app->enableKeyboardCharFilter(false);
        }
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Panels
