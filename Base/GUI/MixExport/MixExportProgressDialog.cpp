/*
 * Drives a running mix export from a worker and shows its state. run() alternates between
 * refreshing the status and one recorder step until the recorder reports the end. updateStatus
 * gathers the values and stores them in m_status under m_statusLock; applyStatus copies them out
 * under the same lock and writes the controls. The cancel button only sets an atomic flag that
 * run() reads, while gain and limiter changes go straight to the engine controls.
 */
#include "Base/GUI/MixExport/MixExportProgressDialog.h"

#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/MixerDeck.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "recording/MixRecorder.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cstdio>

namespace Base::GUI::MixExport
{

namespace
{

// Cuts off the fraction, so 61.9 gives 61; zero and negative times give 0.
int wholeSeconds(float seconds)
{
    return seconds > 0.0f ? int(seconds) : 0;
}

// Maps a level onto the meters' range of 255: 0.5 becomes 127. Negative levels become 0 before the
// cast, because converting a negative float to unsigned is undefined.
unsigned meterValue(float level)
{
    const float scaled = level * 255.0f;
    return scaled > 0.0f ? unsigned(scaled) : 0u;
}

// A null application, manager or control all end in null, so callers need one test.
Control* engineControl(IAppBase* app, int id)
{
    ControlManager* controls = app ? app->getControlManager() : nullptr;
    return controls ? controls->getControlByID(id) : nullptr;
}

} // namespace

// Minutes are not carried into hours: 65 and 3725 seconds read "01:05 of 62:05".
std::string MixExportProgressDialog::timeText(int elapsed, int total)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02i:%02i of %02i:%02i", elapsed / 60, elapsed % 60, total / 60, total % 60);
    return text;
}

// Multiplies before dividing, since the integer division alone would stay 0 until the end: 30 of
// 120 gives 7650 / 120 = 63. The clamp keeps an elapsed time past the total at 255.
unsigned MixExportProgressDialog::progressLevel(int elapsed, int total)
{
    return total > 0 ? unsigned(std::clamp(elapsed, 0, total) * 255 / total) : 0u;
}

// A given recorder wins over the application's. With neither, m_pRecorder is null, and run and
// updateStatus return at once.
MixExportProgressDialog::MixExportProgressDialog(recording::MixRecorder* recorder)
    : m_pRecorder(recorder ? recorder : (getApp() ? getApp()->getMixRecorder() : nullptr))
{
    getFormManager()->setAutoSizeWindow(true);
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    m_bBuilt = app::DisqoraDialogBaseStatic::getResourceManager() != nullptr && m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    for (uint32_t id : {uint32_t(eCancelButton), uint32_t(eGainSelector), uint32_t(eLimiterSwitch)})
        if (QV::KGL::Control* control = m_form.getControl(id))
            control->addEventListener(this);
    // This range has to match the scale in meterValue.
    for (uint32_t id : {uint32_t(eLeftMeter), uint32_t(eRightMeter)})
        if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(id)))
            meter->setRange(255);
    // The gain and the limiter as the engine has them, set here on the main thread, which owns
    // the controls.
    if (Control* gain = engineControl(getApp(), kGainControl))
        if (auto* selector = dynamic_cast<QV::KGL::SelectorControl*>(m_form.getControl(eGainSelector)))
            selector->setValue(float(gain->getValue(0)));
    // A negative value would wrap to a huge index in the unsigned cast, hence the floor of 0.
    if (Control* limiter = engineControl(getApp(), kLimiterControl))
        if (auto* toggle = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eLimiterSwitch)))
            toggle->setIndex(uint32_t(std::max(0, limiter->getValue(0))));
}

MixExportProgressDialog::~MixExportProgressDialog() = default;

void MixExportProgressDialog::run()
{
    if (!m_pRecorder)
        return;
    while (m_pRecorder->isMixExportRunning())
    {
        updateStatus();
        // On a cancel request cancelMixExport takes the place of the processing step. The loop
        // still ends only when the recorder stops reporting a running export. The acquire pairs
        // with the release store in onControlEvent.
        if (m_bCancelRequested.load(std::memory_order_acquire))
            m_pRecorder->cancelMixExport();
        else
            m_pRecorder->processMixExport();
        yield();
    }
    // The last step comes after the loop's last refresh, so the closing values need one more.
    updateStatus();
}

