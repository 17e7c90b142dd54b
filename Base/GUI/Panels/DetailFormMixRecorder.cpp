#include "Base/GUI/Panels/DetailFormMixRecorder.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "recording/MixRecorder.h"

#include <cstdio>

namespace Base::GUI::Panels
{

namespace
{

using recording::MixRecorder;

std::string clockText(const char* lead, int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%i:%02i:%02i", lead, seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

} // namespace

DetailFormBase* DetailFormMixRecorder::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormMixRecorder>(app, area, kFormID);
}

DetailFormMixRecorder::~DetailFormMixRecorder()
{
    m_accessors.reset(true);
}

std::string DetailFormMixRecorder::statusText(uint32_t bytes, int total, int previous, int current, int next)
{
    char first[64];
    std::snprintf(first, sizeof first, "Rec. %ikB (%i:%02i:%02i)\n", int(bytes / 1024), total / 3600,
                  (total / 60) % 60, total % 60);
    return first + clockText("", previous) + clockText(" ", current) + clockText(" ", next);
}

void DetailFormMixRecorder::reloadForm()
{
    DetailFormBase::reloadForm();
    setIcon(kIconTransport, int(kTransportIcons), 36);
    setIcon(kIconMarkers, int(kTransportIcons), 38);
    setIcon(kPlay, int(kTransportIcons), 32);
    if (Control* play = getAppControl(MixRecorder::ePlay))
        play->addCallbackSink(this, 1, 0);
    bindSwitch(m_accessors, MixRecorder::ePlay, kPlay, 0, Access::eAccessToggle, Access::eAccessNone, true);
    setIcon(kRecord, int(kTransportIcons), 34);
    if (Control* record = getAppControl(MixRecorder::eRecord))
        record->addCallbackSink(this, 1, 0);
    bindSwitch(m_accessors, MixRecorder::eRecord, kRecord, 0, Access::eAccessToggle, Access::eAccessNone, true);
    bindSwitch(m_accessors, MixRecorder::eDub, kDub, 0, Access::eAccessToggle, Access::eAccessNone, true);
    listenTo({kDiscard, kCutBefore, kBackUp, kSaveAs, kLoad});
    setIcon(kSeekNext, int(kSeekIcons), 10);
    bindSwitch(m_accessors, MixRecorder::eSeekNext, kSeekNext, 0, Access::eAccessTrigger, Access::eAccessNone, true);
    setIcon(kSeekPrev, int(kSeekIcons), 8);
    bindSwitch(m_accessors, MixRecorder::eSeekPrev, kSeekPrev, 0, Access::eAccessTrigger, Access::eAccessNone, true);
    setIcon(kSeekForward, int(kSeekIcons), 6);
    bindSwitch(m_accessors, MixRecorder::eSeekForward, kSeekForward, 0, Access::eAccessHold, Access::eAccessNone, true);
    setIcon(kSeekBackward, int(kSeekIcons), 4);
    bindSwitch(m_accessors, MixRecorder::eSeekBackward, kSeekBackward, 0, Access::eAccessHold, Access::eAccessNone, true);
    listenTo({kWrite});
    update(true);
}

void DetailFormMixRecorder::onControlValueChanged(Control* control, int)
{
    // Only the transport's own state counts: the panel follows no deck.
    if (control == nullptr || (control->getID() != MixRecorder::ePlay && control->getID() != MixRecorder::eRecord))
        return;
    const Control* playControl = getAppControl(MixRecorder::ePlay);
    const Control* recordControl = getAppControl(MixRecorder::eRecord);
    const bool play = playControl != nullptr && playControl->getValue(0) != 0;
    const bool record = recordControl != nullptr && recordControl->getValue(0) != 0;
    for (uint32_t id : {kDiscard, kCutBefore})
        setControlEnable(id, !play && !record);
    setControlEnable(kDub, play);
    for (uint32_t id : {kSeekBackward, kSeekForward, kSeekNext, kSeekPrev, kBackUp, kSaveAs, kLoad, kWrite})
        setControlEnable(id, !record);
}

bool DetailFormMixRecorder::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    MixRecorder* recorder = m_app != nullptr ? m_app->getMixRecorder() : nullptr;
    if (eventID == QV::KGL::kControlEventValueChanged && recorder != nullptr)
        switch (controlID)
        {
        case kBackUp: recorder->backupMix(); break;
        case kSaveAs: recorder->doSaveAsMix(); break;
        case kDiscard: recorder->discardMix(); break;
        case kCutBefore: recorder->discardMixBefore(); break;
        case kLoad: recorder->doLoadMix(); break;
        case kWrite: recorder->doWriteMix(); break;
        default: break;
        }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

void DetailFormMixRecorder::update(bool)
{
    const MixRecorder* recorder = m_app != nullptr ? m_app->getMixRecorder() : nullptr;
    const std::string text = recorder == nullptr ? statusText(0, 0, 0, 0, 0)
                                                 : statusText(recorder->getRecordedSize(), int(recorder->getTotalTime()),
                                                              int(recorder->getPrevTime()), int(recorder->getCurrentTime()),
                                                              int(recorder->getNextTime()));
    setLabelText(kStatus, text);
}

} // namespace Base::GUI::Panels
