/*
 * Carries progress, text and cancellation between a job's worker thread and the window.
 * setProgress and setText only store their values, in an atomic and under m_textLock, and
 * applyStatus later copies them into the controls on the main thread. The sinks are called through
 * notifySinks, for the job from run and for a cancel from onCancel. Sinks added or removed during
 * a notification are parked in two extra sets and merged when the last running notification ends.
 */
#include "Base/GUI/Progress/ProgressDialog.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"

#include <algorithm>
#include <cstdint>

namespace Base::GUI::Progress
{


ProgressDialog::ProgressDialog(int jobId, void* jobData) : m_iJobId(jobId), m_pJobData(jobData)
{
    m_bCancelOnEscape = true;
    getFormManager()->setAutoSizeWindow(true);
    m_form.setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    if (app::DisqoraDialogBaseStatic::getResourceManager())
        m_form.create(kFormID);
    getFormManager()->addForm(&m_form, true);
    // The bar and the cancel button start hidden; enableProgressBar and enableCancelButton bring
    // them up when a job wants them.
    m_form.setControlVisible(eProgressBar, false);
    if (QV::KGL::Control* cancel = m_form.getControl(eCancelButton))
    {
        cancel->addEventListener(this);
        cancel->setVisible(false);
    }
}

ProgressDialog::~ProgressDialog()
{
    // The button was given a pointer to this dialog, so it is taken back while m_form and its
    // controls still exist.
    if (QV::KGL::Control* cancel = m_form.getControl(eCancelButton))
        cancel->removeEventListener(this);
}

void ProgressDialog::enableProgressBar(unsigned range)
{
    m_uProgressValue = 0;
    m_uProgressRange = range;
    m_form.setControlVisible(eProgressBar, true);
    if (auto* bar = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(eProgressBar)))
    {
        bar->setRange(range);
        bar->setLevel(0);
    }
}

void ProgressDialog::enableCancelButton(bool show)
{
    m_form.setControlVisible(eCancelButton, show);
}

void ProgressDialog::removeCancelButton()
{
    // The listener goes first, while the button can still be found in the form.
    if (QV::KGL::Control* cancel = m_form.getControl(eCancelButton))
        cancel->removeEventListener(this);
    m_form.removeControl(eCancelButton);
}

void ProgressDialog::setProgress(unsigned value)
{
    m_uProgressValue.store(value, std::memory_order_release);
}

void ProgressDialog::setProgressFraction(unsigned done, unsigned total)
{
    const unsigned range = m_uProgressRange.load(std::memory_order_acquire);
    // The product is formed in 64 bits: 3000000 of 4000000 on a range of 10000 passes through
    // 30000000000 and gives 7500. Capping done at total keeps the value within the range, and a
    // total of 0 gives 0 instead of a division by zero.
    const unsigned value = total == 0 ? 0 : unsigned(std::uint64_t(std::min(done, total)) * range / total);
    m_uProgressValue.store(value, std::memory_order_release);
}

void ProgressDialog::progress()
{
    const unsigned range = m_uProgressRange.load(std::memory_order_acquire);
    unsigned value = m_uProgressValue.load(std::memory_order_acquire) + 1;
    // With a range of 4 the values run 1, 2, 3, 0. With a range of 0 the value stays at 0.
    if (value >= range)
        value = 0;
    m_uProgressValue.store(value, std::memory_order_release);
}

void ProgressDialog::setText(const std::string& text)
{
    // Text and flag change under one lock, so applyStatus cannot see the flag without its text. Of
    // several texts set between two frames, only the last is shown.
    std::lock_guard lock(m_textLock);
    m_strText = text;
    m_bTextChanged = true;
}

void ProgressDialog::setProgressLabel(const String& label)
{
    setText(static_cast<const char*>(label));
}

void ProgressDialog::setProgressRange(int range)
{
    enableProgressBar(unsigned(range));
}

void ProgressDialog::setProgress(int value)
{
    setProgress(unsigned(value));
}

void ProgressDialog::applyStatus()
{
    {
        std::lock_guard lock(m_textLock);
        if (m_bTextChanged)
            if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(m_form.getControl(eTextLabel)))
                label->setText(m_strText);
        m_bTextChanged = false;
    }
    // The level is set only when it differs, so frames without progress leave the bar alone.
    if (auto* bar = dynamic_cast<QV::KGL::LevelMonitorControl*>(m_form.getControl(eProgressBar)))
        if (bar->getLevel() != getProgress())
            bar->setLevel(getProgress());
}

void ProgressDialog::addSink(ProgressDialogSink* sink)
{
    std::lock_guard lock(m_csSinks);
    // A removal still waiting is simply withdrawn: the sink has not left m_setSinks yet, so there
    // is nothing to add.
    if (m_setRemoveSinks.erase(sink) != 0)
        return;
    // While a notification walks m_setSinks the set must not change, so the new sink waits in
    // m_setAddSinks.
    if (m_iNotifying > 0)
        m_setAddSinks.insert(sink);
    else
        m_setSinks.insert(sink);
}

void ProgressDialog::removeSink(ProgressDialogSink* sink)
{
    std::lock_guard lock(m_csSinks);
    if (m_setAddSinks.erase(sink) != 0)
        return;
    if (m_iNotifying > 0)
        m_setRemoveSinks.insert(sink);
    else
        m_setSinks.erase(sink);
}

template <class F> void ProgressDialog::notifySinks(F&& call)
{
    std::unique_lock lock(m_csSinks);
    ++m_iNotifying;
    for (ProgressDialogSink* sink : m_setSinks)
    {
        // A sink removed during this notification, before its turn came, is skipped although it is
        // still in the set.
        if (m_setRemoveSinks.count(sink) != 0)
            continue;
        // The lock is released for the call, since a sink may run a whole job in it. Other threads
        // can meanwhile add or remove sinks or notify a cancel.
        lock.unlock();
        call(sink);
        lock.lock();
    }
    // The job's run (worker) and a cancel (main thread) may notify at once: the deferred changes
    // wait for the last of them, so no walk meets a set changed under it.
    if (--m_iNotifying > 0)
        return;
    m_setSinks.insert(m_setAddSinks.begin(), m_setAddSinks.end());
    m_setAddSinks.clear();
    for (ProgressDialogSink* sink : m_setRemoveSinks)
        m_setSinks.erase(sink);
    m_setRemoveSinks.clear();
}

void ProgressDialog::run()
{
    notifySinks([this](ProgressDialogSink* sink) { sink->onProgressDialogRun(this); });
}

bool ProgressDialog::onCancel()
{
    // The flag is set before the sinks are called, so a sink that asks isCancelled() already gets
    // true.
    m_bCancelled.store(true, std::memory_order_release);
    notifySinks([this](ProgressDialogSink* sink) { sink->onProgressDialogCanceled(this); });
    return false;
}

bool ProgressDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    // One cancel per press: the button's action, not every event of the click.
    if (controlID == eCancelButton && eventID == QV::KGL::kControlEventValueChanged)
        onCancel();
    return true;
}

} // namespace Base::GUI::Progress