void MixExportProgressDialog::updateStatus()
{
    if (!m_pRecorder)
        return;
    const int elapsed = wholeSeconds(m_pRecorder->getCurrentTime());
    const int total = wholeSeconds(m_pRecorder->getTotalTime());
    Status status;
    status.time = timeText(elapsed, total);
    // A total of 0 leaves the bar where it was.
    status.hasProgress = total != 0;
    if (status.hasProgress)
        status.progress = progressLevel(elapsed, total);
    // Markers separate tracks, so there is one track more than markers: current marker 2 with 4
    // markers reads "3 of 5". An uncut export reads "1 of 1".
    const bool cut = m_pRecorder->getMixExportCutTracks();
    // Before the first marker (or in a mix without any) the export is in its first track, not
    // in a track 0.
    status.tracks = std::to_string(cut ? std::max(0, m_pRecorder->getCurrentMarker()) + 1 : 1) + " of " +
                    std::to_string(cut ? m_pRecorder->getTotalMarkers() + 1 : 1);
    // Without a mixer both levels keep their default of 0.
    if (engine::deck::MixerDeck* mixer = getApp() ? getApp()->getMixer() : nullptr)
    {
        float left = 0.0f;
        float right = 0.0f;
        mixer->fetchRecordLevel(0, left, right);
        status.left = meterValue(left);
        status.right = meterValue(right);
    }
    String name;
    m_pRecorder->getMixExportFileName(name);
    status.file = static_cast<const char*>(name);
    // Taken only after the recorder and mixer have been read, so the window does not wait on those
    // calls.
    std::lock_guard lock(m_statusLock);
    // Carries the previous bar level into the new status; the assignment below would otherwise
    // reset it to 0. It reads m_status, so it belongs under the lock.
    if (!status.hasProgress)
        status.progress = m_status.progress;
    m_status = status;
    m_bStatusChanged = true;
}

MixExportProgressDialog::Status MixExportProgressDialog::getStatus()
{
    std::lock_guard lock(m_statusLock);
    return m_status;
}

void MixExportProgressDialog::applyStatus()
{
    Status status;
    {
        std::lock_guard lock(m_statusLock);
        if (!m_bStatusChanged)
            return;
        // The flag is cleared and the status copied under one lock. Otherwise a status stored
        // between the two steps could lose its flag or be shown twice.
        m_bStatusChanged = false;
        status = m_status;
    }
    // From here on only the local copy is used, with the lock released, so the worker can store
    // its next status while the controls are written.
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(eTimeLabel)))
        label->setText(status.time);
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(eTracksLabel)))
        label->setText(status.tracks);
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(eFileLabel)))
        label->setText(status.file);
    if (auto* bar = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(eProgressBar)))
        bar->setLevel(status.progress);
    if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(eLeftMeter)))
        meter->setLevel(status.left);
    if (auto* meter = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(eRightMeter)))
        meter->setLevel(status.right);
}

void MixExportProgressDialog::writeEngineControl(IAppBase* app, int id, int value)
{
    // setValue stores only a different value and marks it for engine, window and mappings.
    if (Control* control = engineControl(app, id))
        control->setValue(0, value);
}

bool MixExportProgressDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    if (controlID == eLimiterSwitch)
    {
        if (auto* toggle = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eLimiterSwitch)))
            writeEngineControl(getApp(), kLimiterControl, int(toggle->getIndex()));
    }
    else if (controlID == eGainSelector)
    {
        auto* selector = dynamic_cast<QV::KGL::SelectorControl*>(m_form.getControl(eGainSelector));
        // The selector's value is floored at 0 and cut to a whole number, as the engine control
        // takes an int.
        int value = selector ? int(std::max(0.0f, selector->getValue())) : 0;
        // A right click sets the gain's customary level at once.
        if (data && data->m_uEventID == QV::UIA::kEventMouseButton && data->m_pEventData &&
            static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData)->m_uButton == QV::UIA::kMouseRight)
            value = kGainOnRightClick;
        writeEngineControl(getApp(), kGainControl, value);
    }
    else if (controlID == eCancelButton)
        m_bCancelRequested.store(true, std::memory_order_release);
    return true;
}

} // namespace Base::GUI::MixExport
