#include "Base/GUI/Progress/ProgressDialogBase.h"

#include "foundation/Log.h"
#include "gp/src/Thread.h"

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
    }

private:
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
        ran = DisqoraDialogBase::doDialog(data);
    else
        // A window waiting for a job that never runs could not be closed: it is not opened.
        Log::log(Log::eError, String("The worker thread of a progress window could not be started; the job "
                                     "does not run."));
    if (thread->getHThread().hasThread())
    {
        thread->getHThread().waitTermination();
        thread->getHThread().close();
    }
    killEventTimer(m_hRefreshTimer);
    m_hRefreshTimer = nullptr;
    applyStatus();
    return ran;
}

bool ProgressDialogBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventTimer)
    {
        applyStatus();
        if (data != nullptr && m_hRefreshTimer != nullptr &&
            static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hRefreshTimer &&
            m_bJobDone.exchange(false, std::memory_order_acq_rel))
            endDialog();
    }
    return DisqoraDialogBase::onEvent(id, data);
}

} // namespace Base::GUI::Progress
