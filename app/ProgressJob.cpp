/*
 * Runs a long job behind a modal progress dialog. The caller's work is wrapped in a sink that the
 * dialog calls back, and a cancel press arrives at the same sink. The bar is fed by two routes:
 * bytes read from a file fill its first part, and entries counted through the content list manager
 * advance it as well. The whole job runs inside doDialog.
 */
#include "app/ProgressJob.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "Base/GUI/Progress/ProgressDialogEntrySerialize.h"
#include "collection/ContentListManager.h"
#include "qvxml/src/ReadProgress.h"

#include <algorithm>

namespace app
{

namespace
{

constexpr unsigned kBarRange = 300;
// The part of the bar a job's file read fills before its entries are built: parsing the file
// takes about half as long as building its tracks.
constexpr uint64_t kFileShare = kBarRange * 2 / 5;
// A job done sooner shows no window: a small collection loads, and the background jobs drain at
// the quit, without one flashing up.
constexpr int kShowDelayMS = 500;

// Keeps references only, so the job and both functions must outlive it; runInProgressWindow holds
// them for the length of doDialog.
class JobSink : public Base::GUI::Progress::ProgressDialogSink
{
public:
    JobSink(const ProgressJob& job, const std::function<void(Base::GUI::Progress::ProgressDialog&)>& work,
            const std::function<void()>& cancelled)
        : m_job(job), m_work(work), m_cancelled(cancelled)
    {
    }
    void onProgressDialogRun(Base::GUI::Progress::ProgressDialog* dialog) override
    {
        if (m_job.text != nullptr)
            dialog->setText(m_job.text);
        // With a file read first, the counter is given 120, the point where the byte progress
        // ends, otherwise 0.
        Base::GUI::Progress::ProgressDialogEntrySerialize counter(dialog, m_job.fileBytes ? unsigned(kFileShare) : 0u);
        if (m_job.entries != nullptr)
            m_job.entries->addCallbackSink(&counter);
        QV::XML::ScopedReadProgress bytes(m_job.fileBytes ? QV::XML::ReadProgress(
                                                                [dialog](uint64_t read, uint64_t total)
                                                                {
                                                                    // A total of zero would divide by zero, and min
                                                                    // keeps a read beyond the total inside the share: 50
                                                                    // of 200 bytes sets 50 * 120 / 200 = 30.
                                                                    if (total > 0)
                                                                        dialog->setProgress(unsigned(
                                                                            std::min(read, total) * kFileShare / total));
                                                                })
                                                          : QV::XML::ReadProgress());
        m_work(*dialog);
        // The counter lives in this stack frame, so the manager must let go of it before the
        // function returns.
        if (m_job.entries != nullptr)
            m_job.entries->removeCallbackSink(&counter);
    }
    void onProgressDialogCanceled(Base::GUI::Progress::ProgressDialog*) override
    {
        if (m_cancelled)
            m_cancelled();
    }

private:
    const ProgressJob& m_job;
    const std::function<void(Base::GUI::Progress::ProgressDialog&)>& m_work;
    const std::function<void()>& m_cancelled;
};

} // namespace

bool runInProgressWindow(const ProgressJob& job, const std::function<void(Base::GUI::Progress::ProgressDialog&)>& work,
                         const std::function<void()>& cancelled)
{
    if (!Base::GUI::MessageBox::DialogManager::canBeAnswered())
        return false;
    Base::GUI::Progress::ProgressDialog dialog(job.id, nullptr);
    // Both refusals come before the sink exists, so a caller that gets false can run the work
    // itself without doing it twice.
    if (dialog.getForm().getControl(Base::GUI::Progress::ProgressDialog::eTextLabel) == nullptr)
        return false;
    dialog.enableProgressBar(kBarRange);
    dialog.enableCancelButton(job.cancelButton);
    dialog.setShowDelay(kShowDelayMS);
    JobSink sink(job, work, cancelled);
    dialog.addSink(&sink);
    dialog.doDialog(DisqoraDialogBaseStatic::CreateData{String(job.title)});
    dialog.removeSink(&sink);
    return true;
}

} // namespace app
