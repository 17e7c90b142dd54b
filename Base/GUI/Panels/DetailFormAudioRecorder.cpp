/*
 * Runs the recorder panel along two routes. reloadForm binds the limiter, gain, record and
 * broadcast widgets to their application controls, while onControlEvent handles the split, edit
 * and delete buttons. What the recorder and the broadcaster are doing is not pushed to the panel:
 * update polls both and refreshes the status text, the two lamps and the split button. It has to
 * be called regularly, as the blinking lamp advances by calls and not by time.
 */
#include "Base/GUI/Panels/DetailFormAudioRecorder.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "recording/AudioRecorder.h"
#include "recording/BroadcastStorageAudioRecorder.h"

#include <cstdio>

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormAudioRecorder::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormAudioRecorder>(app, area, kFormID);
}

DetailFormAudioRecorder::~DetailFormAudioRecorder()
{
    // Runs before the base class is destroyed, while the form behind the accessors still exists.
    m_accessors.reset(true);
}

std::string DetailFormAudioRecorder::statusText(bool recording, uint32_t seconds, uint64_t bytes)
{
    if (!recording)
        return "Not Rec.";
    char size[32];
    // The unit changes at exactly 1 MB: 1048575 bytes still read "1024 kB", 1048576 read "1.0 MB".
    if (bytes <= 1048575)
        std::snprintf(size, sizeof size, "%1.0f kB", double(float(bytes) * (1.0f / 1024.0f)));
    else
        std::snprintf(size, sizeof size, "%1.1f MB", double(float(bytes) * (1.0f / 1048576.0f)));
    char time[48];
    // Hours are not padded and do not wrap at a day; 3725 seconds give "(1:02:05)" on a second
    // line.
    std::snprintf(time, sizeof time, "\n(%u:%02u:%02u)", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return std::string("Rec. ") + size + time;
}

std::string DetailFormAudioRecorder::gainText(int value)
{
    if (value == 128)
        return "0.0 dB";
    // Two slopes, because there are 127 steps above 128 but 128 below it: 255 gives 127 *
    // 0.09448819 = +12.0 dB, and 0 gives 128 * -0.09375 = -12.0 dB.
    const float dB = value > 128 ? float(value - 128) * 0.09448819f : float(128 - value) * -0.09375f;
    char text[24];
    std::snprintf(text, sizeof text, "%+.1f dB", double(dB));
    return text;
}

void DetailFormAudioRecorder::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t id : {kSplit, kEditLast, kDeleteLast})
        if (QV::KGL::Control* button = getControl(id))
            button->addEventListener(this);
    using Access = mapping::ControlAccessorBase::eAccessType;
    using Kind = mapping::ControlAccessorGUI::eGUIAccessor;
    // Binds a switch in both directions: the accessor carries clicks to the control, the handler
    // brings the control's value back. If either side is missing, the switch stays unbound.
    auto bindSwitch = [this](unsigned controlId, uint32_t toolkitId)
    {
        Control* control = getAppControl(controlId);
        QV::KGL::Control* toolkit = getControl(toolkitId);
        if (control == nullptr || toolkit == nullptr)
            return;
        m_accessors.createAccessor(control, Access::eAccessToggle, 0, toolkit, Kind::eGUISwitchLeft);
        m_accessors.addGUIHandler(control, 0, toolkit);
    };
    bindSwitch(kRecordingOutLimiter, kLimiter);
    if (auto* fader = dynamic_cast<QV::KGL::SliderControl*>(getControl(kGain)))
    {
        fader->setLabelText("Gain");
        fader->enableDefaultAsCenter(true);
        if (Control* gain = getAppControl(kRecordingOutGain))
        {
            m_accessors.createAccessor(gain, Access::eAccessDirect, 0, fader, Kind::eGUISlider);
            gain->addCallbackSink(this, 2, 0);
            // Called once by hand so that the fader shows the current gain and its dB text at
            // once, without waiting for a change.
            onControlValueChanged(gain, 0);
        }
    }
    bindSwitch(kAudioRecorderOn, kRecord);
    bindSwitch(kBroadcastingOn, kBroadcast);
    // The level meters get a handler but no accessor: they show a value and never write one.
    for (auto [controlId, toolkitId] : {std::pair{kRecordLevelLeft, kLevelLeft}, std::pair{kRecordLevelRight, kLevelRight}})
        if (Control* level = getAppControl(controlId); level != nullptr && getControl(toolkitId) != nullptr)
            m_accessors.addGUIHandler(level, 0, getControl(toolkitId));
    update(true);
}

void DetailFormAudioRecorder::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    // Only the gain needs work here, as the fader has no handler of its own and its text is
    // computed by the panel.
    if (control == nullptr || control->getID() != kRecordingOutGain)
        return;
    const int value = control->getValue(0);
    if (auto* fader = dynamic_cast<QV::KGL::SliderControl*>(getControl(kGain)))
    {
        fader->setIndex(uint32_t(std::max(value, 0)));
        fader->setValueText(gainText(value).c_str());
    }
}

bool DetailFormAudioRecorder::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged)
    {
        if (controlID == kSplit)
        {
            // Asks the recorder directly, with no application control between. update keeps the
            // button enabled only while a recording runs.
            if (recording::AudioRecorder* recorder = m_app != nullptr ? m_app->getAudioRecorder() : nullptr)
                recorder->setWaveRecord(true, true);
        }
        else if (controlID == kDeleteLast || controlID == kEditLast)
        {
            // Both buttons work as commands: writing 1 to the control is the request, and the
            // panel does not write it back to 0.
            if (Control* command = getAppControl(controlID == kDeleteLast ? kDeleteLastRecordedTrack : kEditLastRecordedTrack))
                writeControl(command, 0, 1);
        }
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

// Steady when not connecting and either streaming (lit) or switched off (dark). It blinks while
// connecting, and also when switched on without a stream. The counter is shifted by three, so
// calls 0 to 7 are dark, 8 to 15 lit, and so on. It is not reset between blinks, so a new one
// continues from the phase where the last stopped.
bool DetailFormAudioRecorder::broadcastLamp(bool connecting, bool streaming, bool switchedOn)
{
    if (!connecting && (streaming || !switchedOn))
        return streaming;
    return ((m_blinkCounter++ >> 3) & 1) != 0;
}

void DetailFormAudioRecorder::update(bool)
{
    recording::AudioRecorder* recorder = m_app != nullptr ? m_app->getAudioRecorder() : nullptr;
    const bool recording = recorder != nullptr && recorder->isRecording();
    const std::string text = recording ? statusText(true, uint32_t(recorder->getRecordedSeconds(true)),
                                                    recorder->getRecordedBytes())
                                       : statusText(false, 0, 0);
    // The text is set only when it differs, so repeated updates leave an unchanged label alone.
    if (auto* status = dynamic_cast<QV::KGL::LabelControl*>(getControl(kStatus)); status != nullptr && status->getText() != text)
        status->setText(text);
    if (auto* record = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kRecord)))
        record->setIndex(recording ? 1 : 0);
    setControlEnable(kSplit, recording);

    const recording::BroadcastStorageAudioRecorder* broadcaster = m_app != nullptr ? m_app->getAudioBroadcaster() : nullptr;
    // Without a broadcaster the lamp is dark and the blink counter stands still, because
    // broadcastLamp is then not called.
    const bool lit = broadcaster != nullptr &&
                     broadcastLamp(broadcaster->isConnecting(), broadcaster->isActive(), broadcaster->isSwitchedOn());
    if (auto* broadcast = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kBroadcast)))
        broadcast->setIndex(lit ? 1 : 0);
}

} // namespace Base::GUI::Panels
