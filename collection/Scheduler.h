// The queue of background work on collection entries: checking, tag reading and writing,
// analysis and play-time determination, run one at a time on the application's background
// thread, highest priority first.
#pragma once

#include "collection/ContentEntrySink.h"
#include "collection/SchedulerQueue.h"
#include "foundation/ReadWriteLock.h"
#include "foundation/RefCount.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class IAppBase;
class ProgressIndicator;

namespace QV::GP
{
class FileName;
} // namespace QV::GP

// The kinds of background job on an entry.
enum EJobType : std::int32_t
{
    eJobTypeVerifying = 0,
    eJobTypeReadingTag = 1,
    eJobTypeWritingTag = 2,
    eJobTypeAnalyzing = 3,
    eJobTypeDeterminingTime = 4,
};

// Any thread queues, looks up and removes jobs; the background thread runs them through
// workerFunc. A job is one (kind, entry object) pair, queued at most once; queuing it again can
// only raise its priority. Lock order: m_rwJobs, then m_csCurrentJob inside it, never the other
// way round. No lock is held while a job's action runs.
//
// clear, flush and an abort that waits must not be called on the background thread (the pass they
// wait for would never end): there they are refused with a log line.
class Scheduler : public RefCount, public ContentEntrySink
{
public:
    // A job as it is handed out and run; the queue keeps its own record of it.
    class Job
    {
    public:
        Job() = default;
        Job(SmartPtr<ContentEntry> entry, EJobType type, int priority)
            : m_entry(std::move(entry)), m_eType(type), m_nPriority(priority)
        {
        }

        SmartPtr<ContentEntry> m_entry;
        EJobType m_eType = eJobTypeVerifying;
        int32_t m_nPriority = 0;
    };

    // Registers with the entries' notifier for progress; dispatch is off until enabled.
    explicit Scheduler(IAppBase* app);
    ~Scheduler() override;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The kind's default priority, or -1 for a kind outside the table.
    static int getDefaultPriority(EJobType type);

    // Waits for a call the worker is making on the old indicator, so that the caller may destroy
    // it as soon as this returns.
    void setProgressIndicator(ProgressIndicator* indicator);
    ProgressIndicator* getProgressIndicator() const { return m_pProgressIndicator.load(); }

    // A negative priority selects the kind's default. With preempt, a running job whose priority
    // is lower than the requested one by more than 40 is aborted and queued again. Always true.
    virtual bool addJob(SmartPtr<ContentEntry> entry, EJobType type, int priority, bool preempt);
    // Whether that job is queued; the running job does not count.
    bool findJob(SmartPtr<ContentEntry> entry, EJobType type);
    // Remove queued jobs; a matching running job is aborted and dropped, and with wait the call
    // returns once its pass has ended.
    void removeJob(SmartPtr<ContentEntry> entry, EJobType type, bool wait);
    void removeJobs(EJobType type, bool wait);
    void removeJobs(const QV::GP::FileName& file, bool wait);
    // Ends the running pass; the running job is dropped (drop) or queued again. With wait,
    // returns only once a pass has ended after the request (the next one when none runs now).
    void abortCurrentJob(bool drop, bool wait);
    // Makes the worker return soon; the running job is queued again.
    virtual void abortWorkerFunc() { abortCurrentJob(false, false); }
    // Aborts a running job, waits for its pass to end and empties the queue.
    void clear();
    // Drops every job below lowestKept, waits until the rest has run, then clears. A job that
    // runs longer than stall (a file whose open never returns) is not waited for: it is dropped
    // with the rest of the queue and left to end on its own, and the answer is false.
    bool flush(int lowestKept, std::chrono::milliseconds stall = std::chrono::milliseconds::max());

    // The switch for handing out jobs: off until the collection has loaded, and off for the
    // length of a synchronous list load.
    virtual void setDispatchEnabled(bool enabled) { m_bEnabled.store(enabled); }
    virtual bool isDispatchEnabled() const { return m_bEnabled.load(); }

    // Background thread: one pass, running jobs until none is doable or an abort is raised.
    void workerFunc();
    // Takes the next doable job out of the queue into job.
    bool getNextJob(Job& job);
    // A tag write waits while the track's file is loaded in a deck; every job on a track waits
    // while its file is still being recorded.
    bool isJobDoable(const Job& job);
    // False only when the job is not doable; the action's own result is not looked at.
    bool executeJob(const Job& job, const std::atomic<bool>* abort);
    String getJobLabel(const Job& job) const;
    static String getJobTypeLabel(EJobType type);

    // The number of queued jobs, the running one not counted.
    size_t getQueuedJobs();
    // Passes ended since construction.
    uint64_t getPassCount();

    void onProgress(SmartPtr<ContentEntry> entry, EContentEntryTask task, float percent) override;

private:
    // Under m_csCurrentJob.
    bool isRunning(ContentEntry* entry, EJobType type) const;
    bool isOnWorkerThread() const;
    bool getAbort() const { return m_bAbort.load(); }
    void endPass();

    IAppBase* m_pApp;
    // Shows the label, range and position on the indicator, if there is one, under m_indicatorMutex.
    void showProgress(const String* label, int percent);

    std::atomic<ProgressIndicator*> m_pProgressIndicator{nullptr};
    std::mutex m_indicatorMutex;
    std::atomic<bool> m_bEnabled{false};
    SchedulerQueue m_queue;
    Job* m_pCurrentJob = nullptr;
    // Jobs begun so far, under m_csCurrentJob: tells a flush that the running job is another one.
    uint64_t m_nJobsBegun = 0;
    // Handed to the running action as its abort flag.
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bDropAborted{false};
    QV::GP::CriticalSection m_csCurrentJob;
    ReadWriteLock m_rwJobs;
    // Passes ended so far: a wait compares against the count it saw when it raised the abort,
    // so an earlier pass end can never satisfy it.
    std::mutex m_passMutex;
    std::condition_variable m_passEnded;
    uint64_t m_nPassCount = 0;
    // The thread that ran the last pass: the background thread.
    std::atomic<std::thread::id> m_workerThread{};
};
