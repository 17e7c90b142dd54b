#include "Base/GUI/Panels/DetailFormAudioRecorder.h"

#include "Base/GUI/Mixer/MixerTexts.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "recording/AudioRecorder.h"
#include "recording/BroadcastStorageAudioRecorder.h"

#include <cstdio>

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormAudioRecorder::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormAudioRecorder>(app, area, kFormID);
}

std::string DetailFormAudioRecorder::statusText(bool recording, uint32_t seconds, uint64_t bytes)
{
    if (!recording)
        return "Not Rec.";
    char size[32];
    if (bytes <= 1048575)
        std::snprintf(size, sizeof size, "%1.0f kB", double(float(bytes) * (1.0f / 1024.0f)));
    else
        std::snprintf(size, sizeof size, "%1.1f MB", double(float(bytes) * (1.0f / 1048576.0f)));
    char time[48];
    std::snprintf(time, sizeof time, "\n(%u:%02u:%02u)", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return std::string("Rec. ") + size + time;
}

void DetailFormAudioRecorder::reloadForm()
{
    DetailFormFaderBase::reloadForm();
    listenTo({kSplit, kEditLast, kDeleteLast});
    bindSwitch(m_accessors, kRecordingOutLimiter, kLimiter, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindFader(kRecordingOutGain, "Gain", &Mixer::getGainText);
    bindSwitch(m_accessors, kAudioRecorderOn, kRecord, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kBroadcastingOn, kBroadcast, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, kRecordLevelLeft, kLevelLeft, 0, Access::eAccessNone, Access::eAccessNone, true);
    bindSwitch(m_accessors, kRecordLevelRight, kLevelRight, 0, Access::eAccessNone, Access::eAccessNone, true);
    update(true);
}

bool DetailFormAudioRecorder::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged)
    {
        if (controlID == kSplit)
        {
            if (recording::AudioRecorder* recorder = m_app != nullptr ? m_app->getAudioRecorder() : nullptr)
                recorder->setWaveRecord(true, true);
        }
        else if (controlID == kDeleteLast || controlID == kEditLast)
        {
            if (Control* command = getAppControl(controlID == kDeleteLast ? kDeleteLastRecordedTrack : kEditLastRecordedTrack))
                writeControl(command, 0, 1);
        }
    }
    return DetailFormFaderBase::onControlEvent(controlID, eventID, data);
}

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
    setLabelText(kStatus, text);
    setLit(kRecord, recording);
    setControlEnable(kSplit, recording);

    const recording::BroadcastStorageAudioRecorder* broadcaster = m_app != nullptr ? m_app->getAudioBroadcaster() : nullptr;
    const bool lit = broadcaster != nullptr &&
                     broadcastLamp(broadcaster->isConnecting(), broadcaster->isActive(), broadcaster->isSwitchedOn());
    setLit(kBroadcast, lit);
}

} // namespace Base::GUI::Panels
