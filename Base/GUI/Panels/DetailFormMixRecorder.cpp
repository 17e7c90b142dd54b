/*
 * Operates the mix recorder: transport, seeking, file actions and a status text. Buttons with a
 * control behind them are tied to it on channel 0 by bind; the others are listened to, and
 * onControlEvent turns their events into direct calls on the recorder. The panel is also a sink of
 * the play and record controls, so that onControlValueChanged can enable or disable buttons to
 * suit the transport. update polls the recorder for size and times and refreshes the status label.
 */
#include "Base/GUI/Panels/DetailFormMixRecorder.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "recording/MixRecorder.h"

#include <cstdio>

namespace Base::GUI::Panels
{

namespace
{

using recording::MixRecorder;

// Hours are neither padded nor limited: 3725 seconds give "1:02:05" after the lead.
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
    // 2048 bytes and 3725 seconds give "Rec. 2kB (1:02:05)" on the first line; the previous,
    // current and next times follow on the second. Part kilobytes are cut, so 1023 bytes read 0kB.
    std::snprintf(first, sizeof first, "Rec. %ikB (%i:%02i:%02i)\n", int(bytes / 1024), total / 3600,
                  (total / 60) % 60, total % 60);
    return first + clockText("", previous) + clockText(" ", current) + clockText(" ", next);
}

void DetailFormMixRecorder::setIcon(uint32_t id, uint32_t picture, int frame)
{
    // An absent button, or one of another class, is left as it is.
    if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(id)))
    {
        button->setPictureID(int(picture));
        button->setIconIndex(frame);
        button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileOn);
    }
}

void DetailFormMixRecorder::bind(unsigned controlId, uint32_t toolkitId, mapping::ControlAccessorBase::eAccessType access)
{
    Control* control = getAppControl(controlId);
    QV::KGL::Control* toolkit = getControl(toolkitId);
    // Both ends are needed; a form without the button just leaves the control unbound.
    if (control == nullptr || toolkit == nullptr)
        return;
    m_accessors.createAccessor(control, access, 0, toolkit, mapping::ControlAccessorGUI::eGUISwitchLeft);
    m_accessors.addGUIHandler(control, 0, toolkit);
}

void DetailFormMixRecorder::reloadForm()
{
    DetailFormBase::reloadForm();
    using Access = mapping::ControlAccessorBase::eAccessType;
    setIcon(kIconTransport, kTransportIcons, 36);
    setIcon(kIconMarkers, kTransportIcons, 38);
    setIcon(kPlay, kTransportIcons, 32);
    // The sink is separate from the binding that follows: the accessor works this one button,
    // while the sink lets the panel adjust the others.
    if (Control* play = getAppControl(MixRecorder::ePlay))
        play->addCallbackSink(this, 1, 0);
    bind(MixRecorder::ePlay, kPlay, Access::eAccessToggle);
    setIcon(kRecord, kTransportIcons, 34);
    if (Control* record = getAppControl(MixRecorder::eRecord))
        record->addCallbackSink(this, 1, 0);
    bind(MixRecorder::eRecord, kRecord, Access::eAccessToggle);
    bind(MixRecorder::eDub, kDub, Access::eAccessToggle);
    // These actions are calls on the recorder with no control to bind, so the panel listens to the
    // buttons itself. The same goes for kWrite.
    for (uint32_t id : {kDiscard, kCutBefore, kBackUp, kSaveAs, kLoad})
        if (QV::KGL::Control* button = getControl(id))
            button->addEventListener(this);
    setIcon(kSeekNext, kSeekIcons, 10);
    bind(MixRecorder::eSeekNext, kSeekNext, Access::eAccessTrigger);
    setIcon(kSeekPrev, kSeekIcons, 8);
    bind(MixRecorder::eSeekPrev, kSeekPrev, Access::eAccessTrigger);
    setIcon(kSeekForward, kSeekIcons, 6);
    bind(MixRecorder::eSeekForward, kSeekForward, Access::eAccessHold);
    setIcon(kSeekBackward, kSeekIcons, 4);
    bind(MixRecorder::eSeekBackward, kSeekBackward, Access::eAccessHold);
    if (QV::KGL::Control* write = getControl(kWrite))
        write->addEventListener(this);
    update(true);
}

void DetailFormMixRecorder::onControlValueChanged(Control* control, int)
{
    // Only the transport's own state counts: the panel follows no deck.
    if (control == nullptr || (control->getID() != MixRecorder::ePlay && control->getID() != MixRecorder::eRecord))
        return;
    // Both states are read afresh, since the control passed in tells only one of them and the
    // rules need the pair.
    const Control* playControl = getAppControl(MixRecorder::ePlay);
    const Control* recordControl = getAppControl(MixRecorder::eRecord);
    const bool play = playControl != nullptr && playControl->getValue(0) != 0;
    const bool record = recordControl != nullptr && recordControl->getValue(0) != 0;
    // Discarding and cutting need a stopped transport: play or record alone disables them.
    for (uint32_t id : {kDiscard, kCutBefore})
        setControlEnable(id, !play && !record);
    setControlEnable(kDub, play);
    // Blocked by recording only: with play on and record off, seeking and the file actions stay
    // available while discard and cut do not.
    for (uint32_t id : {kSeekBackward, kSeekForward, kSeekNext, kSeekPrev, kBackUp, kSaveAs, kLoad, kWrite})
        setControlEnable(id, !record);
}

bool DetailFormMixRecorder::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // Without a recorder the buttons do nothing, but the event still reaches the base class, as
    // handled ones do too.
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
    // Without a recorder the same layout is shown with zeros.
    const std::string text = recorder == nullptr ? statusText(0, 0, 0, 0, 0)
                                                 : statusText(recorder->getRecordedSize(), int(recorder->getTotalTime()),
                                                              int(recorder->getPrevTime()), int(recorder->getCurrentTime()),
                                                              int(recorder->getNextTime()));
    // The label is set only when the text differs, so repeated updates with the same times leave
    // it alone.
    if (auto* status = dynamic_cast<QV::KGL::LabelControl*>(getControl(kStatus)); status != nullptr && status->getText() != text)
        status->setText(text);
}

} // namespace Base::GUI::Panels
