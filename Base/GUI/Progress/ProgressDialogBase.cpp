/*
 * Runs a job on a worker thread while the main thread waits for it or shows a modal window, and
 * joins the worker before doDialog returns. The end of the job is reported twice: m_bJobDone lets
 * the refresh tick close the window, and m_bWorkerEnded wakes the wait that comes before the
 * window opens.
 */
#include "Base/GUI/Progress/ProgressDialogBase.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "foundation/Log.h"
#include "gp/src/Thread.h"

#include <chrono>

namespace Base::GUI::Progress
{

class ProgressDialogBase::MyThread : public QV::GP::Thread
{
public:
    explicit MyThread(ProgressDialogBase& dialog) : m_dialog(dialog) {}
    void run() override
    {
        m_dialog.run();
        m_dialog.destroyProgressDialogBase();
        m_dialog.workerEnded();
    }

private:
    // Not owned. The dialog outlives the thread because doDialog waits for it.
    ProgressDialogBase& m_dialog;
};

ProgressDialogBase::ProgressDialogBase() = default;
ProgressDialogBase::~ProgressDialogBase() = default;

bool ProgressDialogBase::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    m_hRefreshTimer = setEventTimer(kRefreshMS, 0);
    auto thread = std::make_unique<MyThread>(*this);
    bool ran = false;
    if (thread->create())
    {
        if (jobEndedBeforeShowing())
            ran = true;
        else
            ran = DisqoraDialogBase::doDialog(data);
    }
    else
        // A window waiting for a job that never runs could not be closed: it is not opened.
        Log::log(Log::eError, String("The worker thread of a progress window could not be started; the job "
                                     "does not run."));
    // The window may close as soon as the job is marked done, when the worker still has
    // workerEnded() to run on this object. Waiting here keeps the dialog alive until then.
    if (thread->getHThread().hasThread())
    {
        thread->getHThread().waitTermination();
        thread->getHThread().close();
    }
    killEventTimer(m_hRefreshTimer);
    m_hRefreshTimer = nullptr;
    // Shows what the job handed over after the last tick.
    applyStatus();
    return ran;
}

void ProgressDialogBase::workerEnded()
{
    {
        // Set under the lock, so the signal cannot fall between the waiter's test and its sleep.
        std::lock_guard lock(m_workerLock);
        m_bWorkerEnded = true;
    }
    m_workerEndedSignal.notify_all();
}

bool ProgressDialogBase::jobEndedBeforeShowing()
{
    if (m_iShowDelayMS <= 0)
        return false;
    // Woken in short steps to see whether the job waits for an answer, which needs the window's loop.
    constexpr auto kStep = std::chrono::milliseconds(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_iShowDelayMS);
    std::unique_lock lock(m_workerLock);
    // A delay of 50 allows about five steps of 10 ms before the window opens.
    while (!m_workerEndedSignal.wait_for(lock, kStep, [this] { return m_bWorkerEnded; }))
        if (std::chrono::steady_clock::now() >= end || MessageBox::DialogManager::isRequestWaiting())
            return false;
    // The job-done flag is for the window's refresh tick: no window, no tick.
    m_bJobDone.store(false, std::memory_order_release);
    return true;
}

bool ProgressDialogBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventTimer)
    {
        applyStatus();
        // Only the dialog's own timer may close it, and the exchange clears the flag so that
        // endDialog is called once per finished job.
        if (data != nullptr && m_hRefreshTimer != nullptr &&
            static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hRefreshTimer &&
            m_bJobDone.exchange(false, std::memory_order_acq_rel))
            endDialog();
    }
    return DisqoraDialogBase::onEvent(id, data);
}

} // namespace Base::GUI::Progress
