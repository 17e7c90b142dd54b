// The standard progress window (form 5015): a text line, a progress bar and a cancel button, a
// job id for the sinks to choose their job by, a cancel flag the job polls, and the sinks that do
// the work when a subclass brings no job of its own.
//
// Threads: the indicator operations (setText, setProgress, progress, setProgressLabel, ...) may be
// called from the worker; they hand their values to the main thread, which shows them at the next
// frame. Sinks may be added and removed from any thread; a change made while the sinks are being
// called takes effect when that notification ends.
#pragma once

#include "Base/GUI/Progress/ProgressDialogBase.h"
#include "Base/GUI/Progress/ProgressDialogSink.h"
#include "app/api/ProgressDialog.h"
#include "app/api/ProgressIndicator.h"
#include "kgl/src/Controls/Control_KGL.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

namespace Base::GUI::Progress
{

class ProgressDialog : public ProgressDialogBase,
                       public ::ProgressIndicator,
                       public ::ProgressDialog,
                       public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5015;
    enum : uint32_t
    {
        eTextLabel = 1,
        eCancelButton = 2,
        eProgressBar = 10000
    };

    ProgressDialog(int jobId, void* jobData);
    ~ProgressDialog() override;

    // Before doDialog, main thread: the bar with its range, the cancel button.
    void enableProgressBar(unsigned range);
    void enableCancelButton(bool show);
    void removeCancelButton();

    // Any thread.
    void setProgress(unsigned value);
    // Any thread: the bar shows done of total (a list's entries written or read), whatever its range.
    void setProgressFraction(unsigned done, unsigned total);
    // One step of a bar that cycles: after range - 1 comes 0, for jobs of open-ended length.
    void progress() override;
    void setText(const std::string& text);
    void setProgressLabel(const String& label) override;
    void setProgressRange(int range) override;
    void setProgress(int value) override;
    bool isCancelled() override { return m_bCancelled.load(std::memory_order_acquire); }
    unsigned getProgress() const { return m_uProgressValue.load(std::memory_order_acquire); }
    unsigned getProgressRange() const { return m_uProgressRange.load(std::memory_order_acquire); }

    void addSink(ProgressDialogSink* sink);
    void removeSink(ProgressDialogSink* sink);

    // The job: every sink's onProgressDialogRun. Subclasses bring their own.
    void run() override;
    // Escape and the cancel button: the cancel flag and the sinks; the window stays until the
    // job has ended.
    bool onCancel() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    QV::KGL::Form& getForm() { return m_form; }

    // Public, as jobs and sinks read them.
    std::atomic<bool> m_bCancelled{false};
    const int m_iJobId;
    void* const m_pJobData;

protected:
    void applyStatus() override;

private:
    template <class F> void notifySinks(F&& call);

    std::set<ProgressDialogSink*> m_setSinks;
    int m_iNotifying = 0;
    std::recursive_mutex m_csSinks;
    std::set<ProgressDialogSink*> m_setAddSinks;
    std::set<ProgressDialogSink*> m_setRemoveSinks;

    QV::KGL::Form m_form;
    std::atomic<unsigned> m_uProgressValue{0};
    std::atomic<unsigned> m_uProgressRange{0};
    // The text line as the job left it, waiting for the main thread.
    std::mutex m_textLock;
    std::string m_strText;
    bool m_bTextChanged = false;
};

} // namespace Base::GUI::Progress
